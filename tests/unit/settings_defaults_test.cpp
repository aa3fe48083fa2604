// The derived settings fields: shared path, Start-menu group and the default installation
// directory with its "<master>" and registry forms.
#include "payload/settings_defaults.h"

#include <gtest/gtest.h>

#include "payload/settings_hooks.h"
#include "support/scoped_state_reset.h"

namespace payload {
namespace {

using core::String;

// The stub folders are fixed so that the expected strings below can be written out in full and do
// not depend on the machine running the test.
String TestWindows() { return "C:\\WINDOWS"; }
String TestProgramFiles() { return "C:\\Program Files (x86)"; }
bool TestExpand(String* text) {
  // The one variable this stub knows. A stored "%InstallerDir%\Tool" becomes "E:\dl\Tool", which
  // is already absolute and so gets no Program Files prefix.
  text->Replace("%InstallerDir%", "E:\\dl", core::FIND_NOCASE);
  return true;
}

class SettingsDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsHooks& hooks = ActiveSettingsHooks();
    hooks.windows_directory = &TestWindows;
    hooks.program_files_folder = &TestProgramFiles;
    hooks.expand_path_variables = &TestExpand;
  }

  // As a member it is constructed before SetUp installs the stubs and destroyed after the test
  // body has finished with them.
  engine::ScopedStateReset reset_;
};

TEST_F(SettingsDefaultsTest, SharedPathAndStartMenuGroup) {
  // A stored value wins over both fallbacks; after it come the publisher and then the product
  // name. The publisher " \t" is passed over because it holds nothing but white space.
  EXPECT_STREQ("Stored", DefaultSharedPath("Stored", "Maker", "Tool").Text());
  EXPECT_STREQ("Maker", DefaultSharedPath("", "Maker", "Tool").Text());
  EXPECT_STREQ("Tool", DefaultSharedPath("", " \t", "Tool").Text());

  EXPECT_STREQ("Stored", DefaultStartMenuGroup("Stored", "Maker", "Tool").Text());
  // Unlike the shared path, the group joins publisher and product with a backslash. An empty
  // publisher takes the separator with it, leaving "Tool" and not "\Tool".
  EXPECT_STREQ("Maker\\Tool", DefaultStartMenuGroup("", "Maker", "Tool").Text());
  EXPECT_STREQ("Tool", DefaultStartMenuGroup("", "", "Tool").Text());

  // Only the first " (x86)" of the base goes, and only on a 64-bit installation.
  String path = "Maker";
  MakeSharedPathAbsolute(&path, "C:\\Program Files (x86)\\Common Files (x86)", true);
  EXPECT_STREQ("C:\\Program Files\\Common Files (x86)\\Maker", path.Text());
  path = "Maker";
  MakeSharedPathAbsolute(&path, "C:\\Program Files (x86)\\Common Files", false);
  EXPECT_STREQ("C:\\Program Files (x86)\\Common Files\\Maker", path.Text());
  // A path that already names a drive is kept as it is, and the base folder is ignored.
  path = "D:\\Shared";
  MakeSharedPathAbsolute(&path, "C:\\ProgramData", false);
  EXPECT_STREQ("D:\\Shared", path.Text());
}

TEST_F(SettingsDefaultsTest, DefaultDirectoryForms) {
  struct Case {
    const char* stored;
    bool sixty_four_bit;
    const char* expected;
    DirectoryForm form;
  };
  // A marker must be the whole text to count: "<master>" in either case stays as written, while
  // "<master>\sub" is treated as a relative path. "<os>" also works as the start of a longer path.
  const Case cases[] = {
      {"", false, "C:\\Program Files (x86)\\Tool", DirectoryForm::kPath},
      {"", true, "C:\\Program Files\\Tool", DirectoryForm::kPath},
      {"Maker\\Tool", false, "C:\\Program Files (x86)\\Maker\\Tool", DirectoryForm::kPath},
      {"<os>\\Tool", false, "C:\\WINDOWS\\Tool", DirectoryForm::kPath},
      {"<OS>", false, "C:\\WINDOWS", DirectoryForm::kPath},
      {"%InstallerDir%\\Tool", false, "E:\\dl\\Tool", DirectoryForm::kPath},
      {"D:\\Apps", true, "D:\\Apps", DirectoryForm::kPath},
      {"<master>", false, "<master>", DirectoryForm::kMaster},
      {"<MASTER>", true, "<MASTER>", DirectoryForm::kMaster},
      {"HKLM\\Software\\Maker\\Dir", false, "HKLM\\Software\\Maker\\Dir", DirectoryForm::kRegistry},
      {"HKCU\\Software\\Maker\\Dir", false, "HKCU\\Software\\Maker\\Dir", DirectoryForm::kRegistry},
      // Lower case is no registry reference and becomes a folder under Program Files.
      {"hklm\\Software", false, "C:\\Program Files (x86)\\hklm\\Software", DirectoryForm::kPath},
      {"<master>\\sub", false, "C:\\Program Files (x86)\\<master>\\sub", DirectoryForm::kPath},
  };
  for (const Case& c : cases) {
    const String result = ResolveDefaultDirectory(c.stored, "Tool", c.sixty_four_bit);
    EXPECT_STREQ(c.expected, result.Text()) << c.stored;
    // The form is taken from the resolved text, not from the stored one. For "<master>\sub" the
    // resolved text begins with C:\Program Files (x86), so it is classed as a plain path.
    EXPECT_EQ(c.form, InstallationDirectoryForm(result)) << c.stored;
  }
}

}  // namespace
}  // namespace payload
