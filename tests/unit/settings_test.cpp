// The settings reader against the settings encoder: round trips of every field and list, the
// defaults that depend on other fields, the services called while reading, and every coded check.
#include "payload/settings.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builder/settings_writer.h"
#include "core/fatal.h"
#include "payload/container.h"
#include "payload/language.h"
#include "payload/settings_flags.h"
#include "payload/settings_hooks.h"
#include "support/scoped_state_reset.h"

namespace payload {
namespace {

using builder::EncodeSettings;
using builder::SettingsData;
using builder::SettingsLayout;
using core::String;

// Copies by length, so bytes after an embedded zero take part in a comparison. EXPECT_STREQ would
// stop at the zero and accept "Licence" for "Licence\0two".
std::string Bytes(const String& s) { return std::string(s.Text(), static_cast<size_t>(s.Length())); }

// What the test services saw.
struct Calls {
  int windows = 0;
  int checksums = 0;
  int expansions = 0;
  std::string order;             // 'W' window, 'C' checksum, in call order
  uint32_t progress_at_window = 0;  // field 7 as the window saw it
  // The start value is neither the 0 expected at the window nor the 9 stored in the block, so a
  // window hook that was not called cannot pass for a correct reading.
  uint8_t shortcut_mode_at_window = 0xEE;  // field 9 as the window saw it (not read yet)
  // An input to the hooks, unlike the other members: TestRedirection answers with it, and a test
  // sets it to false before reading.
  bool redirection_available = true;
};
// Global because the hooks are plain function pointers without a context argument. Counts add up
// over several reads in one test unless the test assigns a new Calls().
Calls g_calls;

void TestWindow() {
  ++g_calls.windows;
  g_calls.order += 'W';
  // Looks at the process-wide settings while the reader is still at work, which shows how far the
  // reading has come when the window is created.
  g_calls.progress_at_window = Settings().progress_position;
  g_calls.shortcut_mode_at_window = Settings().ShortcutMode;
}
void TestChecksum() {
  ++g_calls.checksums;
  g_calls.order += 'C';
}
String TestWindowsDirectory() { return "C:\\WINDOWS"; }
// The " (x86)" is there on purpose: the 64-bit test checks that it is removed or kept, depending
// on whether redirection can be controlled.
String TestProgramFiles() { return "C:\\Program Files (x86)"; }
String TestCommonFiles() { return "C:\\Program Files (x86)\\Common Files"; }
String TestAppData() { return "C:\\ProgramData"; }
// Stands in for the path variables: %ProgramsDir% only.
bool TestExpand(String* text) {
  // Counted so that a test can require exactly one expansion per read; a second pass over text
  // that is already expanded would show here.
  ++g_calls.expansions;
  text->Replace("%ProgramsDir%", "D:\\Apps", core::FIND_NOCASE);
  return true;
}
bool TestRedirection() { return g_calls.redirection_available; }

#if defined(__cpp_exceptions)
// A type of its own, so that the handler in StopCode catches this stop and lets any other
// exception through to the test framework.
struct CorruptStop {
  int code;
};
// The hook must not return, because the reader would then go on past the field it has just
// refused.
void ThrowingCorrupt(int code) { throw CorruptStop{code}; }
#else
// Built without exceptions (the Windows build): the hook jumps back into StopCode instead. The
// reader's frames in between are left without running their destructors, which only leaks.
std::jmp_buf g_corrupt_stop;
// Carries the code across the jump; the value given to longjmp merely tells StopCode that a jump
// took place.
int g_corrupt_code = 0;
[[noreturn]] void ThrowingCorrupt(int code) {
  g_corrupt_code = code;
  std::longjmp(g_corrupt_stop, 1);
}
#endif

// The exit tests match their pattern against what the child process writes to stderr, so the fatal
// message has to be sent there and flushed before the process ends.
void MessageToStderr(const char* message) {
  std::fputs(message, stderr);
  std::fflush(stderr);
}

// Each test gets a fresh fixture with stub services in place. Tests then go through Read when the
// block should be accepted, through StopCode when the stop code is wanted in this process, or
// through EXPECT_EXIT when the real ending of the process is checked.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears the records of an earlier test in the same process and sets redirection_available
    // back to true.
    g_calls = Calls();
    SettingsHooks& hooks = ActiveSettingsHooks();
    hooks.create_installer_window = &TestWindow;
    hooks.verify_settings_checksum = &TestChecksum;
    hooks.windows_directory = &TestWindowsDirectory;
    hooks.program_files_folder = &TestProgramFiles;
    hooks.common_files_folder = &TestCommonFiles;
    hooks.common_app_data_folder = &TestAppData;
    hooks.expand_path_variables = &TestExpand;
    hooks.disable_fs_redirection = &TestRedirection;
  }

  // Encodes data, reads it back and returns the process-wide settings. The result is a reference,
  // so a later Read changes what an earlier result shows. The encoded block is gone when this
  // returns, so whatever the tests check afterwards has to be held by the settings themselves.
  static const InstallSettings& Read(const SettingsData& data,
                                     const SettingsOverrides& overrides = {}) {
    const String block = EncodeSettings(data);
    ReadInstallSettings(block.Text(), block.Length(), overrides);
    return Settings();
  }
  // The code with which reading block stops, or 0 when it is read to its end.
  static int StopCode(const String& block) {
    // The replaced hook stays in place after this returns. A test that later wants the real
    // corrupt report has to put the default back itself, as the checksum test does.
    ActiveSettingsHooks().report_corrupt = &ThrowingCorrupt;
#if defined(__cpp_exceptions)
    try {
      ReadInstallSettings(block.Text(), block.Length());
    } catch (const CorruptStop& stop) {
      return stop.code;
    }
#else
    // setjmp returns 0 on the direct call, and reading starts. After the jump it returns 1, and
    // the code saved by the hook is handed back. The jump is valid because this frame is still
    // active while the reader runs.
    if (setjmp(g_corrupt_stop) != 0) return g_corrupt_code;
    ReadInstallSettings(block.Text(), block.Length());
#endif
    // Reached when the reader returned normally; 0 can stand for success because the codes
    // expected by these tests are all above it.
    return 0;
  }

