// ulvar-convert.exe: the Windows twin of main.cpp. It takes the command line
// as UTF-16 (wmain), whatever the system's ANSI code page, and hands it to
// the shared core as UTF-8; the core refuses a name that Windows-1251 cannot
// spell as it does on Linux.
//
// Messages are Russian: on a console they are written as UTF-16 with
// WriteConsoleW, which shows them whatever the console's code page; redirected
// to a file or a pipe they are UTF-8 bytes, as on Linux.
#include <array>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include <windows.h>

#include "cli/console_view.h"

namespace {

// Calls `write` (WriteFile, WriteConsoleW) until every unit is written; false
// when the handle refuses one.
template <typename Unit, typename Write>
bool WriteEvery(const Unit* units, std::size_t size, Write write) {
  std::size_t done = 0;
  while (done < size) {
    DWORD count = 0;
    if (!write(units + done, static_cast<DWORD>(size - done), &count) || count == 0) return false;
    done += count;
  }
  return true;
}

// A stream buffer over a standard handle that turns the core's UTF-8 into
// what the handle takes: UTF-16 for a console, the bytes themselves otherwise.
class StandardHandleBuffer : public std::streambuf {
 public:
  explicit StandardHandleBuffer(DWORD which) : handle_(::GetStdHandle(which)) {
    DWORD mode = 0;
    console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle_, &mode);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  StandardHandleBuffer(const StandardHandleBuffer&) = delete;
  StandardHandleBuffer& operator=(const StandardHandleBuffer&) = delete;
  ~StandardHandleBuffer() override { sync(); }

  bool IsConsole() const { return console_; }
  HANDLE Handle() const { return handle_; }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override { return Drain() ? 0 : -1; }

 private:
  // Writes what is buffered; a UTF-8 sequence cut by the buffer's end waits
  // for the rest of it on a console.
  bool Drain() {
    std::string pending(pbase(), pptr());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (pending.empty()) return true;
    if (!console_) return WriteBytes(pending);
    std::size_t complete = pending.size();
    for (std::size_t back = 1; back <= 3 && back <= pending.size(); ++back) {
      const auto byte = static_cast<unsigned char>(pending[pending.size() - back]);
      if ((byte & 0xC0) != 0x80) {
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (length > back) complete = pending.size() - back;
        break;
      }
    }
    const bool written = WriteConsole(pending.substr(0, complete));
    const std::string rest = pending.substr(complete);
    for (char c : rest) sputc(c);
    return written;
  }

  bool WriteBytes(const std::string& bytes) const {
    return WriteEvery(bytes.data(), bytes.size(), [this](const char* from, DWORD size, DWORD* count) {
      return ::WriteFile(handle_, from, size, count, nullptr);
    });
  }

  bool WriteConsole(const std::string& utf8) const {
    if (utf8.empty()) return true;
    const int size = static_cast<int>(utf8.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return WriteEvery(wide.data(), wide.size(), [this](const wchar_t* from, DWORD size, DWORD* count) {
      return ::WriteConsoleW(handle_, from, size, count, nullptr);
    });
  }

  HANDLE handle_;
  bool console_ = false;
  std::array<char, 4096> buffer_{};
};

std::string Utf8(const wchar_t* wide) {
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
  utf8.pop_back();
  return utf8;
}

// The status line draws itself with "\r" and "\x1b[K", which a console takes
// only with virtual terminal processing on; without it, no status line.
cli::Terminal TerminalOf(const StandardHandleBuffer& err) {
  cli::Terminal terminal;
  if (!err.IsConsole()) return terminal;
  DWORD mode = 0;
  terminal.errIsTerminal = ::GetConsoleMode(err.Handle(), &mode) &&
                           ::SetConsoleMode(err.Handle(), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (terminal.errIsTerminal && ::GetConsoleScreenBufferInfo(err.Handle(), &info)) {
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) terminal.columns = static_cast<std::size_t>(columns);
  }
  return terminal;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  StandardHandleBuffer outBuffer(STD_OUTPUT_HANDLE);
  StandardHandleBuffer errBuffer(STD_ERROR_HANDLE);
  std::ostream out(&outBuffer);
  std::ostream err(&errBuffer);

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));
  return cli::Run(args, out, err, TerminalOf(errBuffer));
}
