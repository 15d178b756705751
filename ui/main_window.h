// File: ui/main_window.h
//
// Form1, the program's one window, of class TForm1. The user names a text file
// in Edit1, by typing or through ".." (Button1, the open dialog), and starts the
// conversion with "Конвертировать" (Button2). The window serves the run as its
// ConversionView: message boxes, the busy state, the gauge, and the events that
// wait while the lines are joined.
//
// Closing the window during a run is noted and takes effect once the click
// handler has returned: the run goes on to its end and its last box waits for
// OK. A failure that leaves a click handler goes to the default error display
// (ui/application.h); nothing reaches Qt's event loop.
//
// Several files, or folders, dropped, picked with ".." or given at the start
// are a batch (batch/batch_run.h): the window finds the folders' files on a
// thread of its own, asks once whether to convert them, how many and from
// where, and converts them on that thread, the controls disabled as in a
// run of one file and the gauge showing the files done of all, while the
// window goes on answering. Esc, or closing the window, asks whether to stop:
// the batch then ends after the file in hand. It ends with one box of its
// counts (front/batch_summary_texts.h) and, behind «Подробнее…», a line for
// each file with its outcome (front/batch_window_texts.h). One file given any
// of these ways is taken into Edit1, converted only when the user asks.
// The batch's share of the window is in ui/main_window_batch.cpp.
//
// As desktop users expect: Enter on a focused button clicks it, as Space
// does, and Enter in Edit1 converts, as "Конвертировать" does; a file
// dropped anywhere on the window, on any control (a text/uri-list drop, from
// a file manager) fills Edit1 as ".." would; a path pasted in a form that
// names no file as it stands (in quotes, with a line break after it, a
// file:// URI, "~/") is taken as the file it was copied from
// (front/pasted_path.h); a path that Windows-1251 cannot spell is refused
// with a box saying so. A run gives the focus back to the button that
// started it.
//
// A screen reader finds a window with a role and a Russian name for every
// control: the field named by its label, ".." as «Выбрать файл…», the gauge
// as a progress bar with its value, the logo as a named image; the hidden
// memo is not among them.
#pragma once

#include <string>

#include <QPlainTextEdit>
#include <QWidget>

#include "batch/batch_run.h"
#include "engine/conversion_run.h"
#include "engine/text_holders.h"
#include "ui/open_dialog.h"

class QDialog;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QUrl;

namespace front {
class TBatchProgress;
}

namespace ui {

class TGauge;

// The hidden memo that holds a run's decoded text between decoding and the
// joining of the lines.
class TMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TMemo(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}

  engine::TextBuffer& Buffer() { return buffer_; }

 private:
  engine::TextBuffer buffer_;
};

class TForm1 : public QWidget, public engine::ConversionView {
  Q_OBJECT

 public:
  // Builds the window and its controls, in their order of creation; decodes
  // the logo (throws EJpegError should the built-in picture be damaged).
  explicit TForm1(QWidget* parent = nullptr);

  // The controls, owned by the window.
  QLabel* Label1 = nullptr;
  QLabel* Image1 = nullptr;
  TGauge* progressbar = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  TMemo* Memo1 = nullptr;
  TOpenDialog OpenDialog1;
  // What converts each file of a batch, up to its output's draft;
  // engine::DraftConversion unless a test puts another in. Runs on the
  // batch's thread.
  batch::ConvertRoutine BatchConversion = engine::DraftConversion;
  // How long finding a batch's files may take before a note says that they
  // are being found, so that a short search flashes nothing.
  int FindingNoteAfterMs = 300;

  // "..": shows the open dialog, starting from Edit1's path as a run would
  // take it; a confirmed name under which a file is present replaces the
  // text of Edit1, and the focus goes to "Конвертировать", so that Enter
  // converts it. A name that Windows-1251 cannot spell is refused with an
  // error box; anything else changes nothing. Several files picked are a
  // batch.
  void Button1Click();
  // "Конвертировать": converts the file named by Edit1: exactly as typed
  // when that names a file, else as front::PastedPath takes it, which Edit1
  // then shows; a text that names no file in any form goes to the run as
  // typed, which says so. A path that Windows-1251 cannot spell is refused
  // with an error box instead.
  void Button2Click();
  // The files the program was started with, as a file manager's "Open with"
  // names them, made absolute: one file is taken as a dropped file is (its
  // boxes included) and the focus goes to "Конвертировать", so that Enter
  // converts it, nothing converted yet; several, or a folder, are a batch.
  // None changes nothing.
  void OpenFiles(const QStringList& paths);
  // Converts the files and folders `given` (absolute paths) as a batch, as
  // above: finds the files, asks, converts, ends with the summary's box.
  void RunBatch(const QStringList& given);

  void ShowError(const std::string& text) override;
  void ShowInfo(const std::string& text) override;
  // A plain notice captioned with the application title; after a request to
  // close the window it closes at once (it is not shown).
  void ShowNotice(const std::string& text) override;
  // Besides the busy state's own effects, a focused button keeps the focus
  // away from Edit1 while it is disabled, and gets it back at EndBusy.
  void BeginBusy() override;
  void EndBusy() override;
  void SetProgress(int percent) override;
  void ProcessEvents() override;

 protected:
  // During a batch, asks whether to stop it; the window closes once it has
  // stopped and its summary is seen.
  void closeEvent(QCloseEvent* event) override;
  // Esc during a batch asks whether to stop it.
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Enter on the buttons and in Edit1, and file drops on Edit1, which would
  // otherwise insert the file's URL as text.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Whether a drag of these data may end here: files, while the window is
  // idle. Accepts it as a copy (a link when no copy is offered), never as a
  // move, after which the source would delete the file.
  bool TakeDrag(QDropEvent* event);
  // One dropped file, taken as the open dialog's choice is, with a box for
  // what is not taken; several, or a folder, a batch.
  void DropFiles(const QList<QUrl>& urls);
  // Asks whether to stop the batch under way, once at a time; true when it
  // is to stop.
  bool AskToStop();
  // Shows on the gauge how many files of the batch are done.
  void ShowBatchProgress();
  // True when Windows-1251 can spell the path; otherwise shows the refusal
  // box, as the command line refuses such a name.
  bool Spellable(const QString& path);
  // Puts a chosen file's path into Edit1. A path that Windows-1251 cannot
  // spell gets the refusal box; one where no file is present gets the
  // missing-file box when `reportMissing`, and nothing otherwise. Returns
  // whether the path was taken.
  bool TakeFileName(const QString& path, bool reportMissing);

  // Runs a click handler: catches what escapes it for the default error
  // display, and carries out a close request made meanwhile.
  template <typename Handler>
  void RunClickHandler(Handler handler);

  bool inHandler_ = false;
  bool closeRequested_ = false;
  // The button that had the focus when the run began.
  QWidget* focusBeforeRun_ = nullptr;
  // The batch under way, and the question whether to stop it while shown.
  front::TBatchProgress* batch_ = nullptr;
  QDialog* stopQuestion_ = nullptr;
};

}  // namespace ui