  engine::ScopedStateReset reset_;
};

// Every field with a value that its default would not give.
SettingsData FullData() {
  SettingsData d;
  // The uninstall and add-on bits bring the optional fields into the stream: the uninstaller icon
  // and the master product names. The extra high bit checks that the word is kept whole and not
  // reduced to the named flags.
  d.F1 = kF1KeepUninstallInformation | kF1AddOn | kF1PackedBlocks | 0x80000000u;
  d.F2 = kF2TestChecksums | 0x40000000u;
  d.F3 = kF3StrippedUninstaller | 0x100u;
  d.automatic_mode_choice = 7;
  d.TaskbarText = "Taskbar";
  d.title_text = "Big Title";
  // 1.25 and, further down, 0.5 have exact binary forms, so the doubles can be compared for
  // equality after the round trip.
  d.TitleSize = 1.25;
  d.progress_position = 3;
  // A value of 10,000 is refused with code 19, so this is the largest delay that still passes.
  d.status_delay = 9999;
  d.ShortcutMode = 1;
  d.uninstaller_time.year = 2013;
  d.uninstaller_time.month = 12;
  d.uninstaller_time.day = 7;
  d.uninstaller_time.hour = 14;
  d.uninstaller_time.minute = 5;
  d.uninstaller_time.second = 59;
  d.Publisher = "Maker";
  d.product_name = "Tool";
  d.product_description = "Tool Deluxe";
  d.shared_folder_base = 1;
  d.SharedPath = "Maker Shared";
  d.ProductStartMenu = "Group\\Sub";
  d.DisplayVersion = "2.5.1";
  // Upper case on purpose: the marker is recognised in any case, and the stub folder turns this
  // into C:\WINDOWS\Tool.
  d.default_directory = "<OS>\\Tool";
  d.ProductRegistry = "Maker\\Tool";
  d.BitmapSize = 100;
  d.StretchMode = 2;
  // The length is given explicitly because a construction from the bare literal would end at the
  // embedded zero. The texts must survive as counted bytes, not as zero-terminated strings.
  d.licence_texts = {String("L1"), String("Licence\0two", 11)};
  // The empty text in the middle must keep its place in the list; if it were dropped, "R3" would
  // move from index 2 to index 1.
  d.readme_texts = {String("R1"), String(), String("R3")};
  d.UninstallSubdir = "uninst";
  d.volume_base_name = "vol";
  d.uninstaller_file_name = "Uninstal.EXE";
  d.uninstall_name = "ToolKey";
  d.installation_folder_value = "\\HKLM\\Software\\Maker\\Dir";
  d.wizard_subtitle = "About <product> (<Description>) in <os>";
  d.side_picture_frame = 4;
  d.TitleColor = 0x00FF8040u;
  d.TitleShadow = 1;
  d.TitlePosition = 2;
  d.TitleFont = "Tahoma";
  // Differs from the bottom colour, so that the derived MonoColor comes out false.
  d.TopColor = 0x00112233u;
  d.BottomColor = 0x00445566u;
  // A bitmap that is not empty also brings the TPI value into the stream; without one the reader
  // reports -1 for it.
  d.background_bitmap = String("BM\0\x01\x02", 5);
  d.BitmapTPI = 96;
  // A position other than 0 makes the subtitle's colour, size, text and font part of the stream.
  // With 0 those fields are absent.
  d.subtitle_position = 5;
  d.subtitle_color = 0x00ABCDEFu;
  d.subtitle_size = 0.5;
  d.subtitle_text = "Sub";
  d.subtitle_font = "Arial";
  d.master_uninstall_name = "MasterKey";
  d.master_display_name = "Master Product";
  d.desktop_folder_name = "Tools";
  d.desktop_folder_icon = String("\0\0\x01\0icon", 8);
  d.pre_installation_batch = "pre";
  d.post_installation_batch = "post";
  d.installation_exit_batch = "exit";
  d.UninstallBatch1 = "u1";
  d.UninstallBatch2 = "u2";
  d.upgrade_batch = "upgrade";
  d.reinstall_batch = "reinstall";
  d.date_value.Set(12, 7, 2013);
  d.refused_windows_versions = 0x30;
  d.archive_in_file = 1;
  d.administrator_requirement = 2;
  d.exit_file = "readme.txt";
  d.exit_program = "tool.exe";
  d.second_exit_file = "news.txt";
  d.install_notify_url = "http://a/new";
  d.upgrade_notify_url = "http://a/up";
  d.reinstall_notify_url = "http://a/re";
  d.NotifyURL = "http://a/gone?v=%version%";
  d.first_volume_id = 0xCAFEBABEu;
  d.warning_version = "2.0";
  d.password = "secret";
  d.minimum_upgradable_version = "1.5";
  d.firewall_list = "a;b;c;d";
  for (int i = 0; i < kWizardPageOptionCount; ++i) d.wizard_page_options[i] = 100u + i;
  d.uninstaller_icon = String("ICO\0x", 5);
  // The first rule fills each member and the second leaves its value empty and its numbers 0, so
  // both shapes pass through a list that ends at a marker and not at a count.
  d.deletion_rules = {{"%InstallDir%\\old.dll", 5, "100", 2}, {"*.tmp", 0, "", 0}};
  d.associations = {{1, ".tol", "Tool.Doc", "Tool document", "open", "&Open",
                     "\"%InstallDir%\\tool.exe\" \"%1\"", "English", "%InstallDir%\\tool.ico"}};
  payload::ShortcutEntry shortcut;
  shortcut.target = "%InstallDir%\\tool.exe";
  shortcut.name = "Tools\\Tool";
  shortcut.icon = "tool.ico";
  shortcut.arguments = "/x";
  shortcut.working_folder = "%InstallDir%";
  // The flags are mixed between the two shortcuts, so that flags swapped or carried over from the
  // previous entry show up in the checks.
  shortcut.desktop = true;
  shortcut.start_menu = false;
  shortcut.startup = true;
  shortcut.extra_folder = "%DesktopDir%\\More";
  shortcut.show_mode = 2;
  shortcut.not_recorded = true;
  // Sets just the target and the Start-menu flag. Coming second, it would also be misread if the
  // reader took too many or too few bytes for the first entry.
  payload::ShortcutEntry plain;
  plain.target = "b.exe";
  plain.start_menu = true;
  d.shortcuts = {shortcut, plain};
  d.root_shortcut_target = "%InstallDir%\\tool.exe";
  d.root_shortcut_name = "Start Tool";
  d.registry_values = {{"\\HKCU\\Software\\Maker\\Tool\\Path", "%InstallDir%", 2},
                       {"Comments", "42", 4}};
  d.auto_close = {{"ToolWindow", "Tool", "The Tool", kAutoCloseAskUser,
                   kAutoCloseDuringInstallation | 0x4},
                  {"Other", "", "Other app", kAutoClosePostQuit, 0x2}};
  d.language_names = {"Deutsch", "English"};
  // One row per string, with one text per language in the order of language_names. The third row
  // is a text short: its English entry is read back as empty. The other breaks, "\n" and "\r",
  // both come back as "\r\n".
  d.strings = {{"Titel", "Title"}, {"Zeile\neins", "line\rone"}, {"nur deutsch"}};
  return d;
}

