#include "engine/host_files.h"

#include <algorithm>
#include <cwctype>
#include <random>
#include <string>
#include <utility>

#include <windows.h>

#include "engine/errors.h"

namespace engine {
namespace {

// Windows-1251 is the code page of the paths whatever the user's system
// runs in, so the conversion names it instead of going through the ANSI calls.
constexpr UINT PathCodePage = 1251;

// The longest name the wide calls take, with the \\?\ prefix.
constexpr std::size_t LongestName = 32767;

// Owns a handle; closes it on every path out of a scope.
class HandleCloser {
 public:
  explicit HandleCloser(HANDLE handle) : handle_(handle) {}
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;
  ~HandleCloser() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  HANDLE Get() const { return handle_; }
  HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE handle_;
};

std::wstring Widen(const std::string& path) {
  const int size = static_cast<int>(path.size());
  const int length = ::MultiByteToWideChar(PathCodePage, 0, path.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  if (length > 0) ::MultiByteToWideChar(PathCodePage, 0, path.data(), size, wide.data(), length);
  return wide;
}

bool StartsWith(const std::wstring& text, std::wstring_view prefix) {
  return std::wstring_view(text).substr(0, prefix.size()) == prefix;
}

// True for CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9, CONIN$ and CONOUT$,
// which Win32 takes for devices in any folder, also with an extension or
// trailing spaces ("nul.txt", "COM1 ").
bool IsReservedDeviceName(std::wstring_view component) {
  std::wstring base(component.substr(0, component.find(L'.')));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" ||
      base == L"CONOUT$")
    return true;
  return base.size() == 4 && (StartsWith(base, L"COM") || StartsWith(base, L"LPT")) && base[3] >= L'1' &&
         base[3] <= L'9';
}

// The full name that the system is given for a path, with the \\?\ prefix
// that lifts the 260-character limit, or an empty name when the path names no
// file of ours: a device (CON, NUL, \\.\pipe\...), a stream of a file
// (a.txt:stream), or no name at all.
//
// GetFullPathNameW first normalises it as Win32 does everywhere ("/" becomes
// "\", "." and ".." are resolved, trailing dots and spaces dropped), so that
// the prefix, which turns normalising off, changes nothing of what the name
// means, and a check and the open that follows it agree.
std::wstring SystemPath(const std::string& path) {
  if (path.empty() || path.size() > LongestName || path.find('\0') != std::string::npos) return {};
  const std::wstring wide = Widen(path);
  std::wstring full;
  if (StartsWith(wide, L"\\\\?\\")) {
    // Already verbatim: only a drive or a share behind the prefix.
    full = wide.substr(4);
    if (StartsWith(full, L"UNC\\")) full = L"\\" + full.substr(3);
  } else {
    full.resize(LongestName + 1);
    const DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length > LongestName) return {};
    full.resize(length);
  }

  const wchar_t drive = static_cast<wchar_t>(full.empty() ? 0 : full[0] | 0x20);  // lower case
  const bool onDrive = full.size() >= 3 && drive >= L'a' && drive <= L'z' && full[1] == L':' &&
                       full[2] == L'\\';
  const bool onShare = StartsWith(full, L"\\\\") && !StartsWith(full, L"\\\\.\\") && !StartsWith(full, L"\\\\?\\");
  if (!onDrive && !onShare) return {};
  if (full.find(L':', onDrive ? 2 : 0) != std::wstring::npos) return {};
  const std::size_t lastSlash = full.find_last_of(L'\\');
  if (IsReservedDeviceName(std::wstring_view(full).substr(lastSlash + 1))) return {};
  return onDrive ? L"\\\\?\\" + full : L"\\\\?\\UNC" + full.substr(1);
}

// True when an open handle is a file on a disk, not a folder, console, pipe
// or other device.
bool IsRegularHandle(HANDLE handle, std::uint64_t* size) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return false;
  if (size != nullptr) *size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return true;
}

// Opens a regular file for reading, letting others read, write and delete it
// meanwhile, as a viewer would; INVALID_HANDLE_VALUE for anything else.
HANDLE OpenRegularForReading(const std::string& path, std::uint64_t& size) {
  const std::wstring name = SystemPath(path);
  if (name.empty()) return INVALID_HANDLE_VALUE;
  HandleCloser file(::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE || !IsRegularHandle(file.Get(), &size)) return INVALID_HANDLE_VALUE;
  return file.Release();
}

