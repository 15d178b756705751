/*
 * Buffers the program's UTF-8 output in a fixed 4096-byte put area and hands it to a standard
 * handle when the area fills (overflow) or the stream is synced. Drain empties the area and routes
 * its bytes: to WriteFile unchanged for a file or pipe, or, on a console, converted to UTF-16 for
 * WriteConsoleW. On a console, a UTF-8 sequence cut off at the end of the area is held back and
 * joined with its continuation on the next drain.
 */
#include "cli/console_stream_windows.h"

namespace cli {
namespace {

// Calls `write` (WriteFile, WriteConsoleW) until every unit is written; false
// when the handle refuses one.
template <typename Unit, typename Write>
bool WriteEvery(const Unit* units, std::size_t size, Write write) {
  std::size_t done = 0;
  while (done < size) {
    DWORD count = 0;
    // A zero count is also taken as a refusal, since retrying it would never advance `done`.
    if (!write(units + done, static_cast<DWORD>(size - done), &count) || count == 0) return false;
    done += count;
  }
  return true;
}

}  // namespace

StandardHandleBuffer::StandardHandleBuffer(HANDLE handle) : handle_(handle) {
  DWORD mode = 0;
  // Only a valid handle that answers GetConsoleMode counts as a console; anything else gets raw
  // bytes.
  console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle_, &mode);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

StandardHandleBuffer::~StandardHandleBuffer() { sync(); }

StandardHandleBuffer::int_type StandardHandleBuffer::overflow(int_type c) {
  // Drains first so the area is empty; the character that caused the overflow then becomes its
  // first byte.
  if (!Drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int StandardHandleBuffer::sync() { return Drain() ? 0 : -1; }

bool StandardHandleBuffer::Drain() {
  std::string pending(pbase(), pptr());
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  if (pending.empty()) return true;
  if (!console_) return WriteBytes(pending);
  std::size_t complete = pending.size();
  // Looks back at most three bytes for the last lead byte and holds it back when its sequence is
  // longer than what follows it. For example, a buffer ending in 0xD0 gives back 1 and length 2,
  // so that one byte waits. A complete two-byte tail gives back 2 and length 2, so nothing waits.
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
  // The held-back bytes go into the area just reset above, so the next drain writes them ahead of
  // their continuation.
  for (char c : rest) sputc(c);
  return written;
}

bool StandardHandleBuffer::WriteBytes(const std::string& bytes) const {
  return WriteEvery(bytes.data(), bytes.size(), [this](const char* from, DWORD size, DWORD* count) {
    return ::WriteFile(handle_, from, size, count, nullptr);
  });
}

bool StandardHandleBuffer::WriteConsole(const std::string& utf8) const {
  if (utf8.empty()) return true;
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return WriteEvery(wide.data(), wide.size(), [this](const wchar_t* from, DWORD size, DWORD* count) {
    return ::WriteConsoleW(handle_, from, size, count, nullptr);
  });
}

}  // namespace cli