TEST_F(SettingsTest, EveryFieldAndListSurvivesTheRoundTrip) {
  const SettingsData d = FullData();
  const InstallSettings& s = Read(d);

  EXPECT_EQ(d.F1, s.F1);
  EXPECT_EQ(d.F2, s.F2);
  EXPECT_EQ(d.F3, s.F3);
  EXPECT_EQ(7, s.automatic_mode_choice);
  EXPECT_STREQ("Taskbar", s.TaskbarText.Text());
  EXPECT_STREQ("Big Title", s.title_text.Text());
  EXPECT_EQ(1.25, s.TitleSize);
  EXPECT_EQ(3u, s.progress_position);
  EXPECT_EQ(9999, s.status_delay);
  EXPECT_EQ(1, s.ShortcutMode);
  // Compare gives 0 for equal times. The second is checked on its own as well, so the result does
  // not rest on Compare alone.
  EXPECT_EQ(0, s.uninstaller_time.Compare(d.uninstaller_time));
  EXPECT_EQ(59, s.uninstaller_time.second);
  EXPECT_STREQ("Maker", s.Publisher.Text());
  EXPECT_STREQ("Tool", s.product_name.Text());
  EXPECT_STREQ("Tool Deluxe", s.product_description.Text());
  EXPECT_FALSE(s.requested_64bit);
  EXPECT_EQ(1, s.shared_folder_base);
  // With an uninstaller the shared path is absolute under the common application-data folder.
  EXPECT_STREQ("C:\\ProgramData\\Maker Shared", s.SharedPath.Text());
  EXPECT_STREQ("Group\\Sub", s.ProductStartMenu.Text());
  EXPECT_STREQ("2.5.1", s.DisplayVersion.Text());
  EXPECT_STREQ("C:\\WINDOWS\\Tool", s.default_directory.Text());
  EXPECT_STREQ("Maker\\Tool", s.ProductRegistry.Text());
  EXPECT_EQ(100u, s.BitmapSize);
  EXPECT_EQ(2u, s.StretchMode);
  ASSERT_EQ(2, s.licence_texts.Count());
  EXPECT_EQ(std::string("Licence\0two", 11), Bytes(s.licence_texts.At(1)));
  ASSERT_EQ(3, s.readme_texts.Count());
  EXPECT_TRUE(s.readme_texts.At(1).IsEmpty());
  EXPECT_STREQ("R3", s.readme_texts.At(2).Text());
  EXPECT_STREQ("uninst", s.UninstallSubdir.Text());
  EXPECT_STREQ("vol", s.volume_base_name.Text());
  EXPECT_STREQ("Uninstal.EXE", s.uninstaller_file_name.Text());
  EXPECT_STREQ("ToolKey", s.uninstall_name.Text());
  EXPECT_STREQ("\\HKLM\\Software\\Maker\\Dir", s.installation_folder_value.Text());
  // Three markers are replaced: "<product>" by the name, "<Description>" by the description in
  // spite of its capital, and "<os>" by the stub's Windows folder. The parentheses and other text
  // stay.
  EXPECT_STREQ("About Tool (Tool Deluxe) in C:\\WINDOWS", s.wizard_subtitle.Text());
  EXPECT_EQ(4, s.side_picture_frame);
  EXPECT_EQ(0x00FF8040u, s.TitleColor);
  EXPECT_EQ(1, s.TitleShadow);
  EXPECT_EQ(2, s.TitlePosition);
  EXPECT_STREQ("Tahoma", s.TitleFont.Text());
  EXPECT_EQ(0x00112233u, s.TopColor);
  EXPECT_EQ(0x00445566u, s.BottomColor);
  // Not a field of the encoder's data: it is derived from the two colours, which differ here.
  EXPECT_FALSE(s.MonoColor);
  EXPECT_EQ(Bytes(d.background_bitmap), Bytes(s.background_bitmap));
  EXPECT_EQ(96, s.BitmapTPI);
  EXPECT_EQ(5, s.subtitle_position);
  EXPECT_EQ(0x00ABCDEFu, s.subtitle_color);
  EXPECT_EQ(0.5, s.subtitle_size);
  EXPECT_STREQ("Sub", s.subtitle_text.Text());
  EXPECT_STREQ("Arial", s.subtitle_font.Text());
  EXPECT_STREQ("MasterKey", s.master_uninstall_name.Text());
  EXPECT_STREQ("Master Product", s.master_display_name.Text());
  EXPECT_STREQ("Tools", s.desktop_folder_name.Text());
  EXPECT_EQ(Bytes(d.desktop_folder_icon), Bytes(s.desktop_folder_icon));
  EXPECT_STREQ("pre", s.pre_installation_batch.Text());
  EXPECT_STREQ("post", s.post_installation_batch.Text());
  EXPECT_STREQ("exit", s.installation_exit_batch.Text());
  EXPECT_STREQ("u1", s.UninstallBatch1.Text());
  EXPECT_STREQ("u2", s.UninstallBatch2.Text());
  EXPECT_STREQ("upgrade", s.upgrade_batch.Text());
  EXPECT_STREQ("reinstall", s.reinstall_batch.Text());
  // Compared with the source object because the day number and weekday were not written by hand in
  // FullData but come from date_value.Set.
  EXPECT_EQ(d.date_value.day_number, s.date_value.day_number);
  EXPECT_EQ(2013, s.date_value.year);
  EXPECT_EQ(d.date_value.weekday, s.date_value.weekday);
  EXPECT_EQ(0x30u, s.refused_windows_versions);
  EXPECT_EQ(1, s.archive_in_file);
  EXPECT_EQ(2, s.administrator_requirement);
  EXPECT_STREQ("readme.txt", s.exit_file.Text());
  EXPECT_STREQ("tool.exe", s.exit_program.Text());
  EXPECT_STREQ("news.txt", s.second_exit_file.Text());
  EXPECT_STREQ("http://a/new", s.install_notify_url.Text());
  EXPECT_STREQ("http://a/up", s.upgrade_notify_url.Text());
  EXPECT_STREQ("http://a/re", s.reinstall_notify_url.Text());
  // The "%version%" is still in place, so reading the settings does not expand variables in this
  // field.
  EXPECT_STREQ("http://a/gone?v=%version%", s.NotifyURL.Text());
  EXPECT_EQ(0xCAFEBABEu, s.first_volume_id);
  EXPECT_STREQ("2.0", s.warning_version.Text());
  EXPECT_STREQ("secret", s.password.Text());
  EXPECT_STREQ("1.5", s.minimum_upgradable_version.Text());
  EXPECT_STREQ("a;b;c;d", s.firewall_list.Text());
  for (int i = 0; i < kWizardPageOptionCount; ++i) {
    EXPECT_EQ(100u + i, s.wizard_page_options[i]);
  }
  EXPECT_EQ(Bytes(d.uninstaller_icon), Bytes(s.uninstaller_icon));

  ASSERT_EQ(2, s.deletion_rules.Count());
  EXPECT_STREQ("%InstallDir%\\old.dll", s.deletion_rules.At(0).file_specification.Text());
  EXPECT_EQ(5, s.deletion_rules.At(0).condition);
  EXPECT_STREQ("100", s.deletion_rules.At(0).condition_value.Text());
  EXPECT_EQ(2u, s.deletion_rules.At(0).options);
  EXPECT_STREQ("*.tmp", s.deletion_rules.At(1).file_specification.Text());

  ASSERT_EQ(1, s.associations.Count());
  const FileAssociation& a = s.associations.At(0);
  EXPECT_EQ(1u, a.flags);
  EXPECT_STREQ(".tol", a.extension.Text());
  EXPECT_STREQ("Tool.Doc", a.file_type.Text());
  EXPECT_STREQ("Tool document", a.description.Text());
  EXPECT_STREQ("open", a.verb.Text());
  EXPECT_STREQ("&Open", a.verb_label.Text());
  EXPECT_STREQ("\"%InstallDir%\\tool.exe\" \"%1\"", a.command.Text());
  EXPECT_STREQ("English", a.language.Text());
  EXPECT_STREQ("%InstallDir%\\tool.ico", a.icon.Text());

  ASSERT_EQ(2, s.shortcuts.Count());
  const ShortcutEntry& e = s.shortcuts.At(0);
  EXPECT_STREQ("%InstallDir%\\tool.exe", e.target.Text());
  EXPECT_STREQ("Tools\\Tool", e.name.Text());
  EXPECT_STREQ("tool.ico", e.icon.Text());
  EXPECT_STREQ("/x", e.arguments.Text());
  EXPECT_STREQ("%InstallDir%", e.working_folder.Text());
  EXPECT_TRUE(e.desktop);
  EXPECT_FALSE(e.start_menu);
  EXPECT_TRUE(e.startup);
  EXPECT_STREQ("%DesktopDir%\\More", e.extra_folder.Text());
  EXPECT_EQ(2, e.show_mode);
  EXPECT_TRUE(e.not_recorded);
  // FullData does not set this member, yet it must be true for both shortcuts once they have been
  // read.
  EXPECT_TRUE(e.expand_target);
  const ShortcutEntry& f = s.shortcuts.At(1);
  EXPECT_FALSE(f.desktop);
  EXPECT_TRUE(f.start_menu);
  EXPECT_FALSE(f.startup);
  EXPECT_FALSE(f.not_recorded);
  EXPECT_TRUE(f.expand_target);

  EXPECT_STREQ("%InstallDir%\\tool.exe", s.root_shortcut_target.Text());
  EXPECT_STREQ("Start Tool", s.root_shortcut_name.Text());

  ASSERT_EQ(2, s.registry_values.Count());
  EXPECT_STREQ("\\HKCU\\Software\\Maker\\Tool\\Path", s.registry_values.At(0).value_path.Text());
  EXPECT_STREQ("%InstallDir%", s.registry_values.At(0).data.Text());
  EXPECT_EQ(2, s.registry_values.At(0).type);
  EXPECT_STREQ("Comments", s.registry_values.At(1).value_path.Text());
  EXPECT_EQ(4, s.registry_values.At(1).type);

  ASSERT_EQ(2, s.auto_close.Count());
  EXPECT_STREQ("ToolWindow", s.auto_close.At(0).window_class.Text());
  EXPECT_STREQ("Tool", s.auto_close.At(0).window_title.Text());
  EXPECT_STREQ("The Tool", s.auto_close.At(0).display_name.Text());
  EXPECT_EQ(kAutoCloseAskUser, s.auto_close.At(0).action);
  // The named flag combined with 0x4 gives 0x5, so the byte has to keep both bits, not just one
  // recognised moment.
  EXPECT_EQ(0x5, s.auto_close.At(0).moments);
  EXPECT_STREQ("Other", s.auto_close.At(1).window_class.Text());
  EXPECT_EQ(kAutoClosePostQuit, s.auto_close.At(1).action);
  EXPECT_EQ(0x2, s.auto_close.At(1).moments);

  // The language table: row by row, each text's line breaks normalised; English is current.
  const LanguageSet& languages = Languages();
  ASSERT_EQ(2, languages.names.Count());
  EXPECT_STREQ("Deutsch", languages.names.At(0).Text());
  // "English" stands at index 1 of the names, so the reader has selected it without a call from
  // the test.
  EXPECT_EQ(1, CurrentLanguage());
  EXPECT_STREQ("Title", LanguageString(0).Text());
  EXPECT_STREQ("line\r\none", LanguageString(1).Text());
  EXPECT_TRUE(LanguageString(2).IsEmpty());
  // Switching the language looks up other texts in the same table; nothing is read again.
  SetCurrentLanguage(0);
  EXPECT_STREQ("Titel", LanguageString(0).Text());
  EXPECT_STREQ("Zeile\r\neins", LanguageString(1).Text());
  EXPECT_STREQ("nur deutsch", LanguageString(2).Text());
  // The table has strings 0 to 2. An index beyond them gives an empty text and does not stop the
  // process.
  EXPECT_TRUE(LanguageString(3).IsEmpty());
}