// ReadFile of at most 1 GiB at a time, the most one call is sure to take;
// at `offset` when one is given, else at the current position.
bool ReadChunk(HANDLE file, char* buffer, std::size_t capacity, const std::uint64_t* offset, DWORD& count) {
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, std::size_t{1} << 30));
  OVERLAPPED at{};
  if (offset != nullptr) {
    at.Offset = static_cast<DWORD>(*offset);
    at.OffsetHigh = static_cast<DWORD>(*offset >> 32);
  }
  count = 0;
  if (::ReadFile(file, buffer, wanted, &count, offset != nullptr ? &at : nullptr)) return true;
  return ::GetLastError() == ERROR_HANDLE_EOF;
}

HANDLE ToHandle(int fd) { return LongToHandle(fd); }

// Six random letters, enough that two runs never pick the same name twice.
std::wstring RandomLetters() {
  static std::mt19937_64 random(std::random_device{}() ^ ::GetCurrentProcessId());
  std::wstring letters(6, L'a');
  for (wchar_t& letter : letters) letter = static_cast<wchar_t>(L'a' + random() % 26);
  return letters;
}

// Makes a hidden temporary file beside the output, "." + its name + "." + six
// random letters + ".tmp"; INVALID_HANDLE_VALUE when the folder takes no new
// file. Windows has no file without a name to write first.
HANDLE CreateTemporaryBeside(const std::wstring& target, std::wstring& temporary) {
  const std::size_t slash = target.find_last_of(L'\\');
  const std::wstring prefix = target.substr(0, slash + 1) + L"." + target.substr(slash + 1) + L".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = prefix + RandomLetters() + L".tmp";
    const HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::size_t{1} << 30));
    DWORD count = 0;
    if (!::WriteFile(file, bytes.data(), wanted, &count, nullptr) || count == 0) return false;
    bytes.remove_prefix(count);
  }
  return true;
}

}  // namespace

bool IsRegularFile(const std::string& path) {
  const std::wstring name = SystemPath(path);
  if (name.empty()) return false;
  // Attribute access alone: a file that another program holds open without
  // sharing is present all the same.
  HandleCloser file(::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.Get() != INVALID_HANDLE_VALUE && IsRegularHandle(file.Get(), nullptr);
}

std::optional<InputFile> InputFile::Open(const std::string& path) {
  std::uint64_t size = 0;
  const HANDLE file = OpenRegularForReading(path, size);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  return InputFile(HandleToLong(file), size);
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, HandleToLong(INVALID_HANDLE_VALUE))), size_(other.size_) {}

InputFile::~InputFile() {
  if (ToHandle(fd_) != INVALID_HANDLE_VALUE) ::CloseHandle(ToHandle(fd_));
}

std::size_t InputFile::ReadSomeAt(char* buffer, std::size_t capacity, std::uint64_t offset) {
  DWORD count = 0;
  if (!ReadChunk(ToHandle(fd_), buffer, capacity, &offset, count))
    throw EInOutError("I/O error: Windows error " + std::to_string(::GetLastError()));
  return count;
}

std::string ReadWholeFile(const std::string& path) {
  std::uint64_t size = 0;
  HandleCloser file(OpenRegularForReading(path, size));
  if (file.Get() == INVALID_HANDLE_VALUE) throw EFOpenError("Cannot open file " + path);

  // The size is only a hint, as on every host: what counts is what the reads
  // return up to the end of the file. Two bytes past it let the read that
  // finds the end do so, and a line list add its final CR LF in place.
  std::string bytes(static_cast<std::size_t>(size) + 2, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() + 64 * 1024);
    DWORD count = 0;
    if (!ReadChunk(file.Get(), bytes.data() + filled, bytes.size() - filled, nullptr, count))
      throw EReadError("Stream read error");
    if (count == 0) break;
    filled += count;
  }
  bytes.resize(filled);
  return bytes;
}

void WriteNewFile(const std::string& path, std::string_view bytes) {
  const std::wstring target = SystemPath(path);
  if (target.empty()) throw EFCreateError("Cannot create file " + path);

  // The bytes go to a file of their own beside the output, reach the disk,
  // and only then get the output's name, by a move that refuses to replace
  // anything: a reader never sees half a file under the name, and a failure
  // leaves nothing behind.
  std::wstring temporary;
  HandleCloser file(CreateTemporaryBeside(target, temporary));
  if (file.Get() == INVALID_HANDLE_VALUE) throw EFCreateError("Cannot create file " + path);
  const bool written = WriteAll(file.Get(), bytes) && ::FlushFileBuffers(file.Get());
  const bool closed = ::CloseHandle(file.Release()) != 0;
  if (!written || !closed) {
    ::DeleteFileW(temporary.c_str());
    throw EWriteError("Stream write error");
  }
  if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    ::DeleteFileW(temporary.c_str());
    // Whatever holds the name now, but a folder, took it after the caller
    // looked; a folder refuses the move with "access denied".
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      throw EFileExistsError("Cannot create file " + path);
    throw EFCreateError("Cannot create file " + path);
  }
}

}  // namespace engine
