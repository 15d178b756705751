// Which files a folder and a list of arguments give a batch, on both hosts:
// ".txt" in any case, folder by folder in name order, hidden entries and
// links to folders passed over, a folder that cannot be read an entry of its
// own, and earlier runs' outputs marked. A case that cannot exist on one host
// says why.
#include "batch/folder_files.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/batch_files.h"
#include "engine/errors.h"
#include "engine/failure_causes.h"
#include "tests/support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#endif

namespace {

using testing_support::TempFolder;
using testing_support::Utf8Name;
using testing_support::Utf8Path;
using Kind = engine::FailureCause::Kind;

#ifdef _WIN32
constexpr const char* Sep = "\\";
#else
constexpr const char* Sep = "/";
#endif

void MakeFolder(const TempFolder& folder, const std::string& name) {
  std::filesystem::create_directories(folder.Path() / Utf8Path(name));
}

// The entries as "<path below the folder>" for a file and "<path> !<kind of
// cause>" for a folder that cannot be read.
std::vector<std::string> Below(const std::string& root, const std::vector<batch::FolderEntry>& entries) {
  std::vector<std::string> below;
  for (const batch::FolderEntry& entry : entries) {
    std::string path = entry.path.rfind(root, 0) == 0 ? entry.path.substr(root.size()) : "(outside) " + entry.path;
    if (!entry.IsFile()) {
      const Kind kind = entry.unreadable.kind == Kind::SystemError
                            ? engine::KindOfSystemError(entry.unreadable.systemError)
                            : entry.unreadable.kind;
      path += " !" + std::to_string(static_cast<int>(kind));
    }
    below.push_back(path);
  }
  return below;
}

std::string P(std::initializer_list<const char*> parts) {
  std::string path;
  for (const char* part : parts) path += std::string(Sep) + part;
  return path;
}

// Marks `name` hidden as the host does: a dot name on Linux is hidden by its
// name already; on Windows the attribute.
void Hide(const TempFolder& folder, const std::string& name) {
#ifdef _WIN32
  ::SetFileAttributesW((folder.Path() / Utf8Path(name)).c_str(), FILE_ATTRIBUTE_HIDDEN);
#else
  static_cast<void>(folder);
  static_cast<void>(name);
#endif
}

#ifndef _WIN32
// FolderFiles run by a user whom permissions stop: root reads every folder
// whatever its mode, so a child process run as root takes the identity of
// nobody first. The entries come back through a pipe, a line each.
std::vector<batch::FolderEntry> FolderFilesAsAUser(const std::string& root) {
  int ends[2];
  if (::pipe(ends) != 0) throw std::runtime_error("no pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                             ::setresuid(65534, 65534, 65534) != 0))
      ::_exit(2);
    std::string lines;
    for (const batch::FolderEntry& entry : batch::FolderFiles(root))
      lines += entry.path + "\t" + std::to_string(static_cast<int>(entry.unreadable.kind)) + "\t" +
               std::to_string(entry.unreadable.systemError) + "\n";
    const ssize_t written = ::write(ends[1], lines.data(), lines.size());
    ::_exit(written == static_cast<ssize_t>(lines.size()) ? 0 : 3);
  }
  ::close(ends[1]);
  std::string lines;
  char buffer[4096];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) lines.append(buffer, static_cast<std::size_t>(got));
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the listing child failed");
  std::vector<batch::FolderEntry> entries;
  std::size_t at = 0;
  while (at < lines.size()) {
    const std::size_t end = lines.find('\n', at);
    const std::string line = lines.substr(at, end - at);
    at = end + 1;
    const std::size_t tab = line.find('\t');
    const std::size_t tab2 = line.find('\t', tab + 1);
    batch::FolderEntry entry{line.substr(0, tab), {}};
    entry.unreadable.kind = static_cast<Kind>(std::stoi(line.substr(tab + 1, tab2 - tab - 1)));
    entry.unreadable.systemError = std::stoll(line.substr(tab2 + 1));
    entries.push_back(entry);
  }
  return entries;
}
#endif

