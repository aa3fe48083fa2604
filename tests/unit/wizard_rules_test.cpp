#include "install/wizard_rules.h"

#include <gtest/gtest.h>

namespace install {
namespace {

TEST(WizardRulesVersionTest, ExistingInstallationQuestionString) {
  EXPECT_EQ(install::ExistingInstallationString(false, "1.0", "1.0"), 3);
  EXPECT_EQ(install::ExistingInstallationString(true, "  ", "1.0"), 3);
  EXPECT_EQ(install::ExistingInstallationString(true, "1.0", ""), 3);
  EXPECT_EQ(install::ExistingInstallationString(true, "1.0", "1.0"), 4);
  EXPECT_EQ(install::ExistingInstallationString(true, "1.0", "1.1"), 5);
  EXPECT_EQ(install::ExistingInstallationString(true, "2.0", "1.1"), 6);
}

TEST(WizardRulesVersionTest, UpdateInPlaceWarningAndUpgrade) {
  // Without the must-uninstall option any installed copy is updated in place.
  EXPECT_TRUE(install::MayUpdateInPlace(false, "", "0.1"));
  // With it, only a copy of at least the minimum upgradable version.
  EXPECT_FALSE(install::MayUpdateInPlace(true, "", "9.0"));
  EXPECT_TRUE(install::MayUpdateInPlace(true, "2.0", "2.0"));
  EXPECT_TRUE(install::MayUpdateInPlace(true, "2.0", "2.1"));
  EXPECT_FALSE(install::MayUpdateInPlace(true, "2.0", "1.9"));
  EXPECT_FALSE(install::MayUpdateInPlace(true, "2.0", ""));

  EXPECT_FALSE(install::NeedsVersionWarning(false, "1.0", "2.0"));
  EXPECT_FALSE(install::NeedsVersionWarning(true, "", "2.0"));
  EXPECT_TRUE(install::NeedsVersionWarning(true, "1.0", "2.0"));
  EXPECT_FALSE(install::NeedsVersionWarning(true, "2.0", "2.0"));
  EXPECT_TRUE(install::NeedsVersionWarning(true, "5.0", " "));  // a blank warning version always warns

  EXPECT_TRUE(install::IsOlderVersion("1.0", "1.1"));
  EXPECT_FALSE(install::IsOlderVersion("1.1", "1.1"));
  EXPECT_FALSE(install::IsOlderVersion("", "1.1"));
  EXPECT_FALSE(install::IsOlderVersion("1.0", ""));
}

struct SyntaxCase {
  const char* directory;
  bool valid;
};

TEST(WizardRulesDirectoryTest, SyntaxCheck) {
  const SyntaxCase cases[] = {
      {"C:\\Program Files\\App", true},
      {"\"C:\\Program Files\\App\"", true},  // enclosing quotes are not part of the path
      {"\\\\server\\share\\app", true},
      {"c:\\", true},
      {"C:\\a\\\\b", false},                  // doubled backslash inside
      {"\\\\\\server", false},                // a third backslash doubles one
      {"C:App", false},                       // no backslash after the drive
      {"1:\\App", false},                     // the drive is not a letter
      {"C:\\a:b", false},
      {"C:\\a/b", false},
      {"C:\\a*b", false},
      {"C:\\a?b", false},
      {"C:\\a;b", false},
      {"C:\\a|b", false},
      {"C:\\a<b>", false},
      {"C:\\a\"b", false},
      {"\"C:\\App", false},                   // one quote only stays in the path
      {"App", false},                         // relative
      {"\\App", false},
      {"", false},
  };
  for (const SyntaxCase& c : cases) {
    EXPECT_EQ(install::IsDirectorySyntaxValid(c.directory), c.valid) << c.directory;
  }
}

TEST(WizardRulesDirectoryTest, DriveNetworkRootAndSameFolder) {
  EXPECT_EQ(install::DirectoryDriveLetter("D:\\x"), 'D');
  EXPECT_EQ(install::DirectoryDriveLetter("\\\\server\\x"), 0);
  EXPECT_EQ(install::DirectoryDriveLetter("1:\\x"), 0);
  EXPECT_EQ(install::DirectoryDriveLetter("C"), 0);

  EXPECT_TRUE(install::IsUncPath("\\\\server\\share\\app"));
  EXPECT_FALSE(install::IsUncPath("C:\\\\x"));

  EXPECT_TRUE(install::IsDriveRootPath("C:\\"));
  EXPECT_TRUE(install::IsDriveRootPath("C:"));
  EXPECT_FALSE(install::IsDriveRootPath("C:\\a"));

  EXPECT_TRUE(install::IsSameFolderText("C:\\Program Files\\", "c:\\program files"));
  EXPECT_TRUE(install::IsSameFolderText("C:\\Program Files\\\\", "C:\\Program Files"));
  EXPECT_FALSE(install::IsSameFolderText("C:\\Program Files\\App", "C:\\Program Files"));

  EXPECT_EQ(install::WithoutEnclosingQuotes("\"C:\\A B\""), core::String("C:\\A B"));
  EXPECT_EQ(install::WithoutEnclosingQuotes("\"C:\\A B"), core::String("\"C:\\A B"));
}

TEST(WizardRulesDirectoryTest, SpaceNeededRoundsEachFileToClusters) {
  const int sizes[] = {0, 1, 4096, 4097, -5};
  // 0 + 4096 + 4096 + 8192 + 0 (a negative size counts as empty) on top of the overhead.
  EXPECT_EQ(install::SpaceNeeded(1000, sizes, 5, 4096), 1000 + 16384);
  // An unreadable cluster size counts as 4,096.
  EXPECT_EQ(install::SpaceNeeded(0, sizes, 5, -1), 16384);
  EXPECT_EQ(install::SpaceNeeded(0, sizes, 5, 512), 0 + 512 + 4096 + 4608 + 0);
  EXPECT_EQ(install::SpaceNeeded(7, nullptr, 0, 4096), 7);
  // Sizes above 2 GiB in total do not wrap: 2 x 488,282 clusters.
  const int big[] = {2000000000, 2000000000};
  EXPECT_EQ(install::SpaceNeeded(0, big, 2, 4096), INT64_C(4000006144));
}

}  // namespace
}  // namespace install
