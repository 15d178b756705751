// File: win/main_window.h
//
// Form1, the program's one window, as a native Win32 window: the twin of
// ui/main_window.h, with the same controls, texts, boxes and behaviour over
// user32, gdi32, comctl32 and comdlg32. The user names a text file in Edit1,
// by typing or through ".." (Button1, the open dialog), and starts the
// conversion with "Конвертировать" (Button2). The window serves the run as
// its ConversionView.
//
// A screen reader reads every control by a Russian name and its role (the
// field by its label, ".." as «Выбрать файл…», the gauge as a progress bar
// with its percentage, the logo as a picture), and a box's text as the
// program wrote it (win/accessibility.h).
//
// Several files, or folders, dropped, picked with ".." or given at the start
// are a batch (batch/batch_run.h), as in the Qt twin: found and converted on
// a thread of their own, whose news reach the window as posted messages,
// after one question (the system's box, Да/Нет); the gauge shows the files
// done of all, Esc or closing the window asks whether to stop, and one box of
// the counts ends it, with «Подробнее…» for every file's line
// (win/application.h). The batch's share of the window is in
// win/main_window_batch.cpp.
//
// Sizes and positions are pixels at 96 dots per inch, scaled to the monitor
// the window is on (and again when it moves to another): the client area,
// the controls, their fonts, the logo and the window's icons alike. Closing the window
// during a run is noted and takes effect once the click handler has
// returned. A failure that leaves a click handler goes to the default error
// display (win/application.h); no exception crosses a window procedure.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "batch/batch_run.h"
#include "engine/conversion_run.h"
#include "engine/text_holders.h"
#include "win/gauge.h"

namespace front {
class TBatchProgress;
}

namespace win {

// The controls' identifiers, in their order of creation. None is IDOK or
// IDCANCEL: neither button answers Enter or Esc of its own.
enum ControlId : int {
  Label1Id = 101,
  Image1Id,
  ProgressbarId,
  Edit1Id,
  Button1Id,
  Button2Id,
  Memo1Id,
};

class TForm1 : public engine::ConversionView {
 public:
  // Creates the window, not yet shown, and its controls; decodes the logo
  // (needs COM; throws EImageError should the built-in picture be damaged).
  TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;
  ~TForm1() override;

  HWND Handle() const { return handle_; }

  // The controls, children of the window.
  HWND Label1 = nullptr;
  HWND Image1 = nullptr;
  std::unique_ptr<TGauge> progressbar;
  HWND Edit1 = nullptr;
  HWND Button1 = nullptr;
  HWND Button2 = nullptr;
  // The hidden memo; its text lives in the run's buffer.
  HWND Memo1 = nullptr;

  // Runs once the window is gone; the program ends its message loop there.
  std::function<void()> OnDestroyed;
  // What converts each file of a batch, up to its output's draft;
  // engine::DraftConversion unless a test puts another in. Runs on the
  // batch's thread.
  batch::ConvertRoutine BatchConversion = engine::DraftConversion;
  // What finds the files of a batch (batch/batch_files.h) on a thread of
  // its own; batch::GatherBatchFiles unless a test puts another in.
  std::function<batch::BatchFiles(const std::vector<std::string>&)> GatherFiles = batch::GatherBatchFiles;
  // How long finding a batch's files may take before the label says that
  // they are being looked for.
  UINT FindingNoteAfterMs = 300;

  // "..": shows the open dialog (win/open_dialog.h), starting where
  // front/open_dialog.h says (with no folder to start in, where the system
  // chooses); a confirmed name under which a file is present replaces the
  // text of Edit1, and the focus goes to "Конвертировать", so that Enter
  // converts it. A name that Windows-1251 cannot spell is refused with an
  // error box; anything else changes nothing. Several files picked are a
  // batch (RunBatch).
  void Button1Click();
  // Files dropped on the window or any of its controls (WM_DROPFILES), as
  // the Qt twin takes them: one file's path replaces the text of Edit1
  // when a file is present there, else an error box says it is not found;
  // several, or a folder, are a batch (RunBatch). Ignored during a run.
  void DropFiles(HDROP drop);
  // "Конвертировать": converts the file named by Edit1, exactly as typed
  // when a file is present under that name, else as front/pasted_path.h
  // reads a pasted path (Edit1 then shows the path taken); unless
  // Windows-1251 cannot spell it (an error box says so).
  void Button2Click();
  // The files the program was started with, as Explorer's "Открыть с
  // помощью" and "Отправить" name them, made full paths: one file is taken
  // as a dropped file is (its boxes included) and the focus goes to
  // "Конвертировать", so that Enter converts it, converting nothing; several,
  // or a folder, are a batch. None changes nothing.
  void OpenFiles(const std::vector<std::wstring>& paths);
  // Converts the files and folders `given` (full paths) as a batch: finds
  // the folders' files (batch/batch_files.h) on a thread of its own, asks
  // whether to convert them («Конвертировать 48 файлов из папки…?», Да/Нет),
  // converts them on a thread of its own, the gauge showing the share of
  // files done, and ends with one box of the counts whose «Подробнее…» shows
  // every file's outcome. Esc, or closing the window, asks whether to stop;
  // the batch then ends after the file in hand. The controls are disabled
  // meanwhile, and drops refused.
  void RunBatch(const std::vector<std::wstring>& given);

