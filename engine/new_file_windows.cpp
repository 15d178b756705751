// How a new file is made and given its name on Windows so that the name
// holds nothing or the whole text, however the process ends: the bytes go to
// a draft with a short name of its own beside the path, marked for deletion
// while it is written so that the system removes it whatever ends the
// process, and the draft is unmarked and renamed through its handle to a
// name that must be free. Where a disk refuses a step, the next one is tried
// (host_files_windows.h), and the refusal is remembered for its folder
// (disk_ways_windows.cpp).
#include "engine/host_files.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <windows.h>

#include "engine/disk_ways_windows.h"
#include "engine/errors.h"
#include "engine/handles_windows.h"
#include "engine/host_files_windows.h"
#include "engine/host_names_windows.h"

namespace engine {
namespace {

using host_files_internal::ReadChunk;
using host_files_internal::Refusals;
using host_files_internal::RefusalsOf;
using host_files_internal::RememberRefusal;
using host_files_internal::SystemPath;
using Kind = FailureCause::Kind;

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

// Drafts are marked for deletion while they are written: the system removes
// them however the process ends.
void RemoveListedFiles() noexcept {}

namespace host_files_internal {

void SetStepHookForTests(StepHook hook) { stepHook.store(hook); }

}  // namespace host_files_internal
}  // namespace engine