TEST_F(SettingsTest, EmptyFieldsTakeTheirDefaults) {
  SettingsData d;
  // With both bits set, the master names are in the stream though blank, so the reader itself has
  // to fill them in.
  d.F1 = kF1KeepUninstallInformation | kF1AddOn;
  d.Publisher = "Maker";
  d.product_name = "Tool";
  // White space counts as empty for the uninstall names: " \t" here and " " for the master product
  // both give way to the product name.
  d.uninstall_name = " \t";
  d.master_uninstall_name = " ";
  // Equal colours are what makes MonoColor true.
  d.TopColor = d.BottomColor = 0x123456;
  d.desktop_folder_name = "after the subtitle";  // proves the absent subtitle fields
  const InstallSettings& s = Read(d);

  EXPECT_STREQ("Tool", s.product_description.Text());
  // Shared path: the publisher, absolute under the common program-files folder (base byte 0).
  EXPECT_STREQ("C:\\Program Files (x86)\\Common Files\\Maker", s.SharedPath.Text());
  EXPECT_STREQ("Maker\\Tool", s.ProductStartMenu.Text());
  EXPECT_STREQ("C:\\Program Files (x86)\\Tool", s.default_directory.Text());
  EXPECT_STREQ("Tool", s.uninstall_name.Text());
  EXPECT_STREQ("Tool", s.master_uninstall_name.Text());
  EXPECT_STREQ("Tool", s.master_display_name.Text());
  EXPECT_TRUE(s.MonoColor);
  EXPECT_TRUE(s.background_bitmap.IsEmpty());
  // There is no bitmap, so no TPI is stored, and -1 marks the value as not given.
  EXPECT_EQ(-1, s.BitmapTPI);
  EXPECT_TRUE(s.subtitle_text.IsEmpty());
  EXPECT_STREQ("after the subtitle", s.desktop_folder_name.Text());
  EXPECT_EQ(0, CurrentLanguage());
}

