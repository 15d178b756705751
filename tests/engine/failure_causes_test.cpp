/*
 * Checks how failures are worded for the user: `CauseText` turns a `FailureCause` into one Russian
 * line, whether it carries a host error code or a kind the engine found itself, and `FailureText`
 * puts that line under an exception's message. Results come back in the target code page and are
 * turned into UTF-8 before comparison, so the literals here can be plain UTF-8. The tables are the
 * contract: each row pairs an input with the exact line the user reads.
 */
#include "engine/failure_causes.h"

#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#include "engine/code_pages.h"
#include "engine/errors.h"

namespace {

using engine::CauseText;
using engine::FailureCause;
using engine::FailureText;
using engine::TargetToUtf8;
using Kind = FailureCause::Kind;

// The lines, written out here as the user reads them.
const std::string NoPermission = "Нет прав на доступ к файлу или к его папке.";
const std::string ReadOnlyDisk = "Диск защищён от записи или открыт только для чтения.";
// Several host codes share this line, on both platforms: full disk, full handle disk and quota on
// Windows, `ENOSPC` and `EDQUOT` elsewhere.
const std::string DiskFull = "На диске не осталось места или исчерпана квота пользователя.";
const std::string FileTooLarge = "Файл слишком велик для этого диска или больше допустимого размера файлов.";
const std::string FileInUse = "Файл занят другой программой.";
const std::string NameTooLong = "Имя файла или путь к нему слишком длинные.";
const std::string InvalidName = "Такое имя файла недопустимо.";
// Missing folders and missing drives map here on Windows; `ENOENT` and `ENOTDIR` map here
// elsewhere.
const std::string NoFolder = "Папки, указанной в пути, нет.";
const std::string NoFile = "Файла с таким именем в папке нет.";
const std::string Folder = "Это имя папки, а не файла.";
const std::string NotAFile = "Это не обычный файл, а устройство, канал или сокет.";
const std::string NameTaken = "Файл с таким именем уже есть.";
const std::string DiskUnavailable = "Диск отключён, не готов или сообщил об ошибке чтения или записи.";
const std::string TooManyOpenFiles = "Открыто слишком много файлов.";
const std::string OutOfMemory = "Не хватило памяти.";

// One table per platform, chosen at compile time; codes without a line of their own fall back to a
// sentence with the code in decimal, as the last two rows of each table show.
TEST(CauseText, SaysEachErrorOfTheHostInRussian) {
  struct {
    const char* name;
    // `long long` holds both Windows error codes and errno values, since `FailureCause::System`
    // takes either.
    long long code;
    std::string line;
  } const cases[] = {
#ifdef _WIN32
      {"ERROR_ACCESS_DENIED", ERROR_ACCESS_DENIED, NoPermission},
      {"ERROR_WRITE_PROTECT", ERROR_WRITE_PROTECT, ReadOnlyDisk},
      {"ERROR_DISK_FULL", ERROR_DISK_FULL, DiskFull},
      {"ERROR_HANDLE_DISK_FULL", ERROR_HANDLE_DISK_FULL, DiskFull},
      {"ERROR_DISK_QUOTA_EXCEEDED", 1295, DiskFull},
      {"ERROR_FILE_TOO_LARGE", ERROR_FILE_TOO_LARGE, FileTooLarge},
      {"ERROR_SHARING_VIOLATION", ERROR_SHARING_VIOLATION, FileInUse},
      {"ERROR_LOCK_VIOLATION", ERROR_LOCK_VIOLATION, FileInUse},
      {"ERROR_FILENAME_EXCED_RANGE", ERROR_FILENAME_EXCED_RANGE, NameTooLong},
      {"ERROR_INVALID_NAME", ERROR_INVALID_NAME, InvalidName},
      {"ERROR_PATH_NOT_FOUND", ERROR_PATH_NOT_FOUND, NoFolder},
      {"ERROR_INVALID_DRIVE", ERROR_INVALID_DRIVE, NoFolder},
      {"ERROR_FILE_NOT_FOUND", ERROR_FILE_NOT_FOUND, NoFile},
      {"ERROR_FILE_EXISTS", ERROR_FILE_EXISTS, NameTaken},
      {"ERROR_DEVICE_NOT_CONNECTED", ERROR_DEVICE_NOT_CONNECTED, DiskUnavailable},
      {"ERROR_NOT_READY", ERROR_NOT_READY, DiskUnavailable},
      {"ERROR_IO_DEVICE", ERROR_IO_DEVICE, DiskUnavailable},
      {"ERROR_TOO_MANY_OPEN_FILES", ERROR_TOO_MANY_OPEN_FILES, TooManyOpenFiles},
      {"ERROR_NOT_ENOUGH_MEMORY", ERROR_NOT_ENOUGH_MEMORY, OutOfMemory},
      {"ERROR_INVALID_HANDLE, not named", ERROR_INVALID_HANDLE, "Система сообщила об ошибке с кодом 6."},
      {"ERROR_NO_MORE_FILES, not named", ERROR_NO_MORE_FILES, "Система сообщила об ошибке с кодом 18."},
#else
      {"EACCES", EACCES, NoPermission},
      {"EPERM", EPERM, NoPermission},
      {"EROFS", EROFS, ReadOnlyDisk},
      {"ENOSPC", ENOSPC, DiskFull},
      {"EDQUOT", EDQUOT, DiskFull},
      {"EFBIG", EFBIG, FileTooLarge},
      {"ETXTBSY", ETXTBSY, FileInUse},
      {"ENAMETOOLONG", ENAMETOOLONG, NameTooLong},
      // A missing file whose folder is there the file layer tells apart.
      {"ENOENT", ENOENT, NoFolder},
      {"ENOTDIR", ENOTDIR, NoFolder},
      {"EISDIR", EISDIR, Folder},
      {"EEXIST", EEXIST, NameTaken},
      {"EIO", EIO, DiskUnavailable},
      {"ENXIO", ENXIO, DiskUnavailable},
      {"ENODEV", ENODEV, DiskUnavailable},
      {"EMFILE", EMFILE, TooManyOpenFiles},
      {"ENFILE", ENFILE, TooManyOpenFiles},
      {"ENOMEM", ENOMEM, OutOfMemory},
      {"EPROTO, not named", EPROTO, "Система сообщила об ошибке с кодом 71."},
      {"ELOOP, not named", ELOOP, "Система сообщила об ошибке с кодом 40."},
#endif
  };
  for (const auto& c : cases) {
    // The trace carries the code's name, so a failing row can be found among many in one test.
    SCOPED_TRACE(c.name);
    // The line comes back in the target code page; `TargetToUtf8` turns it into UTF-8 to match the
    // constants.
    EXPECT_EQ(TargetToUtf8(CauseText(FailureCause::System(c.code))), c.line);
  }
}

// Kinds the engine finds itself, with no host code; `Kind::None` must give an empty line, so
// nothing is added under a message.
TEST(CauseText, SaysWhatTheEngineFoundItself) {
  struct {
    Kind kind;
    std::string line;
  } const cases[] = {
      {Kind::Folder, Folder},
      {Kind::NotAFile, NotAFile},
      {Kind::NoFile, NoFile},
      {Kind::NoFolder, NoFolder},
      {Kind::DanglingLink, "Это ссылка на файл, которого нет."},
      {Kind::DraftRemoved, "Временный файл, в который записывался результат, удалила другая программа."},
      {Kind::OutOfMemory, OutOfMemory},
      {Kind::FileChanged, "Файл изменился, пока его читали."},
      {Kind::None, ""},
  };
  for (const auto& c : cases) {
    // `Kind` has no printable name, so the expected line is traced instead; for `None` the trace
    // is empty.
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TargetToUtf8(CauseText(FailureCause::Found(c.kind))), c.line);
  }
}

