/*
 * Checks how pasted text becomes the path of an existing file. Utf8ToTarget spells well-formed
 * UTF-8 in Windows-1251 or refuses it. LocalPathOfFileUri turns a file URI into a local path in
 * POSIX or Windows style. PastedPath tries the text as typed, then trimmed, unquoted, as a URI and
 * with "~" as the home folder, and takes the first form that names a file. The first tests answer
 * "does it exist" from a listed set, and the later ones use this machine's disk and HOME.
 */
#include "front/pasted_path.h"

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

using front::LocalPathOfFileUri;
using front::PastedPath;
using front::PathHost;
using front::PathStyle;
using front::Utf8ToTarget;
using testing_support::TempFolder;

// "книга" in Windows-1251, and in UTF-8 as a URI escapes it.
#define KNIGA_W1251 "\xEA\xED\xE8\xE3\xE0"
// Where a URI carries this escaped form, the decoded path is expected to hold KNIGA_W1251, so the
// escapes are read as UTF-8 and respelled in Windows-1251.
#define KNIGA_ESCAPED "%D0%BA%D0%BD%D0%B8%D0%B3%D0%B0"

// The expected result wherever a text is refused or names no file.
const std::optional<std::string> None;

// A character that Windows-1251 lacks gives no result rather than a '?' substitute. So does
// ill-formed UTF-8: overlong forms, a surrogate, a code point past U+10FFFF, a cut sequence, a
// lone continuation byte, and raw Windows-1251 bytes. A literal "?" in the input passes through as
// itself.
TEST(Utf8ToTarget, SpellsWellFormedTextWindows1251Has) {
  struct {
    const char* name;
    std::string utf8;
    std::optional<std::string> target;
  } const cases[] = {
      {"empty", "", ""},
      {"ASCII", "book.txt", "book.txt"},
      {"Cyrillic", "\xD0\xBA\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0", KNIGA_W1251},
      {"yo", "\xD1\x91", "\xB8"},
      {"three bytes: ellipsis", "\xE2\x80\xA6", "\x85"},
      {"question mark, no substitute", "?", "?"},
      {"Greek alpha, lacking", "\xCE\xB1", None},
      {"emoji, lacking", "\xF0\x9F\x98\x80", None},
      {"Windows-1251 bytes, ill-formed", KNIGA_W1251, None},
      {"overlong slash", "\xC0\xAF", None},
      {"overlong three bytes", "\xE0\x80\xAF", None},
      {"surrogate", "\xED\xA0\x80", None},
      {"past U+10FFFF", "\xF4\x90\x80\x80", None},
      {"cut short", "\xD0", None},
      {"lone continuation", "\x80", None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToTarget(c.utf8), c.target);
  }
}

