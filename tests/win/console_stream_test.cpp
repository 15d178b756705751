#include "cli/console_stream_windows.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <windows.h>

#include "tests/support/temp_folder.h"

namespace {

using cli::StandardHandleBuffer;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::Utf8Path;

// «Привет» in UTF-8, as the shared core writes it.
const std::string Privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";

// A console's screen of our own: what is written to it can be read back.
TEST(StandardHandleBuffer, WritesUnicodeTextToAConsole) {
  const auto newScreen = [] {
    return ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       CONSOLE_TEXTMODE_BUFFER, nullptr);
  };
  HANDLE screen = newScreen();
  if (screen == INVALID_HANDLE_VALUE) {
    // No console, or one that keeps no screen (Wine's over a Unix
    // terminal): a console of the test's own.
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole());
    screen = newScreen();
  }
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  {
    StandardHandleBuffer buffer(screen);
    std::ostream out(&buffer);
    EXPECT_TRUE(buffer.IsConsole());
    // A flush in the middle of a character: its first byte waits for the
    // rest instead of reaching the console as a broken character.
    out << Privet.substr(0, 3) << std::flush;
    out << Privet.substr(3) << " 1251" << std::flush;
    EXPECT_TRUE(out.good());
  }
  wchar_t text[16] = {};
  DWORD read = 0;
  ASSERT_TRUE(::ReadConsoleOutputCharacterW(screen, text, 11, COORD{0, 0}, &read));
  EXPECT_EQ(std::wstring(text, read), L"Привет 1251");
  ::CloseHandle(screen);
}

// Redirected to a file, the bytes are the core's own UTF-8.
TEST(StandardHandleBuffer, WritesUtf8BytesToAFile) {
  TempFolder folder;
  const std::string path = folder.File("out.txt");
  const HANDLE file = ::CreateFileW(Utf8Path(path).wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    StandardHandleBuffer buffer(file);
    std::ostream out(&buffer);
    EXPECT_FALSE(buffer.IsConsole());
    out << Privet.substr(0, 3) << std::flush << Privet.substr(3) << "\n" << std::flush;
    EXPECT_TRUE(out.good());
  }
  ::CloseHandle(file);
  EXPECT_EQ(ReadBytes(path), Privet + "\n");
}

// A write the handle refuses shows as a failed stream, so that the core can
// report that its results never reached their reader.
TEST(StandardHandleBuffer, RefusedWriteFailsTheStream) {
  TempFolder folder;
  const std::string path = folder.Write("read-only.txt", "");
  const HANDLE file = ::CreateFileW(Utf8Path(path).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    StandardHandleBuffer buffer(file);
    std::ostream out(&buffer);
    out << Privet << std::flush;
    EXPECT_FALSE(out.good());
  }
  ::CloseHandle(file);
}

}  // namespace