TEST_F(SettingsTest, OptionalFieldsAreAbsentWithoutTheirBits) {
  // Without the uninstaller and add-on bits neither the master names nor the uninstaller icon
  // are in the stream, and the shared path stays relative.
  SettingsData d;
  d.Publisher = " ";
  d.product_name = "Tool";
  // These two values are given to the writer but must not reach the block, because their bits in
  // F1 are not set.
  d.master_uninstall_name = "not written";
  d.uninstaller_icon = "not written";
  // The rules come right after the icon's place in the stream. If writer and reader disagreed
  // about the missing icon, the first rule would come out garbled.
  d.deletion_rules = {{"a.txt", 1, "x", 0}};
  const InstallSettings& s = Read(d);
  EXPECT_STREQ("Tool", s.SharedPath.Text());  // a blank publisher does not count
  EXPECT_STREQ(" \\Tool", s.ProductStartMenu.Text());  // ... but it is not empty here
  EXPECT_TRUE(s.master_uninstall_name.IsEmpty());
  EXPECT_TRUE(s.uninstaller_icon.IsEmpty());
  ASSERT_EQ(1, s.deletion_rules.Count());
  EXPECT_STREQ("a.txt", s.deletion_rules.At(0).file_specification.Text());
}

TEST_F(SettingsTest, CommandLineProductNameWins) {
  SettingsOverrides overrides;
  // The override must take effect before the other defaults are derived: the description,
  // Start-menu group and uninstall name all show "Given", and "Stored" appears in none of them.
  overrides.product_name = "Given";
  SettingsData d;
  d.product_name = "Stored";
  const InstallSettings& s = Read(d, overrides);
  EXPECT_STREQ("Given", s.product_name.Text());
  EXPECT_STREQ("Given", s.product_description.Text());
  EXPECT_STREQ("Given", s.ProductStartMenu.Text());
  EXPECT_STREQ("Given", s.uninstall_name.Text());
}

