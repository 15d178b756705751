/*
 * Checks how the open dialog picks the folder it starts in. FolderPart keeps a path up to its last
 * separator from a given set. DialogStartFolder tries the folder of the path in the field first,
 * then the last folder confirmed, asking a check passed in whether each exists, and gives an empty
 * folder when neither does.
 */
#include "front/open_dialog.h"

#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using front::DialogStartFolder;
using front::FolderPart;

// Only the listed separators count. With "/" alone, a backslash is part of a Linux name. With
// both, whichever comes last ends the folder. "C:book.txt" has no separator, so it gives an empty
// folder and the drive letter alone is not taken as one.
TEST(FolderPart, KeepsEverythingUpToTheLastSeparator) {
  struct {
    const char* name;
    std::u16string_view path;
    std::u16string_view separators;
    std::u16string_view folder;
  } const cases[] = {
      {"absolute", u"/home/u/book.txt", u"/", u"/home/u/"},
      {"in the root", u"/book.txt", u"/", u"/"},
      {"a folder, ending in its separator", u"/home/u/", u"/", u"/home/u/"},
      {"relative", u"texts/book.txt", u"/", u"texts/"},
      {"bare name", u"book.txt", u"/", u""},
      {"empty", u"", u"/", u""},
      {"backslash in a Linux name", u"/home/a\\b.txt", u"/", u"/home/"},
      {"Windows, backslashes", u"C:\\texts\\book.txt", u"\\/", u"C:\\texts\\"},
      {"Windows, the drive's root", u"C:\\book.txt", u"\\/", u"C:\\"},
      {"Windows, slashes", u"C:/texts/book.txt", u"\\/", u"C:/texts/"},
      {"Windows, both, the last wins", u"C:\\a/b\\c.txt", u"\\/", u"C:\\a/b\\"},
      {"Windows, share", u"\\\\server\\share\\book.txt", u"\\/", u"\\\\server\\share\\"},
      {"Windows, drive-relative", u"C:book.txt", u"\\/", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FolderPart(c.path, c.separators), c.folder);
  }
}

// Existence is answered from a set, so no disk is touched. "/home/u/" is listed with its trailing
// slash, the form FolderPart returns, so the field's folder is checked in that form. A bare name
// or an empty field has no folder part and falls through to the last folder. When that one is gone
// too, the result is empty.
TEST(DialogStartFolder, PrefersTheFieldsFolderThenTheLastOneThenNone) {
  const std::set<std::u16string> existing = {u"/home/u/", u"/home/u/texts", u"texts/"};
  const auto exists = [&existing](const std::u16string& folder) { return existing.count(folder) > 0; };
  struct {
    const char* name;
    std::u16string_view field;
    std::u16string_view last;
    std::u16string_view start;
  } const cases[] = {
      {"the field's folder", u"/home/u/book.txt", u"/home/u/texts", u"/home/u/"},
      {"the field's folder, file missing", u"/home/u/none.txt", u"", u"/home/u/"},
      {"the field's relative folder", u"texts/book.txt", u"/home/u/texts", u"texts/"},
      {"the field's folder missing", u"/gone/book.txt", u"/home/u/texts", u"/home/u/texts"},
      {"a bare name in the field", u"book.txt", u"/home/u/texts", u"/home/u/texts"},
      {"an empty field", u"", u"/home/u/texts", u"/home/u/texts"},
      {"nothing confirmed yet", u"book.txt", u"", u""},
      {"the last folder gone too", u"/gone/book.txt", u"/gone", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // POSIX separators only, so the Windows forms are covered by FolderPart's cases alone.
    EXPECT_EQ(DialogStartFolder(c.field, c.last, std::u16string_view(u"/"), exists), c.start);
  }
}

}  // namespace
