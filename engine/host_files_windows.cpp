#include "engine/host_files.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "engine/errors.h"
#include "engine/host_files_windows.h"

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

using Kind = FailureCause::Kind;

// The full name that the system is given for a path, with the \\?\ prefix
// that lifts the 260-character limit, or an empty name, with why in `whyNone`
// where one is given, when the path names no file of ours: a device (CON,
// NUL, \\.\pipe\...), a stream of a file (a.txt:stream), a name too long, or
// no name at all.
//
// GetFullPathNameW first normalises it as Win32 does everywhere ("/" becomes
// "\", "." and ".." are resolved, trailing dots and spaces dropped), so that
// the prefix, which turns normalising off, changes nothing of what the name
// means, and a check and the open that follows it agree.
std::wstring SystemPath(const std::string& path, FailureCause* whyNone = nullptr) {
  const auto none = [whyNone](FailureCause cause) {
    if (whyNone != nullptr) *whyNone = cause;
    return std::wstring();
  };
  if (path.size() > LongestName) return none(FailureCause::System(ERROR_FILENAME_EXCED_RANGE));
  if (path.empty() || path.find('\0') != std::string::npos) return none(FailureCause::System(ERROR_INVALID_NAME));
  const std::wstring wide = Widen(path);
  std::wstring full;
  if (StartsWith(wide, L"\\\\?\\")) {
    // Already verbatim: only a drive or a share behind the prefix.
    full = wide.substr(4);
    if (StartsWith(full, L"UNC\\")) full = L"\\" + full.substr(3);
  } else {
    full.resize(LongestName + 1);
    const DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return none(FailureCause::System(::GetLastError()));
    if (length > LongestName) return none(FailureCause::System(ERROR_FILENAME_EXCED_RANGE));
    full.resize(length);
  }

  const wchar_t drive = static_cast<wchar_t>(full.empty() ? 0 : full[0] | 0x20);  // lower case
  const bool onDrive = full.size() >= 3 && drive >= L'a' && drive <= L'z' && full[1] == L':' &&
                       full[2] == L'\\';
  const bool onShare = StartsWith(full, L"\\\\") && !StartsWith(full, L"\\\\.\\") && !StartsWith(full, L"\\\\?\\");
  // The device namespace (\\.\...) and the names of devices.
  if (!onDrive && !onShare) return none(FailureCause::Found(Kind::NotAFile));
  if (full.find(L':', onDrive ? 2 : 0) != std::wstring::npos) return none(FailureCause::System(ERROR_INVALID_NAME));
  const std::size_t lastSlash = full.find_last_of(L'\\');
  if (IsReservedDeviceName(std::wstring_view(full).substr(lastSlash + 1)))
    return none(FailureCause::Found(Kind::NotAFile));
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

// The cause of an open of `name` that failed with `error`: a folder refuses
// to be opened as a file with ERROR_ACCESS_DENIED, which would blame the
// user's rights.
FailureCause CauseOfOpenFailure(const std::wstring& name, DWORD error) {
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return FailureCause::Found(Kind::Folder);
  return FailureCause::System(error);
}

// What an open handle that is no regular file holds.
FailureCause CauseOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return FailureCause::Found(Kind::Folder);
  return FailureCause::Found(Kind::NotAFile);
}

// Opens a regular file for reading, letting others read, write and delete it
// meanwhile, as a viewer would; INVALID_HANDLE_VALUE for anything else, with
// why in `whyNot`.
HANDLE OpenRegularForReading(const std::string& path, std::uint64_t& size, FailureCause& whyNot) {
  const std::wstring name = SystemPath(path, &whyNot);
  if (name.empty()) return INVALID_HANDLE_VALUE;
  HandleCloser file(::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) {
    whyNot = CauseOfOpenFailure(name, ::GetLastError());
    return INVALID_HANDLE_VALUE;
  }
  if (!IsRegularHandle(file.Get(), &size)) {
    whyNot = CauseOfHandle(file.Get());
    return INVALID_HANDLE_VALUE;
  }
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

// WriteFile until every byte is written; false, with the last error set,
// when the system refuses one.
bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::size_t{1} << 30));
    DWORD count = 0;
    if (!::WriteFile(file, bytes.data(), wanted, &count, nullptr)) return false;
    if (count == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    bytes.remove_prefix(count);
  }
  return true;
}

using host_files_internal::Step;

std::atomic<host_files_internal::StepHook> stepHook{nullptr};

// False, with the test's error as the last error, when a test refuses the
// step.
bool StepAllowed(Step step) {
  const host_files_internal::StepHook hook = stepHook.load();
  if (hook == nullptr) return true;
  const DWORD error = hook(step);
  if (error == 0) return true;
  ::SetLastError(error);
  return false;
}

