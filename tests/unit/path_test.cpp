/*
 * Checks the path functions of core as plain text operations, with tables that pair each input
 * with its expected results. Functions that edit their argument in place get a fresh String for
 * each row and each call, so no result feeds into another. The rows sit mostly at the edges: drive
 * roots, drive-relative paths, network shares, doubled backslashes and empty texts.
 */
#include "core/path.h"

#include <gtest/gtest.h>

namespace core {
namespace {

struct SplitCase {
  const char* path;
  // Index of the backslash or colon that ends the directory part, or -1 when there is none.
  int separator;
  const char* directory;
  const char* directory_with_slash;
  const char* file_name;
};

// The directory loses its final separator except where that would change its meaning: "C:\file"
// gives "C:\" and "C:file" gives "C:". The file name is taken after the last separator of the
// whole text, so in the rows with an unquoted ';' it does not belong to the directory found.
TEST(PathSplit, DirectoryAndFileNameParts) {
  const SplitCase cases[] = {
      {"C:\\dir\\file", 6, "C:\\dir", "C:\\dir\\", "file"},
      {"C:\\file", 2, "C:\\", "C:\\", "file"},
      {"C:file", 1, "C:", "C:", "file"},
      {"file", -1, "", "", "file"},
      {"", -1, "", "", ""},
      {"\\\\srv\\share\\x.txt", 11, "\\\\srv\\share", "\\\\srv\\share\\", "x.txt"},
      {"C:\\a\\b\\", 6, "C:\\a\\b", "C:\\a\\b\\", ""},
      // The search for the separator stops at the first ';' outside double quotes...
      {"C:\\a\\b;D:\\c\\d", 4, "C:\\a", "C:\\a\\", "d"},
      // ...but a quoted ';' does not stop it.
      {"\"C:\\a;b\\c\"", 7, "\"C:\\a;b", "\"C:\\a;b\\", "c\""},
      // Without a backslash before the ';' the first ':' counts.
      {"x:y;C:\\z", 1, "x:", "x:", "z"},
  };
  for (const auto& c : cases) {
    const String path(c.path);
    EXPECT_EQ(c.separator, SeparatorIndex(path)) << c.path;
    EXPECT_EQ(String(c.directory), DirectoryPart(path)) << c.path;
    EXPECT_EQ(String(c.directory_with_slash), DirectoryPartWithSlash(path)) << c.path;
    EXPECT_EQ(String(c.file_name), FileNamePart(path)) << c.path;
  }
}

// Only a dot after the last backslash counts, and of several dots the last: "x.tar.gz" gives index
// 5. "name." and a name without a dot both have an empty extension; only the index, 4 against -1,
// tells them apart.
TEST(PathExtension, IndexAndText) {
  const struct {
    const char* path;
    int index;
    const char* extension;
    const char* without_extension;
  } cases[] = {
      {"C:\\a.b\\c", -1, "", "C:\\a.b\\c"},
      {"x.tar.gz", 5, "gz", "x.tar"},
      {"C:\\dir\\readme.txt", 13, "txt", "C:\\dir\\readme"},
      {"name.", 4, "", "name"},
      {".profile", 0, "profile", ""},
      {"", -1, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.index, ExtensionIndex(c.path)) << c.path;
    EXPECT_EQ(String(c.extension), Extension(c.path)) << c.path;
    String cut(c.path);
    RemoveExtension(&cut);
    EXPECT_EQ(String(c.without_extension), cut) << c.path;
  }
}

// The separator goes with the directory when that is removed, and stays when the file name is
// removed. The colon in "C:file" works as a separator in both directions.
TEST(PathCut, RemoveDirectoryAndFileName) {
  const struct {
    const char* path;
    const char* without_directory;
    const char* without_file_name;
  } cases[] = {
      {"C:\\dir\\file.txt", "file.txt", "C:\\dir\\"},
      {"C:file", "file", "C:"},
      {"file", "file", ""},
      {"C:\\", "", "C:\\"},
  };
  for (const auto& c : cases) {
    String a(c.path);
    RemoveDirectory(&a);
    EXPECT_EQ(String(c.without_directory), a) << c.path;
    String b(c.path);
    RemoveFileName(&b);
    EXPECT_EQ(String(c.without_file_name), b) << c.path;
  }
}

// Exactly one backslash is wanted at the seam, whether base, name, both or neither bring one. "C:"
// gets none, because "C:\x" would name the root instead of the drive's current directory. With an
// empty base the name is taken as it stands.
TEST(PathJoin, AppendPathAndJoinPath) {
  const struct {
    const char* base;
    const char* name;
    const char* appended;
    const char* joined;
  } cases[] = {
      {"C:\\", "x", "C:\\x", "C:\\x"},
      {"C:\\dir\\", "\\x", "C:\\dir\\x", "C:\\dir\\x"},
      {"C:\\dir", "x", "C:\\dir\\x", "C:\\dir\\x"},
      {"C:", "x", "C:x", "C:x"},
      {"C:\\dir", "\\x", "C:\\dir\\x", "C:\\dir\\x"},
      {"C:\\dir\\\\", "\\x", "C:\\dir\\\\x", "C:\\dir\\\\x"},  // only one backslash goes
      {"", "x", "x", "x"},
      {"", "\\x", "\\x", "\\x"},
      {"C:\\dir", "", "C:\\dir\\", "C:\\dir"},  // JoinPath keeps the directory as it is
  };
  for (const auto& c : cases) {
    String base(c.base);
    AppendPath(&base, c.name);
    EXPECT_EQ(String(c.appended), base) << c.base << " + " << c.name;
    EXPECT_EQ(String(c.joined), JoinPath(c.base, c.name)) << c.base << " + " << c.name;
  }
}

// AddExtension appends even after an existing extension, ChangeExtension replaces it, and
// AddDefaultExtension acts only where there is none. The dot in front of the new extension is
// optional. An empty one adds nothing but makes ChangeExtension cut the old one off, so "a.log"
// becomes "a".
TEST(PathExtension, AddChangeAndDefault) {
  const struct {
    const char* path;
    const char* ext;
    const char* added;
    const char* changed;
    const char* defaulted;
  } cases[] = {
      {"a", "txt", "a.txt", "a.txt", "a.txt"},
      {"a", ".txt", "a.txt", "a.txt", "a.txt"},
      {"a.log", "txt", "a.log.txt", "a.txt", "a.log"},
      {"C:\\d.x\\a", "txt", "C:\\d.x\\a.txt", "C:\\d.x\\a.txt", "C:\\d.x\\a.txt"},
      {"  ", "txt", "  .txt", "  .txt", "  "},  // blank: no default extension
      {"a.log", "", "a.log", "a", "a.log"},
  };
  for (const auto& c : cases) {
    String added(c.path), changed(c.path), defaulted(c.path);
    AddExtension(&added, c.ext);
    ChangeExtension(&changed, c.ext);
    AddDefaultExtension(&defaulted, c.ext);
    EXPECT_EQ(String(c.added), added) << c.path << " / " << c.ext;
    EXPECT_EQ(String(c.changed), changed) << c.path << " / " << c.ext;
    EXPECT_EQ(String(c.defaulted), defaulted) << c.path << " / " << c.ext;
  }
}

// Absolute means two leading backslashes, or a letter, a colon and a backslash. "c:x" and "\x"
// still depend on a current directory or drive.
TEST(PathAbsolute, IsAbsolutePath) {
  EXPECT_TRUE(IsAbsolutePath("\\\\srv\\share"));
  EXPECT_TRUE(IsAbsolutePath("c:\\"));
  EXPECT_FALSE(IsAbsolutePath("c:"));
  EXPECT_FALSE(IsAbsolutePath("c:x"));
  EXPECT_FALSE(IsAbsolutePath("\\x"));
  EXPECT_FALSE(IsAbsolutePath("1:\\x"));
  EXPECT_FALSE(IsAbsolutePath(""));
}

// In "..\b" against "C:\x\y" the reference drops y, giving "C:\x\b". A path with only a drive
// takes the base's directories but keeps its own drive, so "D:b" against "C:\x" becomes "D:\x\b".
// In the rows where the function returns false, the path is left as it was.
TEST(PathAbsolute, MakeAbsolute) {
  const struct {
    const char* path;
    const char* base;
    // Lets a base such as "rel\dir" through; without it a relative base makes the call fail.
    bool base_may_be_relative;
    bool changed;
    const char* result;
  } cases[] = {
      {"..\\b", "C:\\x\\y", false, true, "C:\\x\\b"},
      {"\\b", "D:\\x", false, true, "D:\\b"},
      {"b", "C:\\x", false, true, "C:\\x\\b"},
      {"b", "C:\\", false, true, "C:\\b"},
      {"  b  ", "  C:\\x  ", false, true, "C:\\x\\b"},
      {"..\\..\\b", "C:\\x\\y\\", false, true, "C:\\b"},
      // The climb stops at the root; the rest of the references stay.
      {"..\\..\\b", "C:\\x", false, true, "C:\\..\\b"},
      {"C:b", "C:\\x\\y", false, true, "C:\\x\\y\\b"},
      {"D:b", "C:\\x", false, true, "D:\\x\\b"},
      {"b", "\\\\srv\\share", false, true, "\\\\srv\\share\\b"},
      {"b", "\\x", false, true, "\\x\\b"},  // a base starting with a backslash is accepted
      {"\\\\srv\\b", "C:\\x", false, false, "\\\\srv\\b"},
      {"E:\\b", "C:\\x", false, false, "E:\\b"},
      {"b", "rel\\dir", false, false, "b"},
      {"b", "rel\\dir", true, true, "rel\\dir\\b"},
      {"", "C:\\x", false, false, ""},
      {"b", "", false, false, "b"},
      {"\\b", "\\\\srv\\share", false, false, "\\b"},  // no drive to give
  };
  for (const auto& c : cases) {
    String path(c.path);
    EXPECT_EQ(c.changed, MakeAbsolute(&path, c.base, c.base_may_be_relative))
        << c.path << " against " << c.base;
    EXPECT_EQ(String(c.result), path) << c.path << " against " << c.base;
  }
}

// PATH_ALLOW_STAR admits '*' but still refuses '?', while PATH_ALLOW_WILDCARDS takes both. Quotes
// are accepted only as a pair around the whole path, so outer spaces have to be removed with
// PATH_TRIM before they are recognised.
TEST(PathValid, IsValidPath) {
  const struct {
    const char* text;
    unsigned options;
    bool valid;
  } cases[] = {
      {"C:\\Program Files\\App", 0, true},
      {"\\\\srv\\share\\x", 0, true},
      {"\"C:\\Program Files\"", 0, true},
      {"", 0, false},
      {"\"\"", 0, false},
      {"1:\\x", 0, false},
      {"C:\\a:b", 0, false},
      {"C:\\a\\\\b", 0, false},
      {"\\\\\\x", 0, false},
      {"C:\\a/b", 0, false},
      {"C:\\a<b", 0, false},
      {"C:\\a|b", 0, false},
      {"C:\\a;b", 0, false},
      {"C:\\*.txt", 0, false},
      {"C:\\*.txt", PATH_ALLOW_STAR, true},
      {"C:\\?.txt", PATH_ALLOW_STAR, false},
      {"C:\\?*.txt", PATH_ALLOW_WILDCARDS, true},
      {"  C:\\x  ", 0, false},  // untrimmed, the colon is not in second place
      {" \"C:\\x\" ", 0, false},
      {" \"C:\\x\" ", PATH_TRIM, true},
      {"   ", PATH_TRIM, false},
  };
  for (const auto& c : cases) {
    // The brackets make leading and trailing spaces visible in a failure message.
    EXPECT_EQ(c.valid, IsValidPath(c.text, c.options)) << "[" << c.text << "] " << c.options;
  }
}

// The base is compared without regard to case and must end at a folder bound, which keeps "C:\App"
// from matching "C:\Apps\x.dll". A path equal to the base is not shortened to nothing: the call
// returns false and leaves it alone.
TEST(PathCompare, RemoveBaseAndSamePath) {
  const struct {
    const char* path;
    const char* base;
    bool removed;
    const char* result;
  } cases[] = {
      {"C:\\App\\bin\\x.dll", "c:\\app", true, "bin\\x.dll"},
      {"C:\\App\\bin\\x.dll", "C:\\App\\", true, "bin\\x.dll"},
      {"C:\\Apps\\x.dll", "C:\\App", false, "C:\\Apps\\x.dll"},
      {"C:\\App", "C:\\App", false, "C:\\App"},
      {"C:\\App\\x", "", false, "C:\\App\\x"},
  };
  for (const auto& c : cases) {
    String path(c.path);
    EXPECT_EQ(c.removed, RemoveBase(&path, c.base)) << c.path << " - " << c.base;
    EXPECT_EQ(String(c.result), path) << c.path << " - " << c.base;
  }

  // Outer spaces, letter case and one final backslash do not matter, which makes the root "C:\"
  // equal to "c:".
  EXPECT_TRUE(SamePath("C:\\Windows", " c:\\WINDOWS\\ "));
  EXPECT_TRUE(SamePath("C:\\", "c:"));
  EXPECT_FALSE(SamePath("C:\\Windows\\\\", "C:\\Windows"));  // only one final backslash goes
  EXPECT_FALSE(SamePath("C:\\Windows", "C:\\Windows32"));
}

// The digits at the end of the name before its last dot are raised by one, and a name without any
// gets 2. Leading zeros keep the width, so 009 becomes 010, while 9 and 99 grow by a digit to 10
// and 100.
TEST(PathNumbered, NextNumberedName) {
  const struct {
    const char* path;
    const char* next;
  } cases[] = {
      {"C:\\d\\report.txt", "C:\\d\\report2.txt"},
      {"C:\\d\\report2.txt", "C:\\d\\report3.txt"},
      {"C:\\d\\report9.txt", "C:\\d\\report10.txt"},
      {"C:\\d\\img009.bmp", "C:\\d\\img010.bmp"},
      {"C:\\d\\99", "C:\\d\\100"},
      {"C:\\d1.x\\name", "C:\\d1.x\\name2"},  // the directory's digits and dot are not the name's
      {"a.tar.gz", "a.tar2.gz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(String(c.next), NextNumberedName(c.path)) << c.path;
  }
}

}  // namespace
}  // namespace core