// In POSIX style a host other than localhost is refused. In Windows style that host becomes a
// share "\\server\share", "/" turns into "\", and the old "C|" reads as "C:". Scheme and host
// match without regard to case. Escapes decode as UTF-8 and must land in Windows-1251, while
// unescaped high bytes are kept as they are. A "%" not followed by two hex digits stays literal.
// An escaped NUL, an absent path and a relative path are all refused.
TEST(LocalPathOfFileUri, DecodesTheLocalPathOfFileUris) {
  constexpr PathStyle Posix = PathStyle::Posix;
  constexpr PathStyle Windows = PathStyle::Windows;
  struct {
    const char* name;
    std::string uri;
    PathStyle style;
    std::optional<std::string> path;
  } const cases[] = {
      {"empty authority", "file:///home/u/book.txt", Posix, "/home/u/book.txt"},
      {"localhost", "file://localhost/home/u/book.txt", Posix, "/home/u/book.txt"},
      {"scheme and host in capitals", "FILE://LocalHost/home/u/book.txt", Posix, "/home/u/book.txt"},
      {"no authority", "file:/home/u/book.txt", Posix, "/home/u/book.txt"},
      {"escaped space and hash", "file:///home/u/my%20book%20%231.txt", Posix, "/home/u/my book #1.txt"},
      {"lower-case escapes", "file:///home/u/my%2cbook.txt", Posix, "/home/u/my,book.txt"},
      {"escaped Cyrillic as UTF-8", "file:///home/u/" KNIGA_ESCAPED ".txt", Posix, "/home/u/" KNIGA_W1251 ".txt"},
      {"unescaped Cyrillic as it is", "file:///home/u/" KNIGA_W1251 ".txt", Posix, "/home/u/" KNIGA_W1251 ".txt"},
      {"escapes beside unescaped letters", "file:///" KNIGA_W1251 "%D1%91", Posix, "/" KNIGA_W1251 "\xB8"},
      {"a stray percent sign stays", "file:///home/u/100%.txt", Posix, "/home/u/100%.txt"},
      {"percent sign and one hex digit", "file:///a%4", Posix, "/a%4"},
      {"escaped Greek, lacking", "file:///home/u/%CE%B1.txt", Posix, None},
      {"escaped Windows-1251, no UTF-8", "file:///home/u/%EA%ED.txt", Posix, None},
      {"escaped NUL", "file:///home/u/a%00b.txt", Posix, None},
      {"another computer", "file://server/share/book.txt", Posix, None},
      {"no path", "file://localhost", Posix, None},
      {"relative", "file:book.txt", Posix, None},
      {"other scheme", "sftp:///home/u/book.txt", Posix, None},
      {"a plain path", "/home/u/book.txt", Posix, None},
      {"Windows drive", "file:///C:/Texts/book.txt", Windows, "C:\\Texts\\book.txt"},
      {"Windows drive, localhost", "file://localhost/d:/book.txt", Windows, "d:\\book.txt"},
      {"Windows drive, old bar", "file:///C|/Texts/book.txt", Windows, "C:\\Texts\\book.txt"},
      {"Windows drive, escaped", "file:///C:/" KNIGA_ESCAPED "%20" KNIGA_ESCAPED ".txt", Windows,
       "C:\\" KNIGA_W1251 " " KNIGA_W1251 ".txt"},
      {"Windows share", "file://server/share/book.txt", Windows, "\\\\server\\share\\book.txt"},
      {"Windows, no drive", "file:///Texts/book.txt", Windows, "\\Texts\\book.txt"},
      {"Windows, escaped Greek, lacking", "file:///C:/%CE%B1.txt", Windows, None},
      // An escaped separator is a character of one name, which no local
      // path can hold: it must not climb out of a folder or name another server.
      {"escaped slash", "file:///home/u/a%2F..%2F..%2Fetc%2Fpasswd", Posix, None},
      {"escaped slash, lower case", "file:///home/u/a%2f..%2fb.txt", Posix, None},
      {"escaped slash in escaped UTF-8", "file:///home/u/" KNIGA_ESCAPED "%2F..%2Fb.txt", Posix, None},
      {"escaped backslash, a POSIX name's character", "file:///home/u/a%5Cb.txt", Posix, "/home/u/a\\b.txt"},
      {"Windows, escaped slash", "file:///C:/Texts/a%2F..%2F..%2Fbook.txt", Windows, None},
      {"Windows, escaped backslash", "file:///C:/Texts/a%5C..%5C..%5Cbook.txt", Windows, None},
      {"Windows, escaped slash in the server", "file://se%2Frver/share/book.txt", Windows, None},
      {"Windows, escaped backslash in the server", "file://se%5Crver/share/book.txt", Windows, None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LocalPathOfFileUri(c.uri, c.style), c.path);
  }
}

// A host of the files listed, without touching a disk.
PathHost HostOf(PathStyle style, std::string home, std::set<std::string> files) {
  // The set is moved into the check, so each host keeps its own names for as long as it lives.
  // That lets the case table hold a host by reference.
  return {style, std::move(home),
          [files = std::move(files)](const std::string& path) { return files.count(path) > 0; }};
}

