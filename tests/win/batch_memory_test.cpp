// The Win32 window's batch when memory runs out, with the memory reserve in
// place as the program puts it (win::InstallMemoryReserve), at allocations
// of the batch's threads chosen over the whole batch, one at a time: the
// file in hand is told as lost for want of memory, in the list and in the
// summary's counts, the other files convert, the window shows the summary
// and goes on, every output present is whole and nothing else is left.
//
// Allocations fail through this program's own operator new, which goes
// through the new-handler as the library's does, so that the reserve is
// spent as it would be.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <gtest/gtest.h>

#include "batch/memory_reserve.h"
#include "tests/support/temp_folder.h"
#include "tests/win/dialog_watcher.h"
#include "tests/win/explorer_drop.h"
#include "win/application.h"
#include "win/main_window.h"

namespace {

// While armed, the allocations of the batch's threads are counted, from 1,
// from the batch's start (when it lends the last resort its files) to its
// end, and the one numbered `failAt` fails.
std::atomic<bool> armed{false};
std::atomic<long> counted{0};
std::atomic<long> failAt{0};
std::thread::id windowThread;

bool Fails() {
  if (!armed.load() || std::this_thread::get_id() == windowThread || batch::UntoldFiles().empty()) return false;
  return ++counted == failAt.load();
}

}  // namespace

