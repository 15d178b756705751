// File: cli/console_stream_windows.h
//
// Where ulvar-convert.exe writes its messages: a stream buffer over a
// standard handle that takes the shared core's UTF-8 and gives the handle
// what it takes. A console gets UTF-16 through WriteConsoleW, which shows
// Russian text whatever the console's code page; a file or a pipe gets the
// UTF-8 bytes themselves, as on Linux.
#pragma once

#include <array>
#include <streambuf>
#include <string>

#include <windows.h>

namespace cli {

class StandardHandleBuffer : public std::streambuf {
 public:
  // Writes to `handle`, which the caller keeps open for as long as the
  // buffer lives.
  explicit StandardHandleBuffer(HANDLE handle);
  StandardHandleBuffer(const StandardHandleBuffer&) = delete;
  StandardHandleBuffer& operator=(const StandardHandleBuffer&) = delete;
  // Writes what is left, but the end of a cut UTF-8 sequence.
  ~StandardHandleBuffer() override;

  // True when the handle is a console.
  bool IsConsole() const { return console_; }
  HANDLE Handle() const { return handle_; }

 protected:
  int_type overflow(int_type c) override;
  // Writes what is buffered; on a console, a UTF-8 sequence cut by the end
  // of what was written so far waits for its rest. -1 when the handle
  // refuses the write.
  int sync() override;

 private:
  bool Drain();
  bool WriteBytes(const std::string& bytes) const;
  bool WriteConsole(const std::string& utf8) const;

  HANDLE handle_;
  bool console_ = false;
  std::array<char, 4096> buffer_{};
};

}  // namespace cli