// The paths with ".." are there as a disk would answer for them.
TEST(PastedPath, TakesTheFirstFormThatNamesAFile) {
  // Some listed names contain quotes, a trailing space or a "file:" prefix. These show that the
  // as-typed form wins whenever it names a file. Quoted text followed by a line break gives the
  // quoted name, because the trimmed form is tried before the unquoted one.
  const PathHost linux = HostOf(PathStyle::Posix, "/home/u",
                                {"/home/u/book.txt", "/home/u/my book.txt", "/home/u/" KNIGA_W1251 ".txt",
                                 "/home/u/book.txt ", "\"/home/u/quoted.txt\"", "/home/u/quoted.txt",
                                 "file:/home/u/book.txt", "/home/u/~/x.txt", "/home/u/it's.txt",
                                 "/home/u/a/../../../etc/passwd", "'/home/u/single.txt'"});
  // "\\se/rver\share\book.txt" and "C:\Texts\..\book.txt" are listed so that a URI whose escaped
  // slash or backslash got through decoding would name a file. The cases expect nothing for those
  // URIs, so a listed file alone cannot make them pass.
  const PathHost windows = HostOf(PathStyle::Windows, "",
                                  {"C:\\Texts\\book.txt", "C:\\My Texts\\" KNIGA_W1251 ".txt", "~\\x.txt",
                                   "\\\\se/rver\\share\\book.txt", "C:\\Texts\\..\\book.txt"});
  // Single quotes follow shell quoting as a terminal copies a name. A quote inside must be written
  // '\'' to be unquoted. A bare quote inside, a stray '\'' at the end, or a quote at one end only
  // gives nothing. On the Windows host, single quotes are not removed at all. "~" expands only at
  // the start and only for "~/", so "~root/" is refused and a tilde inside a path stays literal.
  struct {
    const char* name;
    const PathHost& host;
    std::string text;
    std::optional<std::string> taken;
  } const cases[] = {
      {"a file's path, as typed", linux, "/home/u/book.txt", "/home/u/book.txt"},
      {"a name that ends in a space, as typed", linux, "/home/u/book.txt ", "/home/u/book.txt "},
      {"a name in quotes, as typed", linux, "\"/home/u/quoted.txt\"", "\"/home/u/quoted.txt\""},
      {"a name like a URI, as typed", linux, "file:/home/u/book.txt", "file:/home/u/book.txt"},
      {"a line break after", linux, "/home/u/book.txt\n", "/home/u/book.txt"},
      {"CR LF after", linux, "/home/u/book.txt\r\n", "/home/u/book.txt"},
      {"white space around", linux, " \t/home/u/my book.txt  ", "/home/u/my book.txt"},
      {"the trimmed form before the unquoted one", linux, "\"/home/u/quoted.txt\"\n", "\"/home/u/quoted.txt\""},
      {"a URI", linux, "file:///home/u/my%20book.txt", "/home/u/my book.txt"},
      {"a URI with a line break after", linux, "file:///home/u/" KNIGA_ESCAPED ".txt\n", "/home/u/" KNIGA_W1251 ".txt"},
      {"a URI in quotes", linux, "\"file:///home/u/book.txt\"", "/home/u/book.txt"},
      {"a URI of a missing file", linux, "file:///home/u/missing.txt", None},
      {"a URI of a Greek name", linux, "file:///home/u/%CE%B1.txt", None},
      {"a URI with an escaped slash", linux, "file:///home/u/a%2F..%2F..%2F..%2Fetc%2Fpasswd", None},
      {"single quotes, as a terminal copies", linux, "'/home/u/my book.txt'", "/home/u/my book.txt"},
      {"single quotes, a line break after", linux, "'/home/u/" KNIGA_W1251 ".txt'\n", "/home/u/" KNIGA_W1251 ".txt"},
      {"single quotes, a quote inside as '\\''", linux, "'/home/u/it'\\''s.txt'", "/home/u/it's.txt"},
      {"single quotes, a bare quote inside", linux, "'/home/u/it's.txt'", None},
      {"single quotes, a stray '\\'' at the end", linux, "'/home/u/book.txt'\\'''", None},
      {"a name in single quotes, as typed", linux, "'/home/u/single.txt'", "'/home/u/single.txt'"},
      {"a URI in single quotes", linux, "'file:///home/u/my%20book.txt'", "/home/u/my book.txt"},
      {"single quotes only at one end", linux, "'/home/u/book.txt", None},
      {"empty single quotes", linux, "''", None},
      {"the home folder", linux, "~/book.txt", "/home/u/book.txt"},
      {"the home folder, trimmed", linux, " ~/" KNIGA_W1251 ".txt\r\n", "/home/u/" KNIGA_W1251 ".txt"},
      {"another user's home", linux, "~root/book.txt", None},
      {"a tilde inside", linux, "/home/u/~/x.txt", "/home/u/~/x.txt"},
      {"quotes only at one end", linux, "\"/home/u/book.txt", None},
      {"two pairs of quotes", linux, "\"\"/home/u/book.txt\"\"", None},
      {"a missing file", linux, "/home/u/missing.txt", None},
      {"white space only", linux, " \n", None},
      {"empty", linux, "", None},
      {"Explorer's copy as path", windows, "\"C:\\Texts\\book.txt\"", "C:\\Texts\\book.txt"},
      {"Explorer's copy as path, a line after", windows, "\"C:\\My Texts\\" KNIGA_W1251 ".txt\"\r\n",
       "C:\\My Texts\\" KNIGA_W1251 ".txt"},
      {"a Windows URI", windows, "file:///C:/My%20Texts/" KNIGA_ESCAPED ".txt", "C:\\My Texts\\" KNIGA_W1251 ".txt"},
      {"no home folder on Windows", windows, "~/x.txt", None},
      {"a URI of a server with an escaped slash", windows, "file://se%2Frver/share/book.txt", None},
      {"a URI with an escaped backslash", windows, "file:///C:/Texts/..%5Cbook.txt", None},
      {"single quotes on Windows, as typed", windows, "'C:\\Texts\\book.txt'", None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PastedPath(c.text, c.host), c.taken);
  }
}

