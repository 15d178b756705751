// File: front/form_texts.h
//
// What the two twins of the main window share apart from their toolkits: the
// window's texts and the rules of its handlers that are no toolkit code. ui/
// (Qt) and win/ (Win32) both take them from here, so that they cannot drift.
//
// Texts are Windows-1251 byte strings, as the engine hands them over; each
// front end makes its toolkit's strings from them where they are shown.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "batch/memory_reserve.h"
#include "engine/code_pages.h"

namespace front {

using engine::operator""_w1251;

// The application title: the caption of the plain notice and of the default
// error display, and the name of the program's task-bar entry.
inline constexpr std::string_view ApplicationTitle = "Ulvar конвертер"_w1251;

// The window's title bar and the captions of its controls.
inline constexpr std::string_view FormCaption = "Конвертор текста v2.0"_w1251;
inline constexpr std::string_view LabelCaption = "Выберите текстовый файл:"_w1251;
inline constexpr std::string_view BrowseCaption = "..";
inline constexpr std::string_view ConvertCaption = "Конвертировать"_w1251;

// What a screen reader reads for the controls whose captions say nothing
// of them: ".." (its caption stays on the screen), the gauge and the logo.
// The field is named by LabelCaption, "Конвертировать" by its caption.
inline constexpr std::string_view BrowseAccessibleName = "Выбрать файл…"_w1251;
inline constexpr std::string_view BrowseAccessibleDescription =
    "Открывает окно выбора текстового файла для конвертации"_w1251;
inline constexpr std::string_view GaugeAccessibleName = "Ход конвертации"_w1251;
inline constexpr std::string_view LogoAccessibleName = "Логотип Ulvar"_w1251;

// The open dialog's filter entries, their names and patterns: the text
// files, chosen when it opens, then every file. "*.*" is Windows' every
// file; Qt's dialog on Linux, where a name need not have a dot, takes "*".
inline constexpr std::string_view TextFilesFilterName = "Текстовые"_w1251;
inline constexpr std::string_view TextFilesFilterPattern = "*.txt";
inline constexpr std::string_view AllFilesFilterName = "Все файлы"_w1251;
inline constexpr std::string_view AllFilesFilterPattern = "*.*";

// The ShowInfo text when several files were given at once, dropped or named
// at the program's start, of which the first was taken: for a window that
// takes no batch.
inline constexpr std::string_view FirstFileTaken =
    "Программа конвертирует по одному файлу за раз: из нескольких файлов взят только первый."_w1251;

// The captions of the ShowError and ShowInfo boxes.
inline constexpr std::string_view ErrorCaption = "Ошибка"_w1251;
inline constexpr std::string_view InfoCaption = "Ulvar"_w1251;

// Returns the percentage a gauge shows: (progress - minValue) * 100 /
// (maxValue - minValue), truncated toward zero; 0 when the range is empty.
// `progress` is expected within the range.
int GaugePercent(int minValue, int maxValue, int progress);

// Returns the text a gauge shows for a percentage, "%d%%": "42%".
std::string GaugeText(int percent);

// Returns the message as the default error display shows it: with "." added
// when it is not empty and its last character's code is above that of "."
// (so "…!" and "….", and a final space, stay as they are).
std::string WithFinalPeriod(std::string message);

// The edge of a click handler, the same in both windows: runs `handler` with
// `inHandler` set; a failure that escapes it goes to `showFailure` (the
// default error display) and no further; once the handler is over, the
// memory reserve is taken again should running out of memory have spent it
// (batch/memory_reserve.h), which the box of that failure had to itself;
// and a request to close the window made meanwhile (`closeRequested`, set
// while `inHandler` held) is carried out by `close`.
template <typename Handler, typename ShowFailure, typename Close>
void RunClickHandler(bool& inHandler, const bool& closeRequested, Handler handler, ShowFailure showFailure,
                     Close close) {
  inHandler = true;
  try {
    handler();
  } catch (const std::exception& failure) {
    showFailure(failure);
  }
  batch::RefillMemoryReserve();
  inHandler = false;
  if (closeRequested) close();
}

}  // namespace front
