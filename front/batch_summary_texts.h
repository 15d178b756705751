// File: front/batch_summary_texts.h
//
// The words of a batch's summary (batch/batch_summary.h), the same in both
// windows and the command line: one line a kind of outcome that some file
// ended in, the refusals and the failures each followed by a line a reason
// or a cause, every count with its noun in the right form:
//
//   Конвертировано: 12 файлов
//     из них с заменой символов на «?»: 2 файла
//   Не конвертировано из-за формата: 3 файла
//     Формат KOI-8 не поддерживается — 2 файла
//     Файл меньше 8 байт — 1 файл
//   Не конвертировано из-за ошибки: 1 файл
//     Не хватило памяти — 1 файл
//
// Texts are Windows-1251 byte strings, as everywhere in front/.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "batch/batch_summary.h"
#include "engine/code_pages.h"

namespace front {

using engine::operator""_w1251;

// The form of a noun that follows a count in Russian: the first (один) for
// 1, 21, 101..., the second (два) for 2-4, 22-24..., the third (пять) for
// the rest, 11-14 included.
std::string_view CountedNoun(std::size_t count, std::string_view one, std::string_view two, std::string_view five);

// "1 файл", "2 файла", "5 файлов"; "1 папка", "2 папки", "5 папок".
std::string FilesText(std::size_t count);
std::string FoldersText(std::size_t count);

// What the summary says of a refusal's reason (the refusal's second line,
// engine/encoding_detection.h and engine/conversion_run.h): a short phrase
// for each reason the engine gives, the reason itself for one it does not
// know yet, and "Неизвестный формат" for a refusal that gives none.
std::string_view RefusalReasonPhrase(std::string_view reason);

// Writes the summary's lines, each ending in "\n", through `write` with
// `context`, piece by piece: writing allocates nothing, so that the command
// line can end a batch with it however little memory is left. Counts of 0
// get no line; a summary of no file at all says "Файлов для конвертации не
// найдено".
void WriteSummary(const batch::BatchSummary& summary, void (*write)(void* context, std::string_view piece),
                  void* context);

// The same lines as one text.
std::string SummaryText(const batch::BatchSummary& summary);

}  // namespace front
