// One settings block written out byte by byte: the engine's reader must read every field of it
// as written here, and the builder's writer must produce exactly these bytes for the same values,
// so that a mistake made the same way on both sides still shows. The block is as small as the
// format allows (no optional parts, empty lists, one language with one string); each field holds
// a value of its own, so that two fields read in the wrong order or width cannot look right.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "builder/settings_writer.h"
#include "payload/language.h"
#include "payload/settings.h"
#include "payload/settings_hooks.h"

namespace payload {
namespace {

// Numbered as the fields of the stored settings block.
const unsigned char kGolden[] = {
    0x00, 0x21, 0x40, 0x80,                          // 1  F1 0x80402100
    0x40, 0x80, 0x00, 0x02,                          //    F2 0x02008040
    0x04, 0x01, 0x00, 0x00,                          // 2  F3 0x00000104
    0x02,                                            // 3  automatic mode choice
    'T', 0,                                          // 4  taskbar text
    't', 0,                                          // 5  title
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,  // 6  title size 1.5
    0x07, 0x00, 0x00, 0x00,                          // 7  progress position
    0x02, 0x01,                                      // 8  status delay 258
    0x09,                                            // 9  shortcut mode
    0xD1, 0x07, 0x00, 0x00,                          // 10 uninstaller time: year 2001,
    0x02, 0x00, 0x00, 0x00,                          //    month,
    0x03, 0x00, 0x00, 0x00,                          //    day,
    0x04, 0x00, 0x00, 0x00,                          //    hour,
    0x05, 0x00, 0x00, 0x00,                          //    minute,
    0x06, 0x00, 0x00, 0x00,                          //    second
    'P', 0,                                          // 11 publisher
    'N', 0,                                          // 12 product name
    'E', 0,                                          // 13 product description
    0x01,                                            // 14 shared folder base
    'S', 0,                                          // 15 shared path
    'M', 0,                                          // 16 Start-menu group
    'V', 0,                                          // 17 display version
    'I', 0,                                          // 18 default directory
    'R', 0,                                          // 19 product registry key
    0x14, 0x00, 0x00, 0x00,                          // 20 bitmap size
    0x15, 0x00, 0x00, 0x00,                          // 21 stretch mode
    0x00, 0x00, 0x00, 0x00,                          // 22 licence texts: none
    0x00, 0x00, 0x00, 0x00,                          // 23 readme texts: none
    'u', 0,                                          // 24 uninstall subfolder
    'v', 0,                                          // 25 volume base name
    'f', 0,                                          // 26 uninstaller file name
    'n', 0,                                          // 27 uninstall name
    'i', 0,                                          // 28 installation folder value
    'w', 0,                                          // 29 wizard subtitle
    0x1E,                                            // 30 side picture frame
    0x11, 0x22, 0x33, 0x00,                          // 31 title colour
    0x20,                                            // 32 title shadow
    0x21,                                            // 33 title position
    'F', 0,                                          // 34 title font
    0x23, 0x00, 0x00, 0x00,                          // 35 top colour
    0x24, 0x00, 0x00, 0x00,                          // 36 bottom colour
    0x00, 0x00, 0x00, 0x00,                          // 37 background bitmap: none (no TPI)
    0x00,                                            // 38 subtitle position: none
                                                     // 39 master product: not an add-on
    'd', 0,                                          // 40 desktop folder name
    0x00, 0x00, 0x00, 0x00,                          // 41 desktop folder icon: none
    '1', 0, '2', 0, '3', 0, '4', 0,                  // 42 batches: pre-installation,
                                                     //    post-installation, installation exit,
    '5', 0, '6', 0, '7', 0,                          //    uninstall 1 and 2, upgrade, reinstall
    0x2B, 0x00, 0x00, 0x00,                          // 43 date: day number,
    0x0C, 0x00, 0x00, 0x00,                          //    month,
    0x1F, 0x00, 0x00, 0x00,                          //    day,
    0xCF, 0x07, 0x00, 0x00,                          //    year 1999,
    0x05, 0x00, 0x00, 0x00,                          //    weekday
    0x2C, 0x00, 0x00, 0x00,                          // 44 refused Windows versions
    0x01,                                            // 45 archive in the file
    0x02,                                            // 46 administrator requirement
    'X', 0, 'Y', 0, 'Z', 0,                          // 47 exit file, exit program, second
    'K', 0, 'L', 0, 'O', 0,                          //    exit file, install, upgrade and
                                                     //    reinstall notifications
    'H', 0,                                          // 48 uninstall notification
    0x31, 0x00, 0x00, 0x00,                          // 49 first volume identifier
    'W', 0,                                          // 50 warning version
    'p', 0,                                          // 51 password
    'm', 0,                                          // 52 minimum upgradable version
    'z', 0,                                          // 53 firewall list
    0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // 54 wizard page options 1 to 8
    0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
    0x05, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
    0x07, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,
                                                     // 55 uninstaller icon: no uninstaller
    '~', '~', 'T', 'H', 'E', ' ', 'E', 'N', 'D', '~', '~', 0,  // 56 deletion rules: none
    0x00, 0x00, 0x00, 0x00,                          // 57 associations: none
    0x00, 0x00, 0x00, 0x00,                          // 58 shortcuts: none
    'q', 0, 'Q', 0,                                  // 59 root shortcut target and name
    0x00, 0x00, 0x00, 0x00,                          // 60 registry values: none
    '~', '~', 'T', 'H', 'E', '~', 'E', 'N', 'D', '~', '~', 0,  // 61 AutoClose entries: none
    0x01,                                            // 62 one language,
    0x01, 0x00, 0x00, 0x00,                          //    one string
    'E', 'n', 'g', 'l', 'i', 's', 'h', 0,            // 63 the language's name
    '!', 0,                                          // 64 string 0 in English
    0x97, 0x2B, 0xE8, 0xD3,                          // 65 end marker
};

// The same values as the builder holds them.
builder::SettingsData GoldenData() {
  builder::SettingsData d;
  d.F1 = 0x80402100;
  d.F2 = 0x02008040;
  d.F3 = 0x00000104;
  d.automatic_mode_choice = 2;
  d.TaskbarText = "T";
  d.title_text = "t";
  d.TitleSize = 1.5;
  d.progress_position = 7;
  d.status_delay = 258;
  d.ShortcutMode = 9;
  d.uninstaller_time.year = 2001;
  d.uninstaller_time.month = 2;
  d.uninstaller_time.day = 3;
  d.uninstaller_time.hour = 4;
  d.uninstaller_time.minute = 5;
  d.uninstaller_time.second = 6;
  d.Publisher = "P";
  d.product_name = "N";
  d.product_description = "E";
  d.shared_folder_base = 1;
  d.SharedPath = "S";
  d.ProductStartMenu = "M";
  d.DisplayVersion = "V";
  d.default_directory = "I";
  d.ProductRegistry = "R";
  d.BitmapSize = 0x14;
  d.StretchMode = 0x15;
  d.UninstallSubdir = "u";
  d.volume_base_name = "v";
  d.uninstaller_file_name = "f";
  d.uninstall_name = "n";
  d.installation_folder_value = "i";
  d.wizard_subtitle = "w";
  d.side_picture_frame = 0x1E;
  d.TitleColor = 0x332211;
  d.TitleShadow = 0x20;
  d.TitlePosition = 0x21;
  d.TitleFont = "F";
  d.TopColor = 0x23;
  d.BottomColor = 0x24;
  d.desktop_folder_name = "d";
  d.pre_installation_batch = "1";
  d.post_installation_batch = "2";
  d.installation_exit_batch = "3";
  d.UninstallBatch1 = "4";
  d.UninstallBatch2 = "5";
  d.upgrade_batch = "6";
  d.reinstall_batch = "7";
  d.date_value.day_number = 0x2B;
  d.date_value.month = 12;
  d.date_value.day = 31;
  d.date_value.year = 1999;
  d.date_value.weekday = 5;
  d.refused_windows_versions = 0x2C;
  d.archive_in_file = 1;
  d.administrator_requirement = 2;
  d.exit_file = "X";
  d.exit_program = "Y";
  d.second_exit_file = "Z";
  d.install_notify_url = "K";
  d.upgrade_notify_url = "L";
  d.reinstall_notify_url = "O";
  d.NotifyURL = "H";
  d.first_volume_id = 0x31;
  d.warning_version = "W";
  d.password = "p";
  d.minimum_upgradable_version = "m";
  d.firewall_list = "z";
  for (uint32_t i = 0; i < kWizardPageOptionCount; ++i) d.wizard_page_options[i] = i + 1;
  d.root_shortcut_target = "q";
  d.root_shortcut_name = "Q";
  d.language_names = {"English"};
  d.strings = {{"!"}};
  return d;
}

void NoWindow() {}
void NoChecksum() {}
core::String WindowsDirectory() { return "C:\\WINDOWS"; }
core::String ProgramFiles() { return "C:\\Program Files"; }
core::String CommonFiles() { return "C:\\Program Files\\Common Files"; }
bool NoExpansion(core::String*) { return true; }
bool NoRedirection() { return false; }

std::string Text(const core::String& s) { return std::string(s.Text(), s.Length()); }

class SettingsGoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsHooks& hooks = ActiveSettingsHooks();
    hooks.create_installer_window = &NoWindow;
    hooks.verify_settings_checksum = &NoChecksum;
    hooks.windows_directory = &WindowsDirectory;
    hooks.program_files_folder = &ProgramFiles;
    hooks.common_files_folder = &CommonFiles;
    hooks.common_app_data_folder = &CommonFiles;
    hooks.expand_path_variables = &NoExpansion;
    hooks.disable_fs_redirection = &NoRedirection;
    ClearLanguages();
  }
  void TearDown() override {
    ActiveSettingsHooks() = DefaultSettingsHooks();
    Settings() = InstallSettings();
    ClearLanguages();
  }
};

