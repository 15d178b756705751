#include "engine/host_files.h"

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "engine/code_pages.h"
#include "engine/errors.h"
#include "engine/failure_causes.h"
#include "tests/support/temp_folder.h"

namespace {

using engine::EFCreateError;
using engine::EFileExistsError;
using engine::EFOpenError;
using engine::InputFile;
using engine::IsRegularFile;
using engine::NewFile;
using engine::ReadWholeFile;
using engine::WriteNewFile;
using testing::StrEq;
using testing::ThrowsMessage;
using testing_support::ListFolder;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::Utf8Path;
using namespace std::string_literals;

// Bytes that a text-mode reader would change or stop at: CR LF, Ctrl-Z, NUL.
const std::string AwkwardBytes = "a\r\nb\x1A" "c\0d\xFF\xE0\r"s;

TEST(HostFiles, ReadsEveryByteAsItIs) {
  TempFolder folder;
  const std::string path = folder.Write("awkward.txt", AwkwardBytes);
  EXPECT_EQ(ReadWholeFile(path), AwkwardBytes);

  auto file = InputFile::Open(path);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->Size(), AwkwardBytes.size());
  struct {
    std::uint64_t offset;
    std::string expected;
  } const cases[] = {{0, AwkwardBytes}, {4, AwkwardBytes.substr(4)}, {10, "\r"}, {11, ""}, {1'000'000, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    std::string buffer(64, '-');
    buffer.resize(file->ReadSomeAt(buffer.data(), buffer.size(), c.offset));
    EXPECT_EQ(buffer, c.expected);
  }
}

// What the file layer takes for a regular file, and what not: the same cases
// for every host, with those that exist on one host only marked.
struct Name {
  const char* label;
  std::string path;
  bool isFile;
  // A name under which a new file may be made.
  bool isFree = false;
  // Why it is no file to read, as the user is told.
  std::string why = "";
};

const std::string NoFile = "Файла с таким именем в папке нет.";
const std::string Folder = "Это имя папки, а не файла.";
const std::string NotAFile = "Это не обычный файл, а устройство, канал или сокет.";

// The cause the user is told of a failure, in UTF-8.
std::string Why(const engine::Exception& failure) { return engine::TargetToUtf8(engine::CauseText(failure.Cause())); }

std::vector<Name> NamesToTry(const TempFolder& folder) {
  const std::string file = folder.Write("file.txt", "contents");
  std::filesystem::create_directory(folder.Path() / "folder");
  std::vector<Name> names = {
      {"regular file", file, true},
      {"folder", folder.File("folder"), false, false, Folder},
      {"missing", folder.File("missing.txt"), false, true, NoFile},
#ifdef _WIN32
      {"empty path", "", false, false, "Такое имя файла недопустимо."},
#else
      {"empty path", "", false, false, NoFile},
#endif
  };
#ifdef _WIN32
  // Devices answer to these names in every folder, with any extension; a
  // colon past the drive names a stream of a file; trailing dots and spaces
  // are dropped, as everywhere in Win32, so the check and the open agree.
  std::string forward = file;
  for (char& c : forward)
    if (c == '\\') c = '/';
  names.insert(names.end(), {
                                {"NUL", "NUL", false, false, NotAFile},
                                {"CON", "CON", false, false, NotAFile},
                                {"COM1", "COM1", false, false, NotAFile},
                                {"nul in a folder, with extension", folder.File("nul.txt"), false, false, NotAFile},
                                {"CONOUT$", "CONOUT$", false, false, NotAFile},
                                {"device namespace", "\\\\.\\NUL", false, false, NotAFile},
                                {"pipe namespace", "\\\\.\\pipe\\ulvar-test", false, false, NotAFile},
                                {"stream of a file", file + ":stream", false, false, "Такое имя файла недопустимо."},
                                {"trailing dot", file + ".", true},
                                {"trailing spaces", file + "  ", true},
                                {"forward slashes", forward, true},
                                {"verbatim prefix", "\\\\?\\" + file, true},
                            });
#else
  // FIFOs and /dev are Linux's.
  EXPECT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
  names.insert(names.end(), {
                                {"FIFO", folder.File("fifo"), false, false, NotAFile},
                                {"/dev/zero", "/dev/zero", false, false, NotAFile},
                                {"trailing dot is another name", file + ".", false, true, NoFile},
                            });
#endif
  return names;
}

TEST(HostFiles, OnlyRegularFilesCanBeRead) {
  TempFolder folder;
  for (const auto& name : NamesToTry(folder)) {
    SCOPED_TRACE(name.label);
    EXPECT_EQ(IsRegularFile(name.path), name.isFile);
    EXPECT_EQ(engine::TargetToUtf8(engine::CauseText(engine::WhyNoFileAt(name.path))), name.why);
    engine::FailureCause whyNot;
    EXPECT_EQ(InputFile::Open(name.path, &whyNot).has_value(), name.isFile);
    EXPECT_EQ(engine::TargetToUtf8(engine::CauseText(whyNot)), name.why);
    if (name.isFile) {
      EXPECT_EQ(ReadWholeFile(name.path), "contents");
    } else {
      try {
        ReadWholeFile(name.path);
        ADD_FAILURE() << "read";
      } catch (const EFOpenError& failure) {
        EXPECT_EQ(failure.Message(), "Cannot open file " + name.path);
        EXPECT_EQ(Why(failure), name.why);
      }
    }
  }
}

TEST(HostFiles, WriteNewFileTakesOnlyFreeNamesAndLeavesNothingBehind) {
  TempFolder folder;
  const std::vector<Name> names = NamesToTry(folder);
  const std::string before = ListFolder(folder.Path());
  for (const auto& name : names) {
    if (name.isFree || name.path == "/dev/zero") continue;  // tests never write under /dev
    SCOPED_TRACE(name.label);
    EXPECT_THAT([&] { WriteNewFile(name.path, "new"); },
                ThrowsMessage<EFCreateError>(StrEq("Cannot create file " + name.path)));
  }
  EXPECT_EQ(ReadBytes(folder.File("file.txt")), "contents");
  EXPECT_EQ(ListFolder(folder.Path()), before);

  WriteNewFile(folder.File("missing.txt"), AwkwardBytes);
  EXPECT_EQ(ReadBytes(folder.File("missing.txt")), AwkwardBytes);
  EXPECT_EQ(ListFolder(folder.Path()), before + " missing.txt");
}

// The batch mode's use: many new files written, flushed from several
// threads, then published in order, and the folder flushed once.
TEST(HostFiles, ManyNewFilesAtOnce) {
  TempFolder folder;
  std::vector<NewFile> files;
  for (int k = 0; k < 64; ++k) {
    files.push_back(NewFile::Create(folder.File("out" + std::to_string(100 + k) + ".txt")));
    files.back().Write("text " + std::to_string(k));
  }
  std::vector<std::thread> flushers;
  for (int part = 0; part < 4; ++part) {
    flushers.emplace_back([&files, part] {
      for (std::size_t k = static_cast<std::size_t>(part); k < files.size(); k += 4) files[k].Flush();
    });
  }
  for (std::thread& flusher : flushers) flusher.join();
  // Where the drafts lie is the host's affair; the names are not taken yet.
  for (int k = 0; k < 64; ++k) EXPECT_FALSE(IsRegularFile(folder.File("out" + std::to_string(100 + k) + ".txt")));
  for (NewFile& file : files) file.Publish();
  engine::FlushFolderOf(folder.File("out100.txt"));
  files.clear();
  std::string expected;
  for (int k = 0; k < 64; ++k) {
    expected += (k ? " out" : "out") + std::to_string(100 + k) + ".txt";
    EXPECT_EQ(ReadBytes(folder.File("out" + std::to_string(100 + k) + ".txt")), "text " + std::to_string(k));
  }
  EXPECT_EQ(ListFolder(folder.Path()), expected);
}

TEST(HostFiles, NewFileNotPublishedLeavesNothing) {
  TempFolder folder;
  {
    NewFile file = NewFile::Create(folder.File("out.txt"));
    file.Write("draft");
    NewFile moved = std::move(file);
    moved.Flush();
  }
  EXPECT_EQ(ListFolder(folder.Path()), "");
}

TEST(HostFiles, WriteNewFileTellsATakenNameFromAFolder) {
  TempFolder folder;
  const std::string file = folder.Write("file.txt", "contents");
  const std::string subfolder = folder.File("folder");
  std::filesystem::create_directory(Utf8Path(subfolder));
  EXPECT_THAT([&] { WriteNewFile(file, "new"); }, ThrowsMessage<EFileExistsError>(StrEq("Cannot create file " + file)));
  try {
    WriteNewFile(subfolder, "new");
    ADD_FAILURE() << "a folder's name was taken";
  } catch (const EFileExistsError&) {
    ADD_FAILURE() << "a folder is no file that appeared meanwhile";
  } catch (const EFCreateError& failure) {
    EXPECT_EQ(failure.Message(), "Cannot create file " + subfolder);
    EXPECT_EQ(Why(failure), Folder);
  }
  EXPECT_EQ(ListFolder(folder.Path()), "file.txt folder");
}

TEST(HostFiles, WriteNewFileRefusesAFolderThatIsNotThere) {
  TempFolder folder;
  const std::string path = folder.File("no-such-folder/out.txt");
  try {
    WriteNewFile(path, "x");
    ADD_FAILURE() << "written";
  } catch (const EFCreateError& failure) {
    EXPECT_EQ(failure.Message(), "Cannot create file " + path);
    EXPECT_EQ(Why(failure), "Папки, указанной в пути, нет.");
  }
  EXPECT_EQ(ListFolder(folder.Path()), "");
}

// Makes a folder under a name of any length: the standard library for
// Windows stops at 260 characters.
void MakeFolder(const std::string& path) {
#ifdef _WIN32
  const std::wstring wide = L"\\\\?\\" + Utf8Path(path).wstring();
  ASSERT_TRUE(::CreateDirectoryW(wide.c_str(), nullptr)) << path;
#else
  ASSERT_TRUE(std::filesystem::create_directory(path)) << path;
#endif
}

TEST(HostFiles, PathsLongerThan260Characters) {
  TempFolder folder;
  std::string path = folder.File("");
  while (path.size() < 300) {
    path += std::string(50, 'd');
    MakeFolder(path);
    path += static_cast<char>(std::filesystem::path::preferred_separator);
  }
  const std::string file = path + "book.txt";
  WriteNewFile(file, AwkwardBytes);
  EXPECT_TRUE(IsRegularFile(file));
  EXPECT_EQ(ReadWholeFile(file), AwkwardBytes);
  EXPECT_THROW(WriteNewFile(file, "again"), EFCreateError);
  EXPECT_EQ(ReadWholeFile(file), AwkwardBytes);
}

// Every name the folder takes can be written: the name of what is written
// before publication does not grow with the file's own.
TEST(HostFiles, WriteNewFileTakesTheLongestNames) {
  TempFolder folder;
  std::string expected;
  for (const std::size_t length : {std::size_t{250}, std::size_t{255}}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'n') + ".txt";
    WriteNewFile(folder.File(name), "long");
    EXPECT_EQ(ReadBytes(folder.File(name)), "long");
    expected += (expected.empty() ? "" : " ") + name;
  }
  EXPECT_EQ(ListFolder(folder.Path()), expected);
}

