// ulvar-convert on many files at once: each file of a batch must end exactly
// as it would alone, whatever group its draft is flushed in, and a batch
// killed at any point must leave every output whole or absent.
//
// Linked with -Wl,--wrap for fsync and syncfs (see tests/cli/CMakeLists.txt),
// so that a flush can be made to fail for one file of a batch, and for open,
// so that the engine can be shown how much waits to be written back.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/run.h"
#include "tests/cli/run_program.h"
#include "tests/cli/sample_texts.h"
#include "tests/support/seeded_numbers.h"
#include "tests/support/temp_folder.h"

extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_fsync(int fd);
int __real_syncfs(int fd);
int __real_sync_file_range(int fd, off64_t offset, off64_t count, unsigned flags);
int __real_linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags);
}

namespace {

// The flush faults a case arms: syncfs() refused, so that each draft is
// flushed by itself, and fsync() refused for a file of one size.
bool refuseSyncfs = false;
off_t refuseFsyncOfSize = -1;

// What reached the disk, in order, while `logging`: "P" for a name given
// (linkat), "D" for a folder flushed; with `loggingFlushes` too, "S" for a
// file system flushed (syncfs), "W" for a file's writeback started
// (sync_file_range) and "F" for a file flushed. File flushes may come from
// several threads, so the log is guarded.
bool logging = false;
bool loggingFlushes = false;
std::string hostCalls;
std::mutex hostCallsLock;

void Log(char call) {
  const std::lock_guard<std::mutex> lock(hostCallsLock);
  if (logging) hostCalls += call;
}

}  // namespace

extern "C" int __wrap_linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  const int result = __real_linkat(fromFolder, from, toFolder, to, flags);
  if (result == 0) Log('P');
  return result;
}

// Where the engine reads what waits to be written back, the file named here
// is read instead, when one is.
std::string meminfoStandIn;

extern "C" int __wrap_open(const char* path, int flags, ...) {
  unsigned mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list rest;
    va_start(rest, flags);
    mode = va_arg(rest, unsigned);
    va_end(rest);
  }
  if (!meminfoStandIn.empty() && std::strcmp(path, "/proc/meminfo") == 0) path = meminfoStandIn.c_str();
  return __real_open(path, flags, mode);
}

extern "C" int __wrap_sync_file_range(int fd, off64_t offset, off64_t count, unsigned flags) {
  if (loggingFlushes) Log('W');
  return __real_sync_file_range(fd, offset, count, flags);
}

extern "C" int __wrap_syncfs(int fd) {
  if (loggingFlushes) Log('S');
  if (refuseSyncfs) {
    errno = EIO;
    return -1;
  }
  return __real_syncfs(fd);
}

extern "C" int __wrap_fsync(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) Log('D');
  if (loggingFlushes && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) Log('F');
  if (refuseFsyncOfSize >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == refuseFsyncOfSize) {
    errno = EIO;
    return -1;
  }
  return __real_fsync(fd);
}

namespace {

using testing_support::Koi8Text;
using testing_support::ListFolder;
using testing_support::ProgramRun;
using testing_support::ProgramSetting;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::SeededNumbers;
using testing_support::TempFolder;
using testing_support::Utf8Text;
using testing_support::Win1251Text;

const std::string Program = ULVAR_CONVERT_PROGRAM;

// A longer Windows-1251 text, whose output alone has its size: the text, its
// last line's break as two spaces, and CR LF.
const std::string LongerText = Win1251Text + "\r\n" + Win1251Text + "\r\n" + Win1251Text;
const off_t LongerOutputSize = static_cast<off_t>(LongerText.size() + 4);

// Runs in `folder`, so that relative names give the same messages in any.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

// Lays out the batch's files: some convert, one is refused, one is missing,
// one's output exists already, one's flush may fail.
void LayOut(const TempFolder& folder) {
  folder.Write("a.txt", Win1251Text);
  folder.Write("b.txt", Koi8Text);
  folder.Write("d.txt", Win1251Text);
  folder.Write("d_converted.txt", "kept");
  folder.Write("e.txt", LongerText);
  folder.Write("f.txt", Utf8Text);
  folder.Write("g.txt", Win1251Text);
}
const std::vector<std::string> BatchNames = {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "g.txt"};

struct Outcome {
  std::string out;
  std::string err;
  int status = 0;
  std::string folder;
};

Outcome RunCli(const TempFolder& folder, const std::vector<std::string>& args, const cli::BatchLimits& limits) {
  const InFolder in(folder.Path());
  std::ostringstream out, err;
  Outcome outcome;
  outcome.status = cli::Run(args, out, err, {}, engine::DraftConversion, limits);
  outcome.out = out.str();
  outcome.err = err.str();
  outcome.folder = ListFolder(folder.Path());
  return outcome;
}

// Every line of `text` with "<name>: " before it, as a batch labels them.
std::string Labelled(const std::string& name, const std::string& text) {
  std::string labelled;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) labelled += name + ": " + line + "\n";
  return labelled;
}