void* operator new(std::size_t size) {
  for (;;) {
    if (!Fails()) {
      if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}
// The library's operator delete frees with free().

namespace {

using testing_support::DialogWatcher;
using testing_support::ListFolder;
using testing_support::MakeDrop;
using testing_support::ProcessWaiting;
using testing_support::TempFolder;
using testing_support::TextOf;
using testing_support::Utf8Path;

// Should a batch not end within a minute, says on the standard error what
// the test's thread shows meanwhile, for the log of the test's timeout: each
// of its windows, and where the failures stand. Allocates nothing, as the
// thread counts among the batch's.
class StuckBatchReport {
 public:
  StuckBatchReport() : thread_(::GetCurrentThreadId()) {
    done_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    watcher_ = ::CreateThread(nullptr, 0, Watch, this, 0, nullptr);
  }
  StuckBatchReport(const StuckBatchReport&) = delete;
  StuckBatchReport& operator=(const StuckBatchReport&) = delete;
  ~StuckBatchReport() {
    ::SetEvent(done_);
    ::WaitForSingleObject(watcher_, INFINITE);
    ::CloseHandle(watcher_);
    ::CloseHandle(done_);
  }

 private:
  static DWORD WINAPI Watch(void* self) {
    auto& report = *static_cast<StuckBatchReport*>(self);
    if (::WaitForSingleObject(report.done_, 60000) != WAIT_TIMEOUT) return 0;
    std::fprintf(stderr, "stuck: allocation %ld of the batch counted, %ld to fail, %zu files untold\n",
                 counted.load(), failAt.load(), batch::UntoldFiles().size());
    ::EnumThreadWindows(
        report.thread_,
        [](HWND window, LPARAM) -> BOOL {
          // Not GetWindowTextW: it asks the stuck thread.
          wchar_t wide[256] = {};
          char name[64] = {};
          char text[768] = {};
          ::GetClassNameA(window, name, 64);
          ::InternalGetWindowText(window, wide, 256);
          ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr);
          std::fprintf(stderr, "stuck: window %s \"%s\"%s%s\n", name, text,
                       ::IsWindowVisible(window) ? " visible" : "", ::IsWindowEnabled(window) ? "" : " disabled");
          return TRUE;
        },
        0);
    std::fflush(stderr);
    return 0;
  }

  DWORD thread_;
  HANDLE done_ = nullptr;
  HANDLE watcher_ = nullptr;
};

// The batch: files that convert and one too small, which is refused.
const std::pair<const char*, const char*> BatchFiles[] = {
    {"a.txt", "abcdefgh abcdefgh"},
    {"b.txt", "abc"},
    {"c.txt", "ijklmnop ijklmnop"},
};
constexpr std::size_t BatchSize = 3;

// What a batch showed: its boxes, and the summary's list.
struct Shown {
  std::vector<std::wstring> boxes;
  std::vector<std::wstring> lines;
};

Shown RunBatch(win::TForm1& form, const TempFolder& folder, long at) {
  std::filesystem::remove_all(folder.Path());
  std::filesystem::create_directories(folder.Path());
  for (const auto& [name, bytes] : BatchFiles) folder.Write(name, bytes);
  Shown shown;
  DialogWatcher watcher;
  watcher.Then([at](HWND box) {
    counted = 0;
    failAt = at;
    armed = true;
    DialogWatcher::Click(box, IDYES);
  });
  watcher.Then([](HWND box) {
    armed = false;
    // «Подробнее…», where the box is the summary's.
    DialogWatcher::Click(box, ::GetDlgItem(box, 100) != nullptr ? 100 : IDOK);
  });
  watcher.Then([&shown](HWND dialog) {
    std::wstring list = TextOf(::GetDlgItem(dialog, 101));
    for (std::size_t end; (end = list.find(L"\r\n")) != std::wstring::npos; list.erase(0, end + 2))
      shown.lines.push_back(list.substr(0, end));
    shown.lines.push_back(list);
    DialogWatcher::Click(dialog, IDOK);
    DialogWatcher::Click(::GetWindow(dialog, GW_OWNER), IDOK);
  });
  const StuckBatchReport stuck;
  ::SendMessageW(form.Handle(), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(MakeDrop({folder.Path().wstring()})), 0);
  ProcessWaiting();
  armed = false;
  shown.boxes = watcher.seen;
  return shown;
}

// "1 файл", "2 файла", "5 файлов", for the counts here.
std::wstring FilesText(int count) {
  return std::to_wstring(count) + (count == 1 ? L" файл" : count < 5 ? L" файла" : L" файлов");
}

TEST(TForm1, FileLostForWantOfMemoryIsToldAndTheBatchGoesOn) {
  windowThread = std::this_thread::get_id();
  win::InstallMemoryReserve();
  const TempFolder folder;
  win::TForm1 form;
  ::ShowWindow(form.Handle(), SW_SHOW);
  ProcessWaiting();

  const Shown undisturbed = RunBatch(form, folder, 0);
  ASSERT_EQ(undisturbed.lines.size(), BatchSize);
  const long allocations = counted;
  ASSERT_GT(allocations, 20);
  std::map<std::string, std::string> outputs;
  for (const char* name : {"a_converted.txt", "c_converted.txt"})
    outputs[name] = testing_support::ReadBytes(folder.File(name));
  const std::wstring dir = folder.Path().wstring();

  // The first allocations, where not even the batch's counts fit, and about
  // forty spread evenly over the files' turns and their group's publishing.
  std::vector<long> points{1, 2, 3};
  for (long at = 4; at <= allocations; at += std::max(1L, allocations / 40)) points.push_back(at);
  int losingOne = 0;
  for (const long at : points) {
    SCOPED_TRACE("allocation " + std::to_string(at) + " of " + std::to_string(allocations));
    const Shown shown = RunBatch(form, folder, at);
    ASSERT_EQ(shown.boxes.size(), 2u);
    ASSERT_EQ(shown.lines.size(), BatchSize);
    int converted = 0;
    int refused = 0;
    int lost = 0;
    std::string listing;
    for (std::size_t i = 0; i < BatchSize; ++i) {
      const std::string name = BatchFiles[i].first;
      listing += (listing.empty() ? "" : " ") + name;
      if (shown.lines[i] == dir + L"\\" + Utf8Path(name).wstring() + L": Ошибка: Out of memory. Не хватило памяти.") {
        ++lost;
      } else if (shown.lines[i] == undisturbed.lines[i] && shown.lines[i].find(L"успешно конвертирован") != std::wstring::npos) {
        ++converted;
        std::string output = name;
        output.insert(1, "_converted");
        listing += " " + output;
        EXPECT_EQ(testing_support::ReadBytes(folder.File(output)), outputs[output]);
      } else {
        ASSERT_EQ(shown.lines[i], undisturbed.lines[i]);
        ++refused;
      }
    }
    // One file lost; or every file, when not even the batch's counts fitted.
    EXPECT_TRUE(lost <= 1 || lost == static_cast<int>(BatchSize)) << lost;
    losingOne += lost == 1 ? 1 : 0;
    std::wstring summary = L"Конвертация закончена.";
    if (converted > 0) summary += L"\nКонвертировано: " + FilesText(converted);
    if (refused > 0) summary += L"\nНе конвертировано из-за формата: " + FilesText(refused) + L"\n  Файл меньше 8 байт — " + FilesText(refused);
    if (lost > 0) summary += L"\nНе конвертировано из-за ошибки: " + FilesText(lost) + L"\n  Не хватило памяти — " + FilesText(lost);
    EXPECT_EQ(shown.boxes[1].substr(shown.boxes[1].rfind(L" | ") + 3), summary);
    // Every output present whole, nothing else.
    EXPECT_EQ(ListFolder(folder.Path()), listing);
    EXPECT_FALSE(form.Busy());
    EXPECT_TRUE(::IsWindowEnabled(form.Button2));
  }
  std::printf("%ld allocations, %zu of them failed in turn, %d losing one file\n", allocations, points.size(),
              losingOne);
  EXPECT_GT(losingOne, static_cast<int>(points.size()) / 2);
}

}  // namespace