// A path as the host takes it: Windows drops the spaces and dots that end
// the last name, everywhere but behind the verbatim prefix; other hosts
// take every path as it is.
TEST(HostFiles, HostNameOfIsTheNameTheHostOpens) {
  struct {
    const char* typed;
    const char* onWindows;
  } const cases[] = {
      {"book.txt", "book.txt"},
      {"book.txt ", "book.txt"},
      {"book.txt.", "book.txt"},
      {"C:\\texts\\book.txt . .", "C:\\texts\\book.txt"},
      {"C:/texts/win1251.txt  ", "C:/texts/win1251.txt"},
      {"C:book.txt.", "C:book.txt"},
      {"texts. \\book.txt", "texts. \\book.txt"},  // only the last name
      {"\\\\?\\C:\\book.txt ", "\\\\?\\C:\\book.txt "},
      {"texts\\..", "texts\\.."},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
#ifdef _WIN32
    EXPECT_EQ(engine::HostNameOf(c.typed), c.onWindows);
#else
    EXPECT_EQ(engine::HostNameOf(c.typed), c.typed);
#endif
  }
}

#ifdef _WIN32
// The same folder through the administrative share \\localhost\C$, as a
// file on another machine is named.
TEST(HostFiles, SharePaths) {
  TempFolder folder;
  const std::string local = folder.File("");
  const std::string share = "\\\\localhost\\" + local.substr(0, 1) + "$" + local.substr(2);
  if (::GetFileAttributesA(share.c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "no administrative share on this machine";
  WriteNewFile(share + "book.txt", "over the share");
  EXPECT_EQ(ReadBytes(local + "book.txt"), "over the share");
  EXPECT_TRUE(IsRegularFile(share + "book.txt"));
  EXPECT_EQ(ReadWholeFile("\\\\?\\UNC" + share.substr(1) + "book.txt"), "over the share");
  EXPECT_THROW(WriteNewFile(share + "book.txt", "again"), EFCreateError);
  EXPECT_EQ(ListFolder(folder.Path()), "book.txt");
}

// Another program holds the file open without sharing it: the file is there
// but cannot be read, as with a file without read permission on Linux.
TEST(HostFiles, FileHeldWithoutSharingIsPresentButCannotBeOpened) {
  TempFolder folder;
  const std::string path = folder.Write("held.txt", "contents");
  const HANDLE held = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(IsRegularFile(path));
  engine::FailureCause whyNot;
  EXPECT_FALSE(InputFile::Open(path, &whyNot).has_value());
  EXPECT_EQ(engine::TargetToUtf8(engine::CauseText(whyNot)), "Файл занят другой программой.");
  ::CloseHandle(held);
  EXPECT_TRUE(InputFile::Open(path).has_value());
}
#endif

}  // namespace