TEST_F(SettingsTest, AutomaticModeByteAndCommandLine) {
  struct Case {
    uint8_t byte;
    bool command_line;
    bool expected;
  };
  // A byte of 1 switches automatic mode on and 2 switches it off, whatever the command line said.
  // With 0 and 3 the command line's choice stands.
  const Case cases[] = {{0, false, false}, {0, true, true},  {1, false, true},
                        {1, true, true},   {2, true, false}, {2, false, false},
                        {3, true, true},   {3, false, false}};
  for (const Case& c : cases) {
    // Serves as input and output: it holds the command line's choice before the read, and the
    // reader changes it through the pointer in overrides.
    bool automatic_mode = c.command_line;
    SettingsOverrides overrides;
    overrides.automatic_mode = &automatic_mode;
    SettingsData d;
    d.automatic_mode_choice = c.byte;
    Read(d, overrides);
    EXPECT_EQ(c.expected, automatic_mode)
        << "byte " << int(c.byte) << " with /a " << c.command_line;
  }
}

TEST_F(SettingsTest, SixtyFourBitInstallation) {
  SettingsData d;
  // The uninstall bit is needed here, since the shared path stays relative without it and would
  // show no folder at all.
  d.F1 = kF1KeepUninstallInformation;
  d.F2 = kF2SixtyFourBit | kF2TestChecksums;
  d.Publisher = "Maker";
  d.product_name = "Tool";

  // Redirection can be controlled: the bit stays and " (x86)" leaves the folders.
  const InstallSettings& s = Read(d);
  EXPECT_TRUE(s.requested_64bit);
  // The second flag is set so that the check covers the whole word: clearing the 64-bit request
  // must leave its neighbours alone.
  EXPECT_EQ(kF2SixtyFourBit | kF2TestChecksums, s.F2);
  EXPECT_STREQ("C:\\Program Files\\Common Files\\Maker", s.SharedPath.Text());
  EXPECT_STREQ("C:\\Program Files\\Tool", s.default_directory.Text());

  // It cannot: the bit is cleared, the request is remembered, the folders keep " (x86)".
  g_calls.redirection_available = false;
  // The result is not taken because s already refers to the process-wide settings and shows the
  // new values.
  Read(d);
  EXPECT_TRUE(s.requested_64bit);
  EXPECT_EQ(kF2TestChecksums, s.F2);
  EXPECT_STREQ("C:\\Program Files (x86)\\Common Files\\Maker", s.SharedPath.Text());
  EXPECT_STREQ("C:\\Program Files (x86)\\Tool", s.default_directory.Text());
}

TEST_F(SettingsTest, WindowThenChecksumAfterTheSeventhField) {
  SettingsData d;
  d.progress_position = 42;
  d.ShortcutMode = 9;
  Read(d);
  // The window comes first and the checksum second, each exactly once; a repeated call would
  // lengthen the string.
  EXPECT_EQ("WC", g_calls.order);
  EXPECT_EQ(42u, g_calls.progress_at_window);
  // The block stores 9, so a 0 here shows both that field 9 had not been read yet and that the
  // hook did run, since it would otherwise still hold 0xEE.
  EXPECT_EQ(0, g_calls.shortcut_mode_at_window);
  EXPECT_EQ(9, Settings().ShortcutMode);

  // Without a new Calls() the order string would go on from "WC". The flag suppresses the window
  // alone; the checksum is still verified.
  g_calls = Calls();
  d.F1 = kF1NoInstallerWindow;
  Read(d);
  EXPECT_EQ("C", g_calls.order);
}

TEST_F(SettingsTest, DefaultDirectoryExpandsPathVariables) {
  SettingsData d;
  d.default_directory = "%ProgramsDir%\\<os>";
  const InstallSettings& s = Read(d);
  EXPECT_EQ(1, g_calls.expansions);
  // Not a usable path, but it shows that "<os>" is replaced in the middle of the text too, and
  // that the result counts as absolute and gets no Program Files prefix.
  EXPECT_STREQ("D:\\Apps\\C:\\WINDOWS", s.default_directory.Text());
}

TEST_F(SettingsTest, LanguageSelectionByExactName) {
  struct Case {
    std::vector<String> names;
    int expected;
  };
  // With no exact match the first language is current. "English " with its trailing blank is no
  // match, so the second and third rows give 0, while in the first row the later of the two
  // matches, index 3, wins.
  const Case cases[] = {
      {{"Deutsch", "English", "Francais", "English"}, 3},  // the last English
      {{"english", "Deutsch"}, 0},                         // case counts
      {{"Deutsch", "English "}, 0},                        // exactly
      {{"Deutsch", "Francais", "English"}, 2},
  };
  for (const Case& c : cases) {
    SettingsData d;
    d.language_names = c.names;
    // One string without any texts: the block needs at least one string, or reading would stop
    // with code 31 before the selection could be checked.
    d.strings = {{}};
    Read(d);
    EXPECT_EQ(c.expected, CurrentLanguage()) << c.names.size() << " names";
    EXPECT_EQ(static_cast<int>(c.names.size()), Languages().names.Count());
  }
}