// What a folder's disk refused so far in this process, so that every later
// file there goes straight to the way that works.
struct Refusals {
  bool draft = false;
  bool mark = false;
  bool renameByHandle = false;
  bool move = false;
};

std::mutex refusalsLock;
std::map<std::wstring, Refusals> refusals;

Refusals RefusalsOf(const std::wstring& folder) {
  const std::lock_guard<std::mutex> lock(refusalsLock);
  const auto found = refusals.find(folder);
  return found == refusals.end() ? Refusals{} : found->second;
}

// Remembers a refusal when the error says that the disk does not offer the
// step at all, rather than that this one file failed. A rename denied says
// no such thing: another program (a virus scanner, an indexer) may hold the
// file for a moment, and the next file is renamed again.
void RememberRefusal(const std::wstring& folder, bool Refusals::*step, DWORD error) {
  if (error != ERROR_ACCESS_DENIED && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_PARAMETER &&
      error != ERROR_INVALID_FUNCTION && error != ERROR_CALL_NOT_IMPLEMENTED)
    return;
  const bool renaming = step == &Refusals::renameByHandle || step == &Refusals::move;
  if (renaming && error == ERROR_ACCESS_DENIED) return;
  const std::lock_guard<std::mutex> lock(refusalsLock);
  refusals[folder].*step = true;
}

bool SetDeletion(HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted;
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Renames the open file to `target` (\\?\...), failing when the name is
// taken.
bool RenameByHandle(HANDLE file, const std::wstring& target) {
  // The call takes the native name: \??\ in place of \\?\.
  const std::wstring native = L"\\??\\" + target.substr(4);
  const std::size_t nameBytes = native.size() * sizeof(wchar_t);
  std::vector<char> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t), '\0');
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::copy(native.begin(), native.end(), rename->FileName);
  return ::SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != 0;
}

// True when something but a folder has the name: a file, or a link even to
// nothing.
bool NameIsTaken(const std::wstring& target) {
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Throws for a new file that could not be made or named, where the system
// refused with `error`: EFileExistsError when the name is taken by now.
[[noreturn]] void ThrowCreateFailure(const std::string& path, const std::wstring& target, DWORD error) {
  if (NameIsTaken(target))
    throw EFileExistsError("Cannot create file " + path, FailureCause::System(ERROR_FILE_EXISTS));
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    throw EFCreateError("Cannot create file " + path, FailureCause::Found(Kind::Folder));
  throw EFCreateError("Cannot create file " + path, FailureCause::System(error));
}

// Throws for bytes that could not be written or flushed, the last error
// saying why.
[[noreturn]] void ThrowWriteError() {
  const DWORD error = ::GetLastError();
  throw EWriteError("Stream write error", FailureCause::System(error));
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

FailureCause WhyNoFileAt(const std::string& path) {
  FailureCause cause;
  const std::wstring name = SystemPath(path, &cause);
  if (name.empty()) return cause;
  HandleCloser file(::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) return CauseOfOpenFailure(name, ::GetLastError());
  return IsRegularHandle(file.Get(), nullptr) ? FailureCause{} : CauseOfHandle(file.Get());
}

std::optional<InputFile> InputFile::Open(const std::string& path, FailureCause* whyNot) {
  std::uint64_t size = 0;
  FailureCause cause;
  const HANDLE file = OpenRegularForReading(path, size, cause);
  if (file == INVALID_HANDLE_VALUE) {
    if (whyNot != nullptr) *whyNot = cause;
    return std::nullopt;
  }
  return InputFile(HandleToLong(file), size);
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, HandleToLong(INVALID_HANDLE_VALUE))), size_(other.size_) {}

InputFile::~InputFile() {
  if (ToHandle(fd_) != INVALID_HANDLE_VALUE) ::CloseHandle(ToHandle(fd_));
}

std::size_t InputFile::ReadSomeAt(char* buffer, std::size_t capacity, std::uint64_t offset) {
  DWORD count = 0;
  if (!ReadChunk(ToHandle(fd_), buffer, capacity, &offset, count)) {
    const DWORD error = ::GetLastError();
    throw EInOutError("I/O error: Windows error " + std::to_string(error), FailureCause::System(error));
  }
  return count;
}

std::string ReadWholeFile(const std::string& path) {
  std::uint64_t size = 0;
  FailureCause whyNot;
  HandleCloser file(OpenRegularForReading(path, size, whyNot));
  if (file.Get() == INVALID_HANDLE_VALUE) throw EFOpenError("Cannot open file " + path, whyNot);

  // The size is only a hint, as on every host: what counts is what the reads
  // return up to the end of the file. Two bytes past it let the read that
  // finds the end do so, and a line list add its final CR LF in place.
  std::string bytes(static_cast<std::size_t>(size) + 2, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() + 64 * 1024);
    DWORD count = 0;
    if (!ReadChunk(file.Get(), bytes.data() + filled, bytes.size() - filled, nullptr, count)) {
      const DWORD error = ::GetLastError();
      throw EReadError("Stream read error", FailureCause::System(error));
    }
    if (count == 0) break;
    filled += count;
  }
  bytes.resize(filled);
  return bytes;
}