// The counts the batch of LayOut ends with.
const std::string Summary =
    "Конвертировано: 4 файла\n"
    "Не конвертировано из-за формата: 1 файл\n"
    "  Формат KOI-8 не поддерживается — 1 файл\n"
    "Не конвертировано, результат уже существует: 1 файл\n"
    "Не конвертировано из-за ошибки: 1 файл\n"
    "  Файла с таким именем в папке нет — 1 файл\n";
const std::string SummaryWithAFailingFlush =
    "Конвертировано: 3 файла\n"
    "Не конвертировано из-за формата: 1 файл\n"
    "  Формат KOI-8 не поддерживается — 1 файл\n"
    "Не конвертировано, результат уже существует: 1 файл\n"
    "Не конвертировано из-за ошибки: 2 файла\n"
    "  Файла с таким именем в папке нет — 1 файл\n"
    "  Диск отключён, не готов или сообщил об ошибке чтения или записи — 1 файл\n";

TEST(Batch, EachFileEndsAsItWouldAlone) {
  struct {
    const char* name;
    cli::BatchLimits limits;
    bool failingFlush;
  } const cases[] = {
      {"groups of one", {1, 1 << 20}, false},
      {"groups of two", {2, 1 << 20}, false},
      {"groups of three, a flush failing", {3, 1 << 20}, true},
      {"groups ended by their bytes", {64, 30}, true},
      {"one group", {}, false},
      {"one group, a flush failing", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    refuseSyncfs = c.failingFlush;
    refuseFsyncOfSize = c.failingFlush ? LongerOutputSize : -1;

    // Each file alone, in a folder of its own laid out alike.
    Outcome alone;
    for (const std::string& name : BatchNames) {
      const TempFolder folder;
      LayOut(folder);
      const Outcome one = RunCli(folder, {name}, c.limits);
      alone.out += Labelled(name, one.out);
      alone.err += Labelled(name, one.err);
      alone.status = std::max(alone.status, one.status);
    }
    const TempFolder folder;
    LayOut(folder);
    const Outcome batch = RunCli(folder, BatchNames, c.limits);
    refuseSyncfs = false;
    refuseFsyncOfSize = -1;

    EXPECT_EQ(batch.out, alone.out);
    // Each file's lines as alone, then the batch's counts.
    EXPECT_EQ(batch.err, alone.err + (c.failingFlush ? SummaryWithAFailingFlush : Summary));
    EXPECT_EQ(batch.status, 1);
    EXPECT_EQ(batch.folder, c.failingFlush ? "a.txt a_converted.txt b.txt d.txt d_converted.txt e.txt f.txt "
                                             "f_converted.txt g.txt g_converted.txt"
                                           : "a.txt a_converted.txt b.txt d.txt d_converted.txt e.txt "
                                             "e_converted.txt f.txt f_converted.txt g.txt g_converted.txt");
    EXPECT_EQ(ReadBytes((folder.Path() / "d_converted.txt").string()), "kept");
    if (c.failingFlush) {
      // The flush's own failure, with its cause, however the batch flushed.
      EXPECT_NE(batch.err.find("e.txt: Ошибка: Stream write error\n"
                               "e.txt: Диск отключён, не готов или сообщил об ошибке чтения или записи.\n"),
                std::string::npos);
    }
  }
}

// A group's names are made durable by one flush of their folder, after the
// last of them is given: a name given after its folder's flush could be lost
// in a crash after its success was reported.
TEST(Batch, FlushesEachFolderOnceAfterItsGroupIsNamed) {
  const TempFolder folder;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) folder.Write(name, Win1251Text);
  std::filesystem::create_directory(folder.Path() / "sub");
  folder.Write("sub/d.txt", Win1251Text);
  hostCalls.clear();
  logging = true;
  const Outcome batch = RunCli(folder, {"a.txt", "b.txt", "sub/d.txt", "c.txt"}, {});
  logging = false;
  EXPECT_EQ(batch.status, 0) << batch.err;
  // Four names, then the two folders.
  EXPECT_EQ(hostCalls, "PPPPDD");
}