// The same rule on this host's own disk and home folder.
TEST(PastedPath, FindsTheFilesOfThisHost) {
  // The same rules against this machine's own disk and home folder.
  const TempFolder folder;
  const std::string folderPath = testing_support::Utf8Name(folder.Path());
  // The expected Windows-1251 path is made by putting bytes after the folder's UTF-8 name. That
  // matches what PastedPath returns only when the name is ASCII, so any other temporary folder
  // skips the test.
  for (const char c : folderPath) {
    if (static_cast<unsigned char>(c) >= 0x80) GTEST_SKIP() << "the temporary folder's path is not ASCII";
  }
  folder.Write("book.txt", "abcdefgh");
  // The file is created under a UTF-8 name, but PastedPath answers in Windows-1251, which is why
  // kniga is spelled with KNIGA_W1251.
  folder.Write("\xD0\xBA\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0 #1.txt", "abcdefgh");
  const std::string book = folder.File("book.txt");
  // book ends in "book.txt", 8 bytes. Cutting those off leaves the folder and its separator, and
  // the Windows-1251 name goes after them.
  const std::string kniga = book.substr(0, book.size() - 8) + KNIGA_W1251 " #1.txt";
#ifdef _WIN32
  std::string uriPath = folderPath;
  for (char& c : uriPath) c = c == '\\' ? '/' : c;
  const std::string uri = "file:///" + uriPath + "/" KNIGA_ESCAPED "%20%231.txt";
#else
  const std::string uri = "file://" + folderPath + "/" KNIGA_ESCAPED "%20%231.txt";
#endif
  struct {
    const char* name;
    std::string text;
    std::optional<std::string> taken;
  } const cases[] = {
      {"as typed", book, book},
      {"a line break after", book + "\r\n", book},
      {"in quotes", "\"" + book + "\"", book},
      {"a URI", uri, kniga},
      {"a URI with a line break after", uri + "\n", kniga},
      {"a missing file", folder.File("missing.txt"), None},
      {"a folder", folderPath, None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With no host given, PastedPath uses this machine's. A folder is not a file, so it is
    // refused.
    EXPECT_EQ(PastedPath(c.text), c.taken);
  }
}

#ifndef _WIN32
// Sets HOME for one test and puts the old value back after it.
class WithHome {
 public:
  // A HOME that was set is remembered. If it was unset, the destructor unsets it again rather than
  // leaving it empty.
  explicit WithHome(const std::string& home) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    ::setenv("HOME", home.c_str(), 1);
  }
  ~WithHome() {
    if (old_) {
      ::setenv("HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }

 private:
  // Empty when HOME was unset at construction.
  std::optional<std::string> old_;
};

// HOME points at the temporary folder for the test, so "~/" expands to it. The trailing line break
// is trimmed before the path is looked up.
TEST(PastedPath, TakesTheHomeFolderFromHome) {
  const TempFolder folder;
  const std::string book = folder.Write("book.txt", "abcdefgh");
  const WithHome home(testing_support::Utf8Name(folder.Path()));
  EXPECT_EQ(PastedPath("~/book.txt"), book);
  EXPECT_EQ(PastedPath("~/book.txt\n"), book);
  EXPECT_EQ(PastedPath("~/missing.txt"), None);
}

// Each case sets its own HOME before calling ThisHost, so the home is read afresh and never kept
// from an earlier case. A home that Windows-1251 cannot spell comes back empty rather than partly
// converted.
TEST(ThisHost, SpellsHomeInWindows1251OrNotAtAll) {
  struct {
    const char* name;
    std::string home;
    std::string spelled;
  } const cases[] = {
      {"ASCII", "/home/u", "/home/u"},
      {"Cyrillic", "/home/\xD0\xBA\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0", "/home/" KNIGA_W1251},
      {"Greek, lacking", "/home/\xCE\xB1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WithHome home(c.home);
    EXPECT_EQ(front::ThisHost().home, c.spelled);
    EXPECT_EQ(front::ThisHost().style, PathStyle::Posix);
  }
}
#endif

}  // namespace