TEST(FolderFiles, GivesTheTextFilesFolderByFolderInNameOrder) {
  const TempFolder folder;
  const std::string root = Utf8Name(folder.Path());
  for (const char* name : {"b.txt", "A.TXT", "c.Txt", "notes.md", "txt", ".txt"}) folder.Write(name, "text");
  // Hidden: a file and a folder with a file in it.
  folder.Write(".hidden.txt", "text");
  MakeFolder(folder, ".secret");
  folder.Write(".secret/x.txt", "text");
  Hide(folder, ".txt");
  Hide(folder, ".hidden.txt");
  Hide(folder, ".secret");
  // Subfolders, one two deep, one with a Russian name, one named like a text.
  MakeFolder(folder, "sub/deeper");
  folder.Write("sub/d.txt", "text");
  folder.Write("sub/deeper/e.txt", "text");
  MakeFolder(folder, "sub2");
  folder.Write("sub2/отчёт.txt", "text");
  folder.Write("sub2/f.txt", "text");
  MakeFolder(folder, "x.txt");
  folder.Write("x.txt/g.txt", "text");
  MakeFolder(folder, "empty");

  std::vector<std::string> expected = {P({"A.TXT"}), P({"b.txt"}), P({"c.Txt"})};
#ifdef _WIN32
  // A link to a folder would need the right to make links, which a user
  // has not by default; Wine's links are the Linux host's. The hidden
  // attribute and the name order are Windows' own.
#else
  // A link to a folder, which would list sub twice, and one to a file,
  // which is the file; a FIFO named as a text, which is none.
  std::filesystem::create_directory_symlink(folder.Path() / "sub", folder.Path() / "link");
  std::filesystem::create_symlink(folder.Path() / "b.txt", folder.Path() / "link.txt");
  ASSERT_EQ(::mkfifo((folder.Path() / "fifo.txt").c_str(), 0644), 0);
  expected.push_back(P({"link.txt"}));
#endif
  for (const std::string& path : {P({"sub", "d.txt"}), P({"sub", "deeper", "e.txt"}), P({"sub2", "f.txt"}),
                                  P({"sub2", "отчёт.txt"}), P({"x.txt", "g.txt"})})
    expected.push_back(path);
  EXPECT_EQ(Below(root, batch::FolderFiles(root)), expected);
  // The folder named with a separator at its end gets none doubled.
  EXPECT_EQ(batch::FolderFiles(root + Sep).front().path, root + P({"A.TXT"}));
}

TEST(FolderFiles, TellsOfAFolderThatCannotBeRead) {
  const TempFolder folder;
  const std::string root = Utf8Name(folder.Path());
  EXPECT_EQ(Below(root, batch::FolderFiles(root + P({"absent"}))),
            std::vector<std::string>{P({"absent"}) + " !" + std::to_string(static_cast<int>(Kind::NoFolder))});
#ifdef _WIN32
  // Under Wine a folder's access rights are the Linux host's, out of the
  // test's reach.
#else
  folder.Write("a.txt", "text");
  MakeFolder(folder, "locked");
  folder.Write("locked/y.txt", "text");
  MakeFolder(folder, "open");
  folder.Write("open/z.txt", "text");
  std::filesystem::permissions(folder.Path(), std::filesystem::perms::all);  // for nobody, when run as root
  std::filesystem::permissions(folder.Path() / "locked", std::filesystem::perms::none);
  const std::string noPermission = " !" + std::to_string(static_cast<int>(Kind::NoPermission));
  EXPECT_EQ(Below(root, FolderFilesAsAUser(root)),
            (std::vector<std::string>{P({"a.txt"}), P({"locked"}) + noPermission, P({"open", "z.txt"})}));
  // The folder given, unreadable itself.
  EXPECT_EQ(Below(root, FolderFilesAsAUser(root + P({"locked"}))),
            std::vector<std::string>{P({"locked"}) + noPermission});
#endif
}

