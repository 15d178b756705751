// File: front/batch_window_texts.h
//
// What both windows say around a batch (batch/batch_run.h) besides its
// summary's counts (front/batch_summary_texts.h): the question asked before
// it, what shows while its files are being found, the question asked when
// the user would stop it, the captions of the summary's box, and the line
// each file gets in the summary's list.
//
// Texts are Windows-1251 byte strings, as everywhere in front/; a file's
// name is left to the front end, which has it in its own characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "batch/batch_summary.h"
#include "batch/file_outcome.h"
#include "engine/code_pages.h"

namespace front {

using engine::operator""_w1251;

// "Конвертировать 48 файлов из папки «Документы»?" when the files come from
// the one folder named `folderName`; "…из 3 папок?" when they come from
// `folders` folders, two or more; "Конвертировать 10 файлов?" otherwise.
std::string BatchQuestionText(std::size_t files, std::size_t folders, std::string_view folderName);

// What the window shows while it finds the files of the folders given.
inline constexpr std::string_view FindingFilesText = "Идёт поиск файлов для конвертации…"_w1251;

// Asked when the user presses Esc or closes the window during a batch.
inline constexpr std::string_view StopQuestionText =
    "Остановить конвертацию?\nФайл, который сейчас конвертируется, будет дописан; "
    "остальные не будут тронуты."_w1251;

// The answers of the two questions.
inline constexpr std::string_view YesCaption = "Да"_w1251;
inline constexpr std::string_view NoCaption = "Нет"_w1251;

// The first line of the summary's box, above its counts: the batch ran to
// its end, or was stopped.
inline constexpr std::string_view BatchEndedText = "Конвертация закончена."_w1251;
inline constexpr std::string_view BatchStoppedText = "Конвертация остановлена."_w1251;

// The text of the summary's box: whether the batch ended or was stopped,
// then its counts (front/batch_summary_texts.h), without a line break at
// its end; a batch that found nothing says that alone.
std::string SummaryBoxText(const batch::BatchSummary& summary);

// The button that shows, and then hides, the list of every file's outcome.
inline constexpr std::string_view ShowDetailsCaption = "Подробнее…"_w1251;
inline constexpr std::string_view HideDetailsCaption = "Скрыть подробности"_w1251;
// What a screen reader calls that list.
inline constexpr std::string_view DetailsAccessibleName = "Результат по каждому файлу"_w1251;

// What stands between a file's name and its outcome in its line.
inline constexpr std::string_view OutcomeNameEnd = ": ";

// The outcome of a file as one line, without the file's name: its first
// line, then its second, if any, after a period where the first ends in none
// ("Неизвестный формат файла! Формат KOI-8 программой не поддерживается",
// "Ошибка: Out of memory. Не хватило памяти.").
std::string OutcomeLineText(const batch::FileOutcome& outcome);

// The same for a file whose turn ran out of memory.
std::string OutOfMemoryLineText();

}  // namespace front