// A draft, or, where the folder takes none, the file under its own name.
struct NewFile::State {
  std::string path;     // as passed, for the messages
  std::wstring target;  // the system's name of the path
  std::wstring folder;  // the system's name of its folder
  std::wstring draft;   // empty when the file is written under its own name
  HANDLE file = INVALID_HANDLE_VALUE;
  bool markedForDeletion = false;
  bool published = false;

  State(const std::string& path, std::wstring target)
      : path(path), target(std::move(target)), folder(this->target.substr(0, this->target.find_last_of(L'\\'))) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { Discard(); }

  // Removes the file unless it was published. Marked for deletion, it goes
  // as the handle closes; else it is marked now, or deleted by its name.
  void Discard() {
    if (file == INVALID_HANDLE_VALUE) return;
    const bool marked = published || markedForDeletion || SetDeletion(file, true);
    ::CloseHandle(std::exchange(file, INVALID_HANDLE_VALUE));
    if (!marked) ::DeleteFileW((draft.empty() ? target : draft).c_str());
  }

  // Marks the file for deletion, where the disk lets it, so that it goes
  // however the process ends until it is unmarked.
  void MarkForDeletion() {
    if (RefusalsOf(folder).mark) return;
    if (StepAllowed(Step::MarkForDeletion) && SetDeletion(file, true)) {
      markedForDeletion = true;
    } else {
      RememberRefusal(folder, &Refusals::mark, ::GetLastError());
    }
  }

  // Keeps the file once its handle closes; throws when it cannot.
  void Unmark() {
    if (!markedForDeletion) return;
    if (!StepAllowed(Step::Unmark) || !SetDeletion(file, false)) {
      const DWORD error = ::GetLastError();
      throw EFCreateError("Cannot create file " + path, FailureCause::System(error));
    }
    markedForDeletion = false;
  }

  // Opens a draft with a short name of its own, so that every name the
  // folder takes can be published; false when the folder takes none.
  bool OpenDraft() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      draft = folder + L"\\~ulvar-" + RandomLetters() + L".tmp";
      if (!StepAllowed(Step::CreateDraft)) break;
      // Sharing deletion lets MoveFileExW rename it while it is open.
      file = ::CreateFileW(draft.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) return true;
      if (::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    draft.clear();
    return false;
  }