  void ShowError(const std::string& text) override;
  void ShowInfo(const std::string& text) override;
  // A plain notice captioned with the application title; after a request to
  // close the window it closes at once (it is not shown).
  void ShowNotice(const std::string& text) override;
  // Besides the buttons and the pointer, a button that had the focus gets
  // it back at EndBusy, after the boxes of the run.
  void BeginBusy() override;
  void EndBusy() override;
  void SetProgress(int percent) override;
  void ProcessEvents() override;

  // True between BeginBusy and EndBusy: the pointer is the busy one.
  bool Busy() const { return busy_; }
  // True while a batch converts.
  bool BatchRunning() const { return batch_ != nullptr; }
  // True once the user chose to stop the batch under way; callable from the
  // batch's thread, which it does not outlive.
  bool BatchStopRequested() const;
  // The full path the open dialog confirmed last; empty before the first.
  const std::wstring& LastFileName() const { return lastFileName_; }

  // Gives a message of the program's loop to the window's keyboard
  // handling (Tab between the controls; Enter in Edit1 converts, as
  // Button2 does, unless a run is on or the key is held and repeating);
  // true when it took it.
  bool TakeDialogMessage(MSG& message);

 private:
  // What the batch's threads tell the window: a change of the files done,
  // the end of the work aside.
  static constexpr UINT BatchProgressMessage = WM_APP + 1;
  static constexpr UINT AsideEndedMessage = WM_APP + 2;
  static constexpr UINT_PTR FindingTimerId = 1;

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  // Places the controls and makes their fonts for `dpi`.
  void Layout(UINT dpi);
  // Gives the controls what a screen reader reads of them.
  void MakeAccessible();
  // True when Windows-1251 can spell the path; else shows the refusal.
  bool Spellable(const std::wstring& path);
  // Puts a given file's path into Edit1 when Windows-1251 can spell it and a
  // file is present there; else a box says why not. Returns whether it did.
  bool TakeFile(const std::wstring& path);
  // Shows `text` in the label, sized to it.
  void ShowLabel(const std::wstring& text);
  // Runs `work` on a thread of its own while the window's messages go on,
  // and returns once it has ended; rethrows what escaped it.
  void RunAside(const std::function<void()>& work);
  // The files several named, or a folder, give a batch; one file is taken
  // into Edit1. Returns whether that one file was taken.
  bool TakeFiles(const std::vector<std::wstring>& paths);
  // During a batch, asks whether to stop it, once at a time; true when it
  // is to stop.
  bool AskToStop();
  // Shows on the gauge the share of the batch's files that are done.
  void ShowBatchProgress();
  // Gives "Конвертировать" the focus, and makes it the button Enter presses,
  // after a file was taken.
  void FocusConvertButton();
  // Runs a click handler: catches what escapes it for the default error
  // display, and carries out a close request made meanwhile.
  template <typename Handler>
  void RunClickHandler(Handler handler);

  HWND handle_ = nullptr;
  engine::TextBuffer buffer_;
  HBITMAP logo_ = nullptr;
  // The logo drawn at the window's resolution; none at 96 dots per inch.
  HBITMAP scaledLogo_ = nullptr;
  HICON smallIcon_ = nullptr;
  HICON bigIcon_ = nullptr;
  HFONT defaultFont_ = nullptr;
  HFONT labelFont_ = nullptr;
  HFONT buttonFont_ = nullptr;
  HFONT convertFont_ = nullptr;
  HBRUSH white_ = nullptr;
  HWND focused_ = nullptr;
  // The button that had the focus when the run began.
  HWND focusBeforeRun_ = nullptr;
  std::wstring lastFileName_;
  bool inHandler_ = false;
  bool closeRequested_ = false;
  bool busy_ = false;
  // Enter converted and has not come up since.
  bool enterHeld_ = false;
  // The batch under way, and the question whether to stop it while shown.
  front::TBatchProgress* batch_ = nullptr;
  HWND stopQuestion_ = nullptr;
  bool asideEnded_ = false;
};

}  // namespace win