TEST(HasTextExtension, TakesTxtInAnyCase) {
  struct {
    const char* name;
    bool text;
  } const cases[] = {
      {"a.txt", true}, {"a.TXT", true},  {"a.tXt", true},  {".txt", true},     {"txt", false},
      {"a.txt.bak", false}, {"a_txt", false}, {"a.tx", false}, {"", false}, {"a.text", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(batch::HasTextExtension(c.name), c.text);
  }
}

// The marks, as "<file> < <source>" for an earlier run's output.
std::vector<std::string> Marks(const batch::BatchFiles& batch) {
  std::vector<std::string> marks;
  for (std::size_t i = 0; i < batch.files.size(); ++i) {
    const auto& decided = batch.decided[i];
    if (decided && decided->kind == batch::OutcomeKind::EarlierOutput) {
      marks.push_back(batch.files[i] + " <");
    } else {
      marks.push_back(batch.files[i]);
    }
  }
  return marks;
}

TEST(MarkEarlierOutputs, MarksTheOutputsOfOtherFilesOfTheBatch) {
  using Files = std::vector<std::string>;
  struct {
    const char* name;
    Files files;
    Files marks;
  } const cases[] = {
      {"a file and its output", {"a.txt", "a_converted.txt"}, {"a.txt", "a_converted.txt <"}},
      {"the output first", {"a_converted.txt", "a.txt"}, {"a_converted.txt <", "a.txt"}},
      {"an output alone", {"a_converted.txt", "b.txt"}, {"a_converted.txt", "b.txt"}},
      {"a run twice over", {"a.txt", "a_converted.txt", "a_converted_converted.txt"},
       {"a.txt", "a_converted.txt <", "a_converted_converted.txt <"}},
      {"Russian names", {"отчёт.txt", "отчёт_converted.txt"}, {"отчёт.txt", "отчёт_converted.txt <"}},
      {"a name of no extension", {"readme", "re_converted.dme"}, {"readme", "re_converted.dme <"}},
      {"in a folder", {"d/a.txt", "d/a_converted.txt", "e/a_converted.txt"},
       {"d/a.txt", "d/a_converted.txt <", "e/a_converted.txt"}},
#ifdef _WIN32
      {"case apart, as Windows takes names", {"A.TXT", "a_CONVERTED.txt"}, {"A.TXT", "a_CONVERTED.txt <"}},
      {"the dots Windows drops", {"a.txt.", "a_converted.txt"}, {"a.txt.", "a_converted.txt <"}},
#else
      {"case told apart, as Linux takes names", {"A.TXT", "a_CONVERTED.txt"}, {"A.TXT", "a_CONVERTED.txt"}},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    batch::BatchFiles batch{c.files, {}, false};
    batch::MarkEarlierOutputs(batch);
    EXPECT_EQ(Marks(batch), c.marks);
  }
}

TEST(GatherBatchFiles, TakesNamedFilesWhateverTheirExtensionAndFoldersTheirTexts) {
  const TempFolder folder;
  const std::string root = Utf8Name(folder.Path());
  MakeFolder(folder, "docs");
  for (const char* name : {"docs/a.txt", "docs/a_converted.txt", "docs/b.TXT", "docs/notes.md", "c.md"})
    folder.Write(name, "text");
  const batch::BatchFiles batch = batch::GatherBatchFiles({root + P({"c.md"}), root + P({"docs"}), root + P({"no.md"})});
  EXPECT_TRUE(batch.fromFolder);
  EXPECT_TRUE(batch::NamesEachFile(batch));
  ASSERT_EQ(batch.files.size(), batch.decided.size());
  std::vector<std::string> marks;
  for (const std::string& mark : Marks(batch)) marks.push_back(mark.substr(root.size()));
  // The folder's order is the host's, and FolderFiles' test holds it.
  ASSERT_EQ(marks.size(), 5u);
  std::sort(marks.begin() + 1, marks.begin() + 4);
  EXPECT_EQ(marks, (std::vector<std::string>{P({"c.md"}), P({"docs", "a.txt"}), P({"docs", "a_converted.txt"}) + " <",
                                             P({"docs", "b.TXT"}), P({"no.md"})}));
  const batch::BatchFiles one = batch::GatherBatchFiles({root + P({"c.md"})});
  EXPECT_FALSE(one.fromFolder);
  EXPECT_FALSE(batch::NamesEachFile(one));
}

}  // namespace