// A flush of the whole file system writes back every other program's data
// on it too: a batch beside a copy in progress would wait for the copy. So
// the file system is flushed only where little else waits to be written,
// no more than the batch's own bytes; else each file is flushed by itself,
// every file's writeback started first.
TEST(Batch, FlushesTheWholeFileSystemOnlyWhereLittleElseWaits) {
  const TempFolder folder;
  struct statfs disk {};
  ASSERT_EQ(::statfs(folder.Path().c_str(), &disk), 0);
  if (disk.f_type != EXT4_SUPER_MAGIC && disk.f_type != XFS_SUPER_MAGIC && disk.f_type != BTRFS_SUPER_MAGIC)
    GTEST_SKIP() << "the temporary folder's file system is flushed a file at a time anyway";
  struct {
    const char* name;
    const char* unwritten;  // in /proc/meminfo's words
    std::string flushes;
  } const cases[] = {
      {"a quiet disk", "Dirty:             120 kB\nWriteback:           0 kB\n", "S"},
      {"beside another program's 1.5 GB", "Dirty:         1572864 kB\nWriteback:        4096 kB\n", "WWWFFF"},
      {"what waits cannot be told", "MemTotal:      24000000 kB\n", "WWWFFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder run;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) run.Write(name, Win1251Text);
    const TempFolder standIn;
    meminfoStandIn = standIn.Write("meminfo", std::string("MemTotal:      24000000 kB\n") + c.unwritten);
    hostCalls.clear();
    loggingFlushes = logging = true;
    const Outcome batch = RunCli(run, {"a.txt", "b.txt", "c.txt"}, {});
    loggingFlushes = logging = false;
    meminfoStandIn.clear();
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(batch.folder, "a.txt a_converted.txt b.txt b_converted.txt c.txt c_converted.txt");
    std::string flushes = hostCalls;
    std::erase_if(flushes, [](char call) { return call == 'P' || call == 'D'; });
    std::sort(flushes.begin(), flushes.end(), [](char x, char y) { return (x == 'W') > (y == 'W'); });
    EXPECT_EQ(flushes, c.flushes) << hostCalls;
  }
}

// Starts the program on `names` in `folder`, its output thrown away, with
// 64 descriptors at most, so that its groups hold 16 files and a batch of a
// few hundred has many of them.
pid_t Start(const std::filesystem::path& folder, const std::vector<std::string>& names) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(Program.c_str()));
  for (const std::string& name : names) argv.push_back(const_cast<char*>(name.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit descriptors{64, 64};
    if (::chdir(folder.c_str()) != 0 || ::setrlimit(RLIMIT_NOFILE, &descriptors) != 0) ::_exit(127);
    ::freopen("/dev/null", "w", stdout);
    ::freopen("/dev/null", "w", stderr);
    ::execv(Program.c_str(), argv.data());
    ::_exit(127);
  }
  return child;
}

TEST(Batch, KilledAtRandomPointsLeavesEveryOutputWholeOrAbsent) {
  constexpr int Files = 300;
  constexpr int Kills = 30;
  SeededNumbers numbers(17);
  const TempFolder reference;
  const TempFolder folder;
  std::vector<std::string> names;
  for (int i = 0; i < Files; ++i) {
    const std::string name = "t" + std::to_string(1000 + i) + ".txt";
    std::string text;
    const int words = 50 + static_cast<int>(numbers.Next(2000));
    for (int w = 0; w < words; ++w) text += (w % 9 == 8) ? Win1251Text + "\r\n" : Win1251Text + " ";
    const std::string bytes = i % 2 == 0 ? text : Utf8Text + std::string(numbers.Next(3000), 'x');
    reference.Write(name, bytes);
    folder.Write(name, bytes);
    names.push_back(name);
  }
  const auto started = std::chrono::steady_clock::now();
  const ProgramRun whole = RunProgram(Program, names, {reference.Path()});
  const auto wholeTime = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  std::map<std::string, std::string> expected;
  for (const std::string& name : names) {
    const std::string output = name.substr(0, name.size() - 4) + "_converted.txt";
    expected[output] = ReadBytes((reference.Path() / output).string());
  }

  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(wholeTime).count() + 1;
  int partial = 0;  // kills that left some outputs but not all
  for (int kill = 0; kill < Kills; ++kill) {
    const pid_t child = Start(folder.Path(), names);
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(numbers.Next(static_cast<std::uint32_t>(span))));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.find("_converted") == std::string::npos) continue;
      ASSERT_TRUE(expected.count(name)) << "kill " << kill << " left " << name;
      ASSERT_EQ(ReadBytes(entry.path().string()), expected[name]) << "kill " << kill << ": " << name;
    }
    // Inputs and outputs, nothing of the program's own.
    const auto entries = static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder.Path()),
                                                                std::filesystem::directory_iterator()));
    ASSERT_LE(entries, 2 * names.size()) << "kill " << kill;
    if (entries > names.size() && entries < 2 * names.size()) ++partial;
    // A run that finished before its kill starts the next one afresh.
    if (entries == 2 * names.size()) {
      for (const auto& [output, bytes] : expected) std::filesystem::remove(folder.Path() / output);
    }
  }
  // Or the kills proved nothing.
  EXPECT_GT(partial, 0);

  std::set<std::string> missing;
  for (const auto& [output, bytes] : expected) {
    if (!std::filesystem::exists(folder.Path() / output)) missing.insert(output);
  }
  const ProgramRun rest = RunProgram(Program, names, {folder.Path()});
  std::set<std::string> converted;
  std::istringstream lines(rest.out);
  for (std::string line; std::getline(lines, line);) converted.insert(line.substr(line.rfind(' ') + 1));
  EXPECT_EQ(converted, missing);
  for (const auto& [output, bytes] : expected) EXPECT_EQ(ReadBytes((folder.Path() / output).string()), bytes) << output;
}

}  // namespace