TEST_F(SettingsTest, BoundsAreInclusive) {
  // Each count or value at its bound is accepted.
  SettingsData d;
  d.status_delay = kMaxStatusDelay;
  d.BitmapSize = kMaxBitmapSize;
  d.licence_texts.assign(kMaxLicenceTexts, String("L"));
  d.readme_texts.assign(kMaxReadmeTexts, String("R"));
  // This list ends at a marker and accepts one more entry than its constant says; with two more,
  // reading stops with code 38. AutoClose, also ended by a marker, accepts its constant exactly
  // and refuses one more with code 41.
  d.deletion_rules.assign(kMaxDeletionRules + 1, FileDeletion{"f", 0, "", 0});
  d.associations.assign(kMaxAssociations, FileAssociation());
  d.shortcuts.assign(kMaxShortcuts, ShortcutEntry());
  d.registry_values.assign(kMaxRegistryValues, UninstallData{"v", "d", 0});
  d.auto_close.assign(kMaxAutoCloseEntries, AutoCloseEntry{"c", "", "", 0, 1});
  d.language_names.assign(kMaxLanguages, String("L"));
  // Three strings in each of the languages, enough to reach the last language without making the
  // block needlessly large.
  d.strings.assign(3, std::vector<String>(kMaxLanguages, String("t")));
  const InstallSettings& s = Read(d);
  EXPECT_EQ(kMaxLicenceTexts, s.licence_texts.Count());
  EXPECT_EQ(kMaxReadmeTexts, s.readme_texts.Count());
  EXPECT_EQ(kMaxDeletionRules + 1, s.deletion_rules.Count());
  EXPECT_EQ(kMaxAssociations, s.associations.Count());
  EXPECT_EQ(kMaxShortcuts, s.shortcuts.Count());
  EXPECT_EQ(kMaxRegistryValues, s.registry_values.Count());
  EXPECT_EQ(kMaxAutoCloseEntries, s.auto_close.Count());
  EXPECT_EQ(kMaxLanguages, Languages().names.Count());
  // Together with the next check this reads the far corner of the table: the last language and the
  // last string.
  SetCurrentLanguage(kMaxLanguages - 1);
  EXPECT_STREQ("t", LanguageString(2).Text());

  // The limit on strings gets a block of its own, with a single text per string. Marking the last
  // one shows that the table was filled to its end and not merely counted.
  SettingsData many;
  many.strings.assign(kMaxLanguageStrings, std::vector<String>{String("s")});
  many.strings.back()[0] = "last";
  Read(many);
  EXPECT_STREQ("last", LanguageString(kMaxLanguageStrings - 1).Text());
}

TEST_F(SettingsTest, EveryTruncationStopsWithACode) {
  // Whatever the point at which the block ends, the reader stops through the corrupt report
  // and never reads beyond the bytes: a blank volume name (21) before field 25, the endless
  // marker lists (38, 41) inside them, a missing language or string count (30, 31) at the
  // counts, the end marker (32) elsewhere.
  const String block = EncodeSettings(FullData());
  // The whole block must pass first. Only then is each later stop known to come from the cut and
  // not from the data.
  const int full = StopCode(block);
  ASSERT_EQ(0, full);
  for (int length = 0; length < block.Length(); ++length) {
    // The shortened copy holds exactly length bytes, from an empty block up to one that lacks just
    // its last byte.
    const int code = StopCode(String(block.Text(), length));
    EXPECT_TRUE(code == 21 || code == 30 || code == 31 || code == 32 || code == 38 || code == 41)
        << "length " << length << " stopped with " << code;
  }
}

TEST_F(SettingsTest, TheFirstBrokenFieldDecides) {
  // Three fields are broken at once: the bitmap size (field 20), the licence count (22) and the
  // end marker (last). The code must follow the order of the stream, so 39 comes first, then 24
  // once the size is corrected, and the end marker is not reached.
  SettingsData d;
  d.BitmapSize = 101;
  d.licence_texts.assign(21, String("L"));
  d.end_marker = 0;
  EXPECT_EQ(39, StopCode(EncodeSettings(d)));
  d.BitmapSize = 0;
  EXPECT_EQ(24, StopCode(EncodeSettings(d)));
}

TEST_F(SettingsTest, RealChecksumServiceOverTheProcessPayload) {
  const String block = EncodeSettings(SettingsData());
  // SetUp installed a stub that merely counts calls, so the real service has to be put back for
  // this test.
  ActiveSettingsHooks().verify_settings_checksum = DefaultSettingsHooks().verify_settings_checksum;
  PayloadInfo& payload = CurrentPayload();
  // The service takes no arguments: it works on the current payload, not on the block being read.
  // The same bytes and their checksum therefore have to be stored there before reading.
  payload.settings.Assign(block);
  payload.header.settings_key = core::Checksum(block.Text(), block.Length());
  EXPECT_EQ(0, StopCode(block));
  // Changing a single bit of the stored key is enough for a mismatch, while the block itself stays
  // valid.
  payload.header.settings_key ^= 1;
  // The statement runs in a child process, so the handlers it installs do not affect this one. The
  // default corrupt report is restored there because the StopCode call above left the throwing one
  // in place.
  EXPECT_EXIT(
      {
        core::SetFatalHandler(&MessageToStderr);
        ActiveSettingsHooks().report_corrupt = DefaultSettingsHooks().report_corrupt;
        ReadInstallSettings(block.Text(), block.Length());
      },
      ::testing::ExitedWithCode(1), "Error code: 25");
}

// --- every coded check, as the process ends ---

// The block of d with the 32-bit value at field k's offset (plus skip bytes) replaced.
String Patched(const SettingsData& d, int field, int skip, uint32_t value) {
  // The writer fills in where each field begins, so a test can overwrite a count that no real list
  // could produce, such as a negative one. For field 62 a skip of 1 steps over the one-byte
  // language count to the string count.
  SettingsLayout layout;
  String block = EncodeSettings(d, &layout);
  const int at = layout.offset[field] + skip;
  // Stores the low byte first, as the format does: 10001 is 0x2711 and becomes 11 27 00 00.
  for (int i = 0; i < 4; ++i) block.SetAt(at + i, static_cast<char>(value >> (8 * i)));
  return block;
}

