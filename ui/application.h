// File: ui/application.h
//
// The application object's share of the window program: its title, the
// message boxes that every part of the window shows, and the default display
// of a failure that escaped a click handler.
//
// The program's own texts are Windows-1251 byte strings, like everything the
// engine hands over. They become Qt strings here and nowhere else
// (`FromTarget`), and the user's Unicode input becomes Windows-1251 through
// `ToTarget`.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "engine/code_pages.h"
#include "front/form_texts.h"

class QDialog;
class QFontMetrics;
class QString;

namespace ui {

using engine::operator""_w1251;

using front::ApplicationTitle;

// Returns the Unicode text of a Windows-1251 string, for display.
QString FromTarget(std::string_view text);

// Returns the Windows-1251 bytes of a Unicode text, one byte a UTF-16 unit; a
// character that Windows-1251 lacks becomes '?', as on Windows.
std::string ToTarget(const QString& text);

// True when the text comes back unchanged from Windows-1251: a path that
// does not would name another file, or none, once ToTarget has turned it.
bool TargetCanSpell(const QString& text);

// Sets the application title and the program icon, whose images at 16 to
// 256 pixels let each place pick the size it shows. Needs the QApplication;
// call it before the main window is created. The title does not become a
// suffix of window titles (no application display name is set).
void SetApplicationTitle(std::string_view title);

// Makes Qt's own texts Russian, whatever the user's locale, as the program's
// are: the file dialog and the text field's menu. Loads qtbase_ru.qm from
// Qt's translations folder (Debian's qt6-translations-l10n), adds the few
// texts of the dialog that it lacks ("Папка" for "Folder"), and makes
// Russian the default locale, in which ui/open_dialog.h lists dates and
// sizes. Returns false when that file is missing; Qt's texts and formats
// then stay the user's.
bool LoadQtRussianTexts();

// Returns the application title as set last, in Windows-1251.
std::string ApplicationTitleText();

enum class BoxIcon { None, Error, Information, Warning, Question };

// Shows a modal message box, centred on the screen, with the text, the caption
// and the icon, and one OK button that Enter and Esc press too. Returns when
// it is closed. Texts are Windows-1251 and shown as they are (never as rich
// text). Lines wrap where a text allows it, a path after any "/"; a word too
// wide for a box on this screen, such as a long file name, wraps anywhere, so
// that the whole text shows. A screen reader reads the box as an alert with
// the text as given, without the breaks.
void ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon icon);

// Asks a question in a modal box made as ShowMessageBox's, with the question
// icon and the buttons «Да», the default, and «Нет», which Esc presses.
// Returns true for «Да». While it is shown, `*open` (when given) holds the
// box, so that what the answer is about may close it when it ends of
// itself: closed so, the answer is «Нет».
bool AskYesNo(std::string_view text, std::string_view caption, QDialog** open = nullptr);

// A box made as ShowMessageBox's that also holds `details`, a text of many
// lines, behind a button «Подробнее…» («Скрыть подробности» once shown):
// the text selectable and copyable by mouse and by keyboard (Ctrl+A,
// Ctrl+C), reached with Tab, and named for a screen reader as
// `detailsName`.
void ShowMessageBoxWithDetails(std::string_view text, std::string_view caption, BoxIcon icon,
                               const QString& details, std::string_view detailsName);

// Returns the text with a zero-width space (U+200B) after each character of
// every word that is wider than `widest` pixels in `metrics` (the spaces after
// it not counted), so that a label may wrap it anywhere; other words, and
// where a line may break between words, stay as they are.
QString WithBreaksInWideWords(const QString& text, const QFontMetrics& metrics, int widest);

// Puts memory aside for running out of it, for the whole program
// (batch/memory_reserve.h): an allocation that fails, on any thread, spends
// the reserve and throws std::bad_alloc, which fails the file of a batch in
// hand, or a click handler with its box, and nothing more; the batch and the
// click handlers take it again. Where a failure finds it spent, the last
// resort ends the program without allocating: it removes the drafts and the
// outputs not yet named, writes the out-of-memory lines of each file of the
// batch not told yet, or the two lines alone, to the standard error, and
// ends with status 1. So does this, where not even the reserve can be had.
void InstallMemoryReserve();

using front::WithFinalPeriod;

// The default error display: the failure's message and the line of its
// cause (engine::FailureText) through WithFinalPeriod, captioned with the
// application title, with the error icon. An engine::Exception's message is
// Windows-1251; any other what() is taken as UTF-8.
void ShowException(const std::exception& failure);

}  // namespace ui
