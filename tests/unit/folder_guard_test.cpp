/*
 * Pins down which folders count as protected: roots, the folders of a given list and the ancestors
 * of those. GuardedForm reduces a path to a form that can be compared, IsRootFolder judges a path
 * without any list, and IsProtectedFolder gives the verdict for a path and a list. The tables
 * spell folders with different case and trailing backslashes, so the verdicts must not depend on
 * spelling.
 */
#include "uninstall/folder_guard.h"

#include <gtest/gtest.h>

namespace uninstall {
namespace {

core::Array<core::String> Folders(std::initializer_list<const char*> names) {
  core::Array<core::String> folders;
  for (const char* name : names) folders.Append(core::String(name));
  return folders;
}

TEST(FolderGuardTest, GuardedFormDropsBlanksTrailingBackslashesAndCase) {
  // The blank after the last two backslashes has to go first, or they would not be at the end when
  // trailing backslashes are dropped.
  EXPECT_STREQ("c:\\program files\\app", GuardedForm("  C:\\Program Files\\App\\\\ ").Text());
  EXPECT_STREQ("c:", GuardedForm("C:\\").Text());
  // The two leading backslashes mark a network path and must stay; only the trailing one goes.
  EXPECT_STREQ("\\\\server\\share", GuardedForm("\\\\Server\\Share\\").Text());
}

TEST(FolderGuardTest, RootsAreAlwaysProtected) {
  // With an empty list, a true verdict can come from the root rule alone.
  const core::Array<core::String> none;
  struct Case {
    const char* folder;
    bool root;
  } cases[] = {
      {"", true},
      {"   ", true},
      {"C:", true},
      {"c:\\", true},
      {"D:\\\\", true},
      {"\\\\server", true},
      {"\\\\server\\", true},
      {"\\\\server\\share", true},
      {"\\\\server\\share\\", true},
      {"App", true},
      {"\\\\server\\share\\App", false},
      {"C:\\App", false},
      {"C:\\App\\Sub\\", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(c.root, IsRootFolder(c.folder));
    EXPECT_EQ(c.root, IsProtectedFolder(c.folder, none));
  }
}

TEST(FolderGuardTest, ProtectsTheFoldersAndTheirAncestorsOnly) {
  const core::Array<core::String> protected_folders = Folders({
      "C:\\Users\\alice\\Start Menu\\Programs",
      "C:\\Users\\alice\\Desktop\\",
      "c:\\program files",
      "",
      "\\\\server\\share\\Profiles\\alice",
  });
  struct Case {
    const char* folder;
    bool is_protected;
  } cases[] = {
      // The folders themselves, in any case and with trailing backslashes.
      {"C:\\Users\\alice\\Start Menu\\Programs", true},
      {"c:\\users\\ALICE\\start menu\\programs\\", true},
      {"C:\\Users\\alice\\Desktop", true},
      {"C:\\Program Files\\\\", true},
      // Ancestors of one.
      {"C:\\Users\\alice\\Start Menu", true},
      {"C:\\Users\\alice", true},
      {"C:\\USERS", true},
      {"\\\\server\\share\\Profiles", true},
      // Below one, or merely sharing a prefix of its name.
      {"C:\\Users\\alice\\Start Menu\\Programs\\Vendor", false},
      {"C:\\Users\\alice\\Desktop\\Tool", false},
      {"C:\\Program Files\\Vendor\\Tool", false},
      {"C:\\Program Files (x86)", false},
      {"C:\\Users\\ali", false},
      {"C:\\Users\\alice\\Desk", false},
      {"D:\\Users", false},
      {"\\\\server\\share\\Profiles\\alice\\Tool", false},
      {"\\\\server\\other\\Profiles", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // A name that merely begins alike must not match: C:\Users\ali starts C:\Users\alice as text,
    // but the next character there is c, not a backslash, so it is no ancestor.
    EXPECT_EQ(c.is_protected, IsProtectedFolder(c.folder, protected_folders));
  }
}

TEST(FolderGuardTest, AnEmptyListEntryProtectsNothingBeyondTheRoots) {
  const core::Array<core::String> blank_only = Folders({"", "  ", "\\"});
  EXPECT_FALSE(IsProtectedFolder("C:\\App", blank_only));
  EXPECT_TRUE(IsProtectedFolder("C:\\", blank_only));
}

}  // namespace
}  // namespace uninstall