struct CorruptCase {
  const char* name;
  int code;
  String block;
};

std::vector<CorruptCase> CorruptCases() {
  // Each case starts from valid data and breaks one thing, so that its code can come from no other
  // check. Lists just past their limit are really written out; larger or negative counts are
  // patched into a small block.
  std::vector<CorruptCase> cases;
  SettingsData d;
  d.status_delay = 10000;
  cases.push_back({"status delay 10,000", 19, EncodeSettings(d)});
  d = SettingsData();
  d.volume_base_name = " \t ";
  cases.push_back({"blank volume base name", 21, EncodeSettings(d)});
  d = SettingsData();
  d.licence_texts.assign(21, String());
  cases.push_back({"21 licence texts", 24, EncodeSettings(d)});
  // The bytes FF FF FF FF read as -1 in a signed count. A check against the upper limit alone
  // would let this through.
  cases.push_back({"negative licence count", 24, Patched(SettingsData(), 22, 0, 0xFFFFFFFFu)});
  d = SettingsData();
  d.readme_texts.assign(21, String());
  cases.push_back({"21 readme texts", 26, EncodeSettings(d)});
  cases.push_back({"negative readme count", 26, Patched(SettingsData(), 23, 0, 0x80000000u)});
  d = SettingsData();
  d.language_names.clear();
  cases.push_back({"no language", 30, EncodeSettings(d)});
  // The language count is a single byte. 201 still fits into it, so the limit itself is tested and
  // not a wrapped value.
  d.language_names.assign(201, String("L"));
  cases.push_back({"201 languages", 30, EncodeSettings(d)});
  d = SettingsData();
  d.strings.clear();
  cases.push_back({"no string", 31, EncodeSettings(d)});
  cases.push_back({"10,001 strings", 31, Patched(SettingsData(), 62, 1, 10001)});
  cases.push_back({"negative string count", 31, Patched(SettingsData(), 62, 1, 0xFFFFFFFFu)});
  d = SettingsData();
  // Differs from the right marker in one bit, so a comparison of just part of the value could miss
  // it.
  d.end_marker = kSettingsEndMarker ^ 0x100;
  cases.push_back({"wrong end marker", 32, EncodeSettings(d)});
  const String good = EncodeSettings(SettingsData());
  // The marker is the last four bytes of the block. Cutting them off makes the reader run out of
  // data, which must give the same code as a wrong marker.
  cases.push_back({"missing end marker", 32, String(good.Text(), good.Length() - 4)});
  cases.push_back({"10,001 associations", 36, Patched(SettingsData(), 57, 0, 10001)});
  cases.push_back({"negative association count", 36, Patched(SettingsData(), 57, 0, 0xFFFFFFFFu)});
  cases.push_back({"10,001 registry values", 37, Patched(SettingsData(), 60, 0, 10001)});
  cases.push_back({"negative registry count", 37, Patched(SettingsData(), 60, 0, 0xFFFFFFFEu)});
  d = SettingsData();
  d.deletion_rules.assign(kMaxDeletionRules + 2, FileDeletion{"f", 0, "", 0});
  cases.push_back({"1,002 deletion rules", 38, EncodeSettings(d)});
  d = SettingsData();
  d.BitmapSize = 101;
  cases.push_back({"bitmap size 101", 39, EncodeSettings(d)});
  // As a signed number this would lie below the limit of 100, so the check has to refuse it as
  // well.
  d.BitmapSize = 0xFFFFFFFFu;
  cases.push_back({"bitmap size -1", 39, EncodeSettings(d)});
  d = SettingsData();
  d.auto_close.assign(kMaxAutoCloseEntries + 1, AutoCloseEntry{"c", "", "", 0, 1});
  cases.push_back({"1,001 AutoClose entries", 41, EncodeSettings(d)});
  cases.push_back({"10,001 shortcuts", 48, Patched(SettingsData(), 58, 0, 10001)});
  cases.push_back({"negative shortcut count", 48, Patched(SettingsData(), 58, 0, 0xFFFFFFFFu)});
  return cases;
}

TEST_F(SettingsTest, EveryCheckEndsTheProcessWithItsCode) {
  for (const CorruptCase& c : CorruptCases()) {
    SCOPED_TRACE(c.name);
    // The "$" ties the code to the end of the message, so that a longer number beginning with the
    // same digits does not match.
    const std::string expected = "Error code: " + std::to_string(c.code) + "$";
    // A child process is needed for each case because the default corrupt report ends the process,
    // here with status 1. The loop in this process then goes on to the next case.
    EXPECT_EXIT(
        {
          core::SetFatalHandler(&MessageToStderr);
          ReadInstallSettings(c.block.Text(), c.block.Length());
        },
        ::testing::ExitedWithCode(1), expected.c_str());
  }
}

TEST_F(SettingsTest, EndMarkerStopUsesTheTableJustRead) {
  // The language table is in place when the end marker is checked: string 13 is the text.
  SettingsData d;
  // Fourteen rows are the fewest that contain index 13. The "%d" in the text takes the stop code,
  // so the whole message, anchored at both ends below, must read "code 32."
  d.strings.assign(14, std::vector<String>{String()});
  d.strings[13][0] = "Broken installer, code %d.";
  d.end_marker = 0;
  const String block = EncodeSettings(d);
  EXPECT_EXIT(
      {
        core::SetFatalHandler(&MessageToStderr);
        ReadInstallSettings(block.Text(), block.Length());
      },
      ::testing::ExitedWithCode(1), "^Broken installer, code 32\\.$");
}

}  // namespace
}  // namespace payload