  // Makes the file under its own name, the one way left on a disk that
  // takes no draft or renames none. It is marked for deletion too where
  // the folder lets a file be deleted.
  void CreateInPlace() {
    const auto create = [&](DWORD access) {
      if (!StepAllowed(Step::CreateInPlace)) return INVALID_HANDLE_VALUE;
      return ::CreateFileW(target.c_str(), access, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    file = create(GENERIC_READ | GENERIC_WRITE | DELETE);
    const bool deletable = file != INVALID_HANDLE_VALUE;
    if (!deletable && ::GetLastError() == ERROR_ACCESS_DENIED) file = create(GENERIC_READ | GENERIC_WRITE);
    if (file == INVALID_HANDLE_VALUE) ThrowCreateFailure(path, target, ::GetLastError());
    if (deletable) MarkForDeletion();
  }

  // The last way to publish a draft: its bytes copied to the file made
  // under the name, which is then published in its place. The draft,
  // unmarked for a rename that failed, is marked again first, so that
  // however the process ends during the copy, it goes.
  void CopyInPlace() {
    if (!markedForDeletion) MarkForDeletion();
    State place(path, target);
    place.CreateInPlace();
    std::vector<char> buffer(1 << 20);
    for (std::uint64_t offset = 0;;) {
      DWORD count = 0;
      if (!ReadChunk(file, buffer.data(), buffer.size(), &offset, count)) ThrowWriteError();
      if (count == 0) break;
      if (!WriteAll(place.file, std::string_view(buffer.data(), count))) ThrowWriteError();
      offset += count;
    }
    if (!::FlushFileBuffers(place.file)) ThrowWriteError();
    place.Unmark();
    place.published = true;
    Discard();
  }
};

NewFile::NewFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
NewFile::NewFile(NewFile&& other) noexcept = default;
NewFile::~NewFile() = default;

NewFile NewFile::Create(const std::string& path) {
  FailureCause whyNone;
  std::wstring target = SystemPath(path, &whyNone);
  if (target.empty()) throw EFCreateError("Cannot create file " + path, whyNone);
  auto state = std::make_unique<State>(path, std::move(target));
  if (!RefusalsOf(state->folder).draft) {
    if (state->OpenDraft()) {
      state->MarkForDeletion();
      return NewFile(std::move(state));
    }
    RememberRefusal(state->folder, &Refusals::draft, ::GetLastError());
  }
  state->CreateInPlace();
  return NewFile(std::move(state));
}

void NewFile::Write(std::string_view bytes) {
  if (!StepAllowed(Step::Write) || !WriteAll(state_->file, bytes)) ThrowWriteError();
}

void NewFile::Flush() {
  if (!StepAllowed(Step::Flush) || !::FlushFileBuffers(state_->file)) ThrowWriteError();
}

void NewFile::Publish() {
  State& state = *state_;
  if (state.draft.empty()) {
    state.Unmark();
    state.published = true;
    ::CloseHandle(std::exchange(state.file, INVALID_HANDLE_VALUE));
    return;
  }
  // Unmarked just before the rename: a draft marked for deletion would take
  // the published name with it when its handle closes.
  const Refusals refused = RefusalsOf(state.folder);
  if (!refused.renameByHandle) {
    state.Unmark();
    if (StepAllowed(Step::RenameByHandle) && RenameByHandle(state.file, state.target)) {
      state.published = true;
      ::CloseHandle(std::exchange(state.file, INVALID_HANDLE_VALUE));
      return;
    }
    const DWORD error = ::GetLastError();
    if (NameIsTaken(state.target)) ThrowCreateFailure(state.path, state.target, error);
    RememberRefusal(state.folder, &Refusals::renameByHandle, error);
  }
  if (!refused.move) {
    state.Unmark();
    if (StepAllowed(Step::Move) && ::MoveFileExW(state.draft.c_str(), state.target.c_str(), 0)) {
      state.published = true;
      ::CloseHandle(std::exchange(state.file, INVALID_HANDLE_VALUE));
      return;
    }
    const DWORD error = ::GetLastError();
    if (NameIsTaken(state.target)) ThrowCreateFailure(state.path, state.target, error);
    RememberRefusal(state.folder, &Refusals::move, error);
  }
  state.CopyInPlace();
}

// Windows flushes a volume only for an administrator, and then everything on
// it: each file is flushed by itself, concurrently.
std::vector<bool> FlushFileSystemsOf(std::span<NewFile* const> files) { return std::vector<bool>(files.size(), false); }

void FolderFlush::Add(const std::string& path) {
  const std::wstring target = SystemPath(path);
  if (target.empty()) return;
  std::wstring folder = target.substr(0, target.find_last_of(L'\\') + 1);
  if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) folders_.push_back(std::move(folder));
}

void FolderFlush::Flush() const noexcept {
  for (const std::wstring& folder : folders_) {
    HandleCloser handle(::CreateFileW(folder.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle.Get() != INVALID_HANDLE_VALUE) ::FlushFileBuffers(handle.Get());
  }
}

// Drafts are marked for deletion while they are written: the system removes
// them however the process ends.
void RemoveListedFiles() noexcept {}

namespace host_files_internal {

void SetStepHookForTests(StepHook hook) { stepHook.store(hook); }

void ForgetRefusalsForTests() {
  const std::lock_guard<std::mutex> lock(refusalsLock);
  refusals.clear();
}

}  // namespace host_files_internal

std::size_t LastNameStart(const std::string& path) {
  // npos + 1 is 0: a bare name starts the path; "C:name" is a name on the
  // drive's current folder.
  const std::size_t start = path.find_last_of("\\/") + 1;
  return start == 0 && path.size() >= 2 && path[1] == ':' ? 2 : start;
}

std::string HostNameOf(const std::string& path) {
  if (path.rfind("\\\\?\\", 0) == 0) return path;
  const std::size_t nameStart = LastNameStart(path);
  std::size_t end = path.size();
  while (end > nameStart && (path[end - 1] == ' ' || path[end - 1] == '.')) --end;
  // A name of dots and spaces alone ("..") is no file's name to keep.
  return end == nameStart ? path : path.substr(0, end);
}

}  // namespace engine
