// The Win32 window's batch against the same batch through ulvar-convert.exe,
// side by side in one run, as bench/window_batch_bench.cpp measures the Qt
// window: a folder of 1,000 UTF-8 files of 4 KB and one of 80 files of
// 500 KB, each converted from a fresh copy made before the timing starts,
// the two programs taking turns so that the noise of a shared machine falls
// on both.
//
// The window's figure is RunBatch on a shown TForm1, from the folder given to
// the summary closed: its files found, the question, the batch on its
// thread, the gauge, the summary's box. The boxes are answered the moment
// they are activated, so that the figure is the program's, not a user's.
// ulvar-convert.exe's figure is its whole process, started with the folder.
//
// Usage: win_window_batch_bench [repetitions] [ulvar-convert.exe]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "bench/batch_inputs.h"
#include "win/main_window.h"

namespace {

namespace fs = std::filesystem;

// «Да» for the question, OK for the summary, as soon as either box is
// activated.
LRESULT CALLBACK AnswerBoxes(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    const auto box = reinterpret_cast<HWND>(wParam);
    wchar_t name[16]{};
    ::GetClassNameW(box, name, 16);
    if (std::wstring(name) == L"#32770") {
      const int answer = ::GetDlgItem(box, IDYES) != nullptr ? IDYES : IDOK;
      ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                     reinterpret_cast<LPARAM>(::GetDlgItem(box, answer)));
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// ulvar-convert.exe's status for the folder, its output thrown away.
DWORD RunCli(const std::wstring& program, const fs::path& folder) {
  std::wstring line = L"\"" + program + L"\" \"" + folder.wstring() + L"\"";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE nothing =
      ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = nothing;
  start.hStdOutput = nothing;
  start.hStdError = nothing;
  PROCESS_INFORMATION process{};
  DWORD status = 255;
  if (::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                       &start, &process)) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::CloseHandle(nothing);
  return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  const int repetitions = argc > 1 ? std::max(1, _wtoi(argv[1])) : 7;
  wchar_t self[MAX_PATH]{};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::wstring cli =
      argc > 2 ? argv[2] : (fs::path(self).parent_path().parent_path() / L"cli" / L"ulvar-convert.exe").wstring();

  const fs::path root = fs::temp_directory_path() / ("ulvar-win-batch-bench-" + std::to_string(::GetCurrentProcessId()));
  win::TForm1 form;
  ::ShowWindow(form.Handle(), SW_SHOW);
  const HHOOK hook = ::SetWindowsHookExW(WH_CBT, AnswerBoxes, nullptr, ::GetCurrentThreadId());

  bench::PrintTableHead(repetitions, "ulvar-convert.exe");
  int failed = 0;
  for (const bench::BatchShape& batch : bench::WindowBatches) {
    const fs::path inputs = root / ("in-" + std::to_string(batch.count));
    const fs::path work = root / "work";
    bench::MakeBatchInputs(inputs, batch.count, batch.size);
    std::vector<double> byCli, byWindow;
    for (int run = 0; run < repetitions && failed == 0; ++run) {
      bench::FreshCopy(inputs, work);
      auto start = bench::Clock::now();
      const DWORD status = RunCli(cli, work);
      byCli.push_back(bench::Milliseconds(bench::Clock::now() - start));
      if (status != 0 || bench::CountOutputs(work) != static_cast<std::size_t>(batch.count)) {
        std::fprintf(stderr, "ulvar-convert.exe did not convert the batch (%lu)\n", status);
        failed = 1;
      }
      bench::FreshCopy(inputs, work);
      start = bench::Clock::now();
      form.RunBatch({work.wstring()});
      byWindow.push_back(bench::Milliseconds(bench::Clock::now() - start));
      if (bench::CountOutputs(work) != static_cast<std::size_t>(batch.count)) {
        std::fprintf(stderr, "the window did not convert the batch\n");
        failed = 1;
      }
    }
    if (failed != 0) break;
    const double c = bench::Median(byCli);
    const double w = bench::Median(byWindow);
    std::printf("| %s | %.0f | %.0f | %.2f |\n", batch.label, c, w, w / c);
  }
  ::UnhookWindowsHookEx(hook);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return failed;
}
