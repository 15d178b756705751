/*
 * Builds the text a user is shown for a failure: its message and, on the next line, the cause in
 * Russian. CauseText turns a FailureCause into one fixed sentence per kind, first mapping a host
 * error code to a kind through KindOfSystemError. FailureText takes the message and cause from the
 * engine's own Exception, or runs any other exception's what() through DecodeUtf8Text.
 */
#include "engine/failure_causes.h"

#include <new>
#include <string_view>

#include "engine/code_pages.h"
#include "engine/conversion_run.h"
#include "engine/decoders.h"

namespace engine {
namespace {

using Kind = FailureCause::Kind;

// The texts of the kinds, the same on every host, as a user would put the
// cause to a friend: what is wrong, not which call failed.
std::string_view KindText(Kind kind) {
  // None, SystemError and Other have no fixed sentence here and fall through to an empty view,
  // which FailureText reads as no cause at all.
  switch (kind) {
    case Kind::NoPermission:
      return "Нет прав на доступ к файлу или к его папке."_w1251;
    case Kind::ReadOnlyDisk:
      return "Диск защищён от записи или открыт только для чтения."_w1251;
    case Kind::DiskFull:
      return "На диске не осталось места или исчерпана квота пользователя."_w1251;
    case Kind::FileTooLarge:
      return "Файл слишком велик для этого диска или больше допустимого размера файлов."_w1251;
    case Kind::FileInUse:
      return "Файл занят другой программой."_w1251;
    case Kind::NameTooLong:
      return "Имя файла или путь к нему слишком длинные."_w1251;
    case Kind::InvalidName:
      return "Такое имя файла недопустимо."_w1251;
    case Kind::NoFolder:
      return "Папки, указанной в пути, нет."_w1251;
    case Kind::NoFile:
      return "Файла с таким именем в папке нет."_w1251;
    case Kind::DanglingLink:
      return "Это ссылка на файл, которого нет."_w1251;
    case Kind::DraftRemoved:
      return "Временный файл, в который записывался результат, удалила другая программа."_w1251;
    case Kind::Folder:
      return "Это имя папки, а не файла."_w1251;
    case Kind::NotAFile:
      return "Это не обычный файл, а устройство, канал или сокет."_w1251;
    case Kind::NameTaken:
      return "Файл с таким именем уже есть."_w1251;
    case Kind::DiskUnavailable:
      return "Диск отключён, не готов или сообщил об ошибке чтения или записи."_w1251;
    case Kind::TooManyOpenFiles:
      return "Открыто слишком много файлов."_w1251;
    case Kind::OutOfMemory:
      return "Не хватило памяти."_w1251;
    case Kind::FileChanged:
      return "Файл изменился, пока его читали."_w1251;
    case Kind::None:
    case Kind::SystemError:
    case Kind::Other:
      break;
  }
  return {};
}

// Followed by the code's decimal digits and a full stop: code 1234 gives this prefix, then
// "1234.".
constexpr std::string_view OtherPrefix = "Система сообщила об ошибке с кодом "_w1251;

}  // namespace

std::string CauseText(const FailureCause& cause) {
  // A host code is first mapped to a kind; a code the host's table does not name comes back as
  // Other and is shown by its number.
  const Kind kind = cause.kind == Kind::SystemError ? KindOfSystemError(cause.systemError) : cause.kind;
  if (kind == Kind::Other) return std::string(OtherPrefix) + std::to_string(cause.systemError) + ".";
  return std::string(KindText(kind));
}

std::string FailureText(const std::exception& failure) {
  std::string text;
  std::string cause;
  if (const auto* own = dynamic_cast<const Exception*>(&failure)) {
    text = own->Message();
    cause = CauseText(own->Cause());
  } else {
    text = DecodeUtf8Text(failure.what());
    // Of the foreign failures, only std::bad_alloc gets a cause line, the out-of-memory sentence.
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr)
      cause = CauseText(FailureCause::Found(Kind::OutOfMemory));
  }
  // An empty cause adds no line break, so the message stands alone.
  if (!cause.empty()) {
    text += MessageLineBreak;
    text += cause;
  }
  return text;
}

}  // namespace engine