// Four shapes: an engine error with a cause gains a second line, one without keeps its message
// alone, `std::bad_alloc` gains the out-of-memory line, and any other exception's `what()` is
// taken as UTF-8 unchanged.
TEST(FailureText, PutsTheCauseUnderTheMessage) {
  struct {
    const char* name;
    // An `exception_ptr` lets one table hold exceptions of different types.
    std::exception_ptr failure;
    std::string text;
  } const cases[] = {
      {"a stream failure with its cause",
       std::make_exception_ptr(engine::EWriteError("Stream write error", FailureCause::Found(Kind::OutOfMemory))),
       "Stream write error\n" + OutOfMemory},
      {"a failure of the engine without one", std::make_exception_ptr(engine::EReadError("Stream read error")),
       "Stream read error"},
      {"out of memory outside the engine", std::make_exception_ptr(std::bad_alloc()), "std::bad_alloc\n" + OutOfMemory},
      {"any other, its what() taken as UTF-8", std::make_exception_ptr(std::runtime_error("окно")), "окно"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Rethrown and caught as `std::exception&`, so `FailureText` sees each failure only through
      // its base, as callers pass it.
      std::rethrow_exception(c.failure);
    } catch (const std::exception& failure) {
      EXPECT_EQ(TargetToUtf8(FailureText(failure)), c.text);
    }
  }
}

}  // namespace
