// File: win/application.h
//
// The application object's share of the Win32 window program, the twin of
// ui/application.h: Russian texts as the system's UTF-16, the message boxes
// and the default display of a failure that escaped a click handler.
//
// The program's texts are Windows-1251 byte strings, as the engine hands them
// over. They become UTF-16 here (`Wide`), with the system's own table for
// code page 1251, whatever the user's system language, and what the user
// types becomes Windows-1251 through `Target`.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include <windows.h>

namespace win {

// Returns the UTF-16 text of a Windows-1251 string.
std::wstring Wide(std::string_view text);

// Returns the Windows-1251 bytes of a UTF-16 text, one byte a unit; a
// character that Windows-1251 lacks becomes '?'.
std::string Target(std::wstring_view text);

// True when Windows-1251 holds every character of the text, so that the
// engine reaches the file the user named.
bool TargetCanSpell(std::wstring_view text);

// Returns a window's text.
std::wstring WideWindowText(HWND window);

// True when a folder is at `path`.
bool IsFolder(const std::wstring& path);

enum class BoxIcon { None, Error, Information, Warning };

// Shows a modal message box owned by `owner` (every window of the program is
// disabled meanwhile), with one OK button that Enter and Esc press too.
// Returns when it is closed. A word wider than half the screen, such as a
// long path, is broken over lines (front/line_breaks.h), so that the box
// and its whole text stay within the screen; a screen reader reads the text
// as given, without those breaks.
void ShowMessageBox(HWND owner, std::string_view text, std::string_view caption, BoxIcon icon);

// Asks a question in a message box made as ShowMessageBox's, with the
// buttons «Да» and «Нет», «Да» the default; true when the user chose «Да».
// While it is shown, `*open` (when given) is the box, which closing as
// «Нет» (EndDialog) dismisses.
bool AskYesNo(HWND owner, std::string_view text, std::string_view caption, HWND* open = nullptr);

// A box of the program's own, modal over `owner`, that shows `text` with
// the icon, an «OK» button (Enter, Esc) and a button «Подробнее…», which
// opens over it a dialog of `details`, a text of many lines, in a read-only
// field: selectable and copyable by mouse and by keyboard, reached with Tab,
// and named for a screen reader as `detailsName`. Both are laid out in
// dialog units, so that they grow with the resolution and the system's
// font. The text is the static control 0xFFFF, as in a message box.
void ShowMessageBoxWithDetails(HWND owner, std::string_view text, std::string_view caption, BoxIcon icon,
                               const std::wstring& details, std::string_view detailsName);

// Puts memory aside for running out of it, for the whole program
// (batch/memory_reserve.h): an allocation that fails, on any thread, spends
// the reserve and throws std::bad_alloc, which fails the file of a batch in
// hand, or a click handler with its box, and nothing more; the batch and the
// click handlers take it again. Where a failure finds it spent, the last
// resort ends the program without allocating: it writes the out-of-memory
// lines of each file of the batch not told yet, or the two lines alone, to
// the standard error, when the program has one, and ends with status 1; the
// system removes the drafts. So does this, where not even the reserve can be
// had.
void InstallMemoryReserve();

// The default error display: the failure's message and the line of its
// cause (engine::FailureText), with a final "." where front::WithFinalPeriod
// adds one, captioned with the application title, with the error icon. An
// engine::Exception's message is Windows-1251; any other what() is taken as
// UTF-8.
void ShowException(HWND owner, const std::exception& failure);

}  // namespace win