TEST_F(SettingsGoldenTest, TheWriterWritesTheseBytes) {
  const core::String block = builder::EncodeSettings(GoldenData());
  EXPECT_EQ(Text(block), std::string(reinterpret_cast<const char*>(kGolden), sizeof(kGolden)));
}

TEST_F(SettingsGoldenTest, TheReaderReadsEveryField) {
  ReadInstallSettings(reinterpret_cast<const char*>(kGolden), static_cast<int>(sizeof(kGolden)));
  const InstallSettings& s = Settings();
  EXPECT_EQ(s.F1, 0x80402100u);
  EXPECT_EQ(s.F2, 0x02008040u);
  EXPECT_EQ(s.F3, 0x00000104u);
  EXPECT_EQ(s.automatic_mode_choice, 2);
  EXPECT_EQ(Text(s.TaskbarText), "T");
  EXPECT_EQ(Text(s.title_text), "t");
  EXPECT_EQ(s.TitleSize, 1.5);
  EXPECT_EQ(s.progress_position, 7u);
  EXPECT_EQ(s.status_delay, 258);
  EXPECT_EQ(s.ShortcutMode, 9);
  EXPECT_EQ(s.uninstaller_time.year, 2001);
  EXPECT_EQ(s.uninstaller_time.month, 2);
  EXPECT_EQ(s.uninstaller_time.day, 3);
  EXPECT_EQ(s.uninstaller_time.hour, 4);
  EXPECT_EQ(s.uninstaller_time.minute, 5);
  EXPECT_EQ(s.uninstaller_time.second, 6);
  EXPECT_EQ(Text(s.Publisher), "P");
  EXPECT_EQ(Text(s.product_name), "N");
  EXPECT_EQ(Text(s.product_description), "E");
  EXPECT_EQ(s.shared_folder_base, 1);
  // The shared path stays relative without the uninstaller bit; the default directory is made
  // absolute against the program-files folder.
  EXPECT_EQ(Text(s.SharedPath), "S");
  EXPECT_EQ(Text(s.ProductStartMenu), "M");
  EXPECT_EQ(Text(s.default_directory), "C:\\Program Files\\I");
  EXPECT_EQ(Text(s.DisplayVersion), "V");
  EXPECT_EQ(Text(s.ProductRegistry), "R");
  EXPECT_EQ(s.BitmapSize, 0x14u);
  EXPECT_EQ(s.StretchMode, 0x15u);
  EXPECT_EQ(s.licence_texts.Count(), 0);
  EXPECT_EQ(s.readme_texts.Count(), 0);
  EXPECT_EQ(Text(s.UninstallSubdir), "u");
  EXPECT_EQ(Text(s.volume_base_name), "v");
  EXPECT_EQ(Text(s.uninstaller_file_name), "f");
  EXPECT_EQ(Text(s.uninstall_name), "n");
  EXPECT_EQ(Text(s.installation_folder_value), "i");
  EXPECT_EQ(Text(s.wizard_subtitle), "w");
  EXPECT_EQ(s.side_picture_frame, 0x1E);
  EXPECT_EQ(s.TitleColor, 0x332211u);
  EXPECT_EQ(s.TitleShadow, 0x20);
  EXPECT_EQ(s.TitlePosition, 0x21);
  EXPECT_EQ(Text(s.TitleFont), "F");
  EXPECT_EQ(s.TopColor, 0x23u);
  EXPECT_EQ(s.BottomColor, 0x24u);
  EXPECT_TRUE(s.background_bitmap.IsEmpty());
  EXPECT_EQ(s.subtitle_position, 0);
  EXPECT_EQ(Text(s.desktop_folder_name), "d");
  EXPECT_TRUE(s.desktop_folder_icon.IsEmpty());
  EXPECT_EQ(Text(s.pre_installation_batch), "1");
  EXPECT_EQ(Text(s.post_installation_batch), "2");
  EXPECT_EQ(Text(s.installation_exit_batch), "3");
  EXPECT_EQ(Text(s.UninstallBatch1), "4");
  EXPECT_EQ(Text(s.UninstallBatch2), "5");
  EXPECT_EQ(Text(s.upgrade_batch), "6");
  EXPECT_EQ(Text(s.reinstall_batch), "7");
  EXPECT_EQ(s.date_value.day_number, 0x2B);
  EXPECT_EQ(s.date_value.month, 12);
  EXPECT_EQ(s.date_value.day, 31);
  EXPECT_EQ(s.date_value.year, 1999);
  EXPECT_EQ(s.date_value.weekday, 5);
  EXPECT_EQ(s.refused_windows_versions, 0x2Cu);
  EXPECT_EQ(s.archive_in_file, 1);
  EXPECT_EQ(s.administrator_requirement, 2);
  EXPECT_EQ(Text(s.exit_file), "X");
  EXPECT_EQ(Text(s.exit_program), "Y");
  EXPECT_EQ(Text(s.second_exit_file), "Z");
  EXPECT_EQ(Text(s.install_notify_url), "K");
  EXPECT_EQ(Text(s.upgrade_notify_url), "L");
  EXPECT_EQ(Text(s.reinstall_notify_url), "O");
  EXPECT_EQ(Text(s.NotifyURL), "H");
  EXPECT_EQ(s.first_volume_id, 0x31u);
  EXPECT_EQ(Text(s.warning_version), "W");
  EXPECT_EQ(Text(s.password), "p");
  EXPECT_EQ(Text(s.minimum_upgradable_version), "m");
  EXPECT_EQ(Text(s.firewall_list), "z");
  for (int i = 0; i < kWizardPageOptionCount; ++i) {
    EXPECT_EQ(s.wizard_page_options[i], static_cast<uint32_t>(i + 1)) << i;
  }
  EXPECT_TRUE(s.uninstaller_icon.IsEmpty());
  EXPECT_EQ(s.deletion_rules.Count(), 0);
  EXPECT_EQ(s.associations.Count(), 0);
  EXPECT_EQ(s.shortcuts.Count(), 0);
  EXPECT_EQ(Text(s.root_shortcut_target), "q");
  EXPECT_EQ(Text(s.root_shortcut_name), "Q");
  EXPECT_EQ(s.registry_values.Count(), 0);
  EXPECT_EQ(s.auto_close.Count(), 0);
  const LanguageSet& languages = Languages();
  ASSERT_EQ(languages.names.Count(), 1);
  EXPECT_EQ(Text(languages.names.At(0)), "English");
  ASSERT_EQ(languages.texts.At(0).Count(), 1);
  EXPECT_EQ(Text(languages.texts.At(0).At(0)), "!");
}

}  // namespace
}  // namespace payload
