// The shortcut step under Wine: links written through the system's shell-link object and read
// back through it, the link's folders and name, failures with their reason, and the whole step
// run in-process over settings made here: the uninstall record's lines, the desktop folder's
// files and the failure summary's blocks.
#include "install/shortcuts.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "core/file.h"
#include "core/path.h"
#include "core/windows_version.h"
#include "engine/command_line.h"
#include "engine/install_log.h"
#include "engine/system_folders.h"
#include "engine/uninstall_record.h"
#include "file_test_support.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"
#include "support/scoped_state_reset.h"

namespace install {
namespace {

using core::String;

std::string S(const String& s) { return std::string(s.Text(), static_cast<size_t>(s.Length())); }

std::string Narrow(const wchar_t* text) {
  char narrow[4 * MAX_PATH] = {};
  WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof(narrow) - 1, nullptr, nullptr);
  return narrow;
}

// A link as the shell-link object reads it back.
struct ReadLink {
  bool loaded = false;
  std::string target, arguments, workdir, icon;
  int icon_index = -1;
  int show = -1;
};

ReadLink Read(const String& path) {
  ReadLink out;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    return out;
  }
  IPersistFile* file = nullptr;
  wchar_t wide[MAX_PATH] = {};
  MultiByteToWideChar(CP_ACP, 0, path.Text(), -1, wide, MAX_PATH);
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(wide, STGM_READ))) {
    out.loaded = true;
    wchar_t text[4 * MAX_PATH] = {};
    link->GetPath(text, 4 * MAX_PATH, nullptr, SLGP_RAWPATH);
    out.target = Narrow(text);
    text[0] = 0;
    link->GetArguments(text, 4 * MAX_PATH);
    out.arguments = Narrow(text);
    text[0] = 0;
    link->GetWorkingDirectory(text, 4 * MAX_PATH);
    out.workdir = Narrow(text);
    text[0] = 0;
    link->GetIconLocation(text, 4 * MAX_PATH, &out.icon_index);
    out.icon = Narrow(text);
  }
  // Wine's object answers 1 to GetShowCmd after loading whatever the file holds: the show
  // command is read from the link header itself (the 32-bit value at byte 0x3C).
  String bytes;
  if (out.loaded && core::LoadFile(path, &bytes) == 0 && bytes.Length() >= 0x4C) {
    memcpy(&out.show, bytes.Text() + 0x3C, sizeof(out.show));
  }
  if (file != nullptr) file->Release();
  link->Release();
  return out;
}

class ShortcutsWin32 : public core::file_test::ScratchTest {
 protected:
  engine::ScopedStateReset reset_;
  void SetUp() override {
    ScratchTest::SetUp();
    CoInitialize(nullptr);
  }
  void TearDown() override {
    CoUninitialize();
    ScratchTest::TearDown();
  }
};

TEST_F(ShortcutsWin32, LinkFieldsAsTheShellLinkObjectReadsThemBack) {
  const String target = Path("bin\\tool.exe");
  Make("bin\\tool.exe", "MZ");
  const struct {
    const char* name;
    const char* arguments;
    const char* workdir;
    const char* icon;
    unsigned flags;
    const char* expected_workdir;
    const char* expected_icon;  // empty: the target
    int show;
  } cases[] = {
      {"plain", "", "", "", 0, "", "", SW_SHOWNORMAL},
      {"args", "-x \"y z\"", "C:", "", kLinkAllUsers, "C:\\", "", SW_SHOWNORMAL},
      {"minimized", "", "C:\\windows\\", "C:\\icons\\a.ico", kLinkMinimized, "C:\\windows",
       "C:\\icons\\a.ico", SW_SHOWMINNOACTIVE},
      {"maximized", "", "  D:\\  ", "", kLinkMaximized, "D:\\", "", SW_SHOWMAXIMIZED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const String link = Path(c.name);
    ASSERT_TRUE(CreateShellLink(link, target, c.arguments, c.workdir, c.icon, c.flags));
    const String saved = link + ".LNK";
    ASSERT_TRUE(core::FileExists(saved));
    const ReadLink read = Read(saved);
    ASSERT_TRUE(read.loaded);
    EXPECT_EQ(S(target), read.target);
    EXPECT_EQ(c.arguments, read.arguments);
    EXPECT_EQ(c.expected_workdir, read.workdir);
    EXPECT_EQ(*c.expected_icon ? c.expected_icon : S(target), read.icon);
    EXPECT_EQ(0, read.icon_index);
    EXPECT_EQ(c.show, read.show);
  }
}

TEST_F(ShortcutsWin32, FoldersMadeNamesKeptAndFailuresGiveTheirReason) {
  Make("tool.exe", "MZ");
  const String target = Path("tool.exe");
  // Missing parents are made; a name that holds .lnk is kept as it is.
  ASSERT_TRUE(CreateShellLink(Path("a\\b\\c\\Notes.lnk.Viewer"), target, "", "", "", 0));
  EXPECT_TRUE(core::FileExists(Path("a\\b\\c\\Notes.lnk.Viewer")));
  EXPECT_FALSE(core::FileExists(Path("a\\b\\c\\Notes.lnk.Viewer.LNK")));

  // A folder below a file cannot be made: false, with a reason in the last error.
  SetLastError(0);
  EXPECT_FALSE(CreateShellLink(Path("tool.exe\\Sub\\Link"), target, "", "", "", 0));
  EXPECT_NE(0u, GetLastError());

  // A path longer than the shell takes is refused whole, never saved shortened.
  const String long_path = Path((std::string(120, 'x') + "\\" + std::string(150, 'y')).c_str());
  SetLastError(0);
  EXPECT_FALSE(CreateShellLink(long_path, target, "", "", "", 0));
  EXPECT_EQ(DWORD{ERROR_FILENAME_EXCED_RANGE}, GetLastError());
}

// Run once as the prefix's Windows and once as Windows 98 (VANTORELL_EXPECT_WINDOWS_95_OR_98=1).
TEST_F(ShortcutsWin32, AllUsersProgramsLinkIsWrittenForTheUserTooOnWindows98) {
  const char* expect = getenv("VANTORELL_EXPECT_WINDOWS_95_OR_98");
  const bool windows98 = expect != nullptr && expect[0] == '1';
  ASSERT_EQ(windows98, core::IsWindows95Or98());
  Make("tool.exe", "MZ");
  const String group = "VT Win98 Group";
  const String common =
      core::JoinPath(engine::FolderPath(engine::SystemFolder::ProgramsAll), group);
  const String user = core::JoinPath(engine::FolderPath(engine::SystemFolder::Programs), group);
  ASSERT_FALSE(common.EqualsNoCase(user));
  String link;
  String second("stale");
  EXPECT_TRUE(CreateProgramsShortcut(core::JoinPath(group, "Tool"), Path("tool.exe"), "", "", "",
                                     kLinkAllUsers, &link, &second));
  EXPECT_EQ(S(common) + "\\Tool.LNK", S(link));
  EXPECT_TRUE(core::FileExists(link));
  if (windows98) {
    EXPECT_EQ(S(user) + "\\Tool.LNK", S(second));
    EXPECT_TRUE(Read(second).loaded);
  } else {
    EXPECT_EQ("", S(second));
    EXPECT_FALSE(core::FileExists(user + "\\Tool.LNK"));
  }
  // The current user's link alone is never doubled.
  EXPECT_TRUE(CreateProgramsShortcut(core::JoinPath(group, "Mine"), Path("tool.exe"), "", "", "",
                                     0, &link, &second));
  EXPECT_EQ(S(user) + "\\Mine.LNK", S(link));
  EXPECT_EQ("", S(second));
  EXPECT_FALSE(core::FileExists(common + "\\Mine.LNK"));
  for (const String& folder : {common, user}) {
    if (core::DirectoryExists(folder)) core::DeleteTree(folder, 0);
  }
}

// The drive questions of the root shortcut's USB test. A fixed disk's device is not asked. The
// removable case runs in a prefix whose drive VANTORELL_REMOVABLE_DRIVE is a floppy-type drive
// (tests/win32/removable_drive.sh): Wine opens its device and answers the property query with a
// whole descriptor whose bus type is 1 (SCSI), so it is removable without being a USB drive; a
// USB answer is not to be had from Wine (the decision over such answers is a native test).
TEST(ShortcutsDriveWin32, TheDeviceOfARemovableDriveIsAskedForItsBusType) {
  const DriveAnswers fixed = AskInstallationDrive("C:\\Program Files\\Product");
  EXPECT_EQ('C', fixed.letter);
  EXPECT_EQ(core::DRIVE_KIND_PRESENT | core::DRIVE_KIND_FIXED_MEDIA, fixed.kind);
  EXPECT_FALSE(fixed.device_opened);
  EXPECT_FALSE(IsUsbInstallationDrive(fixed));
  EXPECT_EQ(0, AskInstallationDrive("\\\\server\\share\\Product").letter);

  const char* removable = getenv("VANTORELL_REMOVABLE_DRIVE");
  if (removable == nullptr || removable[0] == 0) {
    GTEST_SKIP() << "no removable drive in this prefix (tests/win32/removable_drive.sh makes one)";
  }
  const String folder = String::Formatted("%c:\\Product", removable[0]);
  const DriveAnswers answers = AskInstallationDrive(folder);
  EXPECT_EQ(removable[0], answers.letter);
  EXPECT_EQ(core::DRIVE_KIND_PRESENT | core::DRIVE_KIND_REMOVABLE_MEDIA, answers.kind);
  ASSERT_TRUE(answers.device_opened);
  ASSERT_GE(answers.descriptor.Length(), 32);
  uint32_t bus_type = 0;
  memcpy(&bus_type, answers.descriptor.Text() + 28, sizeof(bus_type));
  EXPECT_EQ(1u, bus_type);
  EXPECT_FALSE(IsUsbInstallationDrive(answers));
}

// The whole step over settings made here, with the folders of the running prefix.
class ShortcutStepWin32 : public ShortcutsWin32 {
 protected:
  void SetUp() override {
    ShortcutsWin32::SetUp();
    engine::Options().installation_directory = Path("App");
    Make("App\\tool.exe", "MZ");
    Make("App\\notes.txt", "notes");
    payload::InstallSettings& settings = payload::Settings();
    settings.UninstallSubdir = "Uninstall";
    settings.uninstaller_file_name = "Uninstall.exe";
    settings.uninstall_name = "VT Step";
    settings.ProductStartMenu = "VT Step Maker\\VT Step";
    settings.desktop_folder_name = "VT Step Desk";
    settings.desktop_folder_icon = String("icon bytes\0\1\2", 13);
    settings.F1 = payload::kF1KeepUninstallInformation | payload::kF1StartMenuUninstallShortcut;
    payload::SetLanguageString(payload::kStringUninstallShortcutName, "Uninstall VT Step");
    payload::SetLanguageString(payload::kStringDefaultShortcutName, "%s Link");
    payload::SetLanguageString(payload::kStringLogShortcutName, "Step Log");
    ASSERT_TRUE(core::CreateDirectories(Path("App\\Uninstall")));
    desk_ = core::JoinPath(engine::FolderPath(engine::SystemFolder::Desktop),
                           settings.desktop_folder_name);
    group_root_ =
        core::JoinPath(engine::FolderPath(engine::SystemFolder::Programs), "VT Step Maker");
  }
  void TearDown() override {
    for (const String& folder : {desk_, group_root_}) {
      if (core::DirectoryExists(folder)) {
        core::ChangeAttributes(folder, 0, FILE_ATTRIBUTE_SYSTEM);
        core::DeleteTree(folder, 0);
      }
    }
    ShortcutsWin32::TearDown();
  }

  payload::ShortcutEntry Entry(const char* name) {
    payload::ShortcutEntry entry;
    entry.target = "%InstallDir%\\tool.exe";
    entry.name = name;
    entry.expand_target = true;
    return entry;
  }

  std::set<std::string> RecordLines() {
    std::set<std::string> lines;
    const std::string text = S(engine::Collection().record_text);
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find("\r\n", start);
      lines.insert(text.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }

  String desk_;
  String group_root_;
};

TEST_F(ShortcutStepWin32, RecordLinesOfEveryPlaceAndTheDesktopFolderMadeOnce) {
  payload::InstallSettings& settings = payload::Settings();
  payload::ShortcutEntry both = Entry("Tools\\Editor");
  both.desktop = true;
  both.start_menu = true;
  settings.shortcuts.Append(both);
  payload::ShortcutEntry second = Entry("");
  second.desktop = true;
  settings.shortcuts.Append(second);
  payload::ShortcutEntry extra = Entry("Extra");
  extra.extra_folder = Path("Links\\Deep");
  settings.shortcuts.Append(extra);
  payload::ShortcutEntry kept = Entry("Kept");
  kept.extra_folder = Path("Kept");
  kept.desktop = true;
  kept.not_recorded = true;
  settings.shortcuts.Append(kept);

  InstallShortcuts();

  const std::string app = S(Path("App"));
  const std::string desk = S(desk_);
  const std::string group = S(group_root_) + "\\VT Step";
  const std::set<std::string> expected = {
      desk + "\\Desktop.ini",
      "~" + desk,
      app + "\\Uninstall\\Desktop Icon.ico",
      desk + "\\Tools\\Editor.LNK",
      "~" + desk + "\\Tools",
      group + "\\Tools\\Editor.LNK",
      "~" + group + "\\Tools",
      desk + "\\tool.exe Link.LNK",
      S(Path("Links\\Deep\\Extra.LNK")),
      "~" + S(Path("Links\\Deep")),
      group + "\\Uninstall VT Step.LNK",
  };
  EXPECT_EQ(expected, RecordLines());
  EXPECT_EQ("", S(engine::FailureSummary()));
  // The kept entry's links exist all the same.
  EXPECT_TRUE(core::FileExists(Path("Kept\\Kept.LNK")));
  EXPECT_TRUE(core::FileExists(desk_ + "\\Kept.LNK"));
  String icon;
  ASSERT_EQ(0, core::LoadFile(Path("App\\Uninstall\\Desktop Icon.ico"), &icon));
  EXPECT_EQ(settings.desktop_folder_icon, icon);
  const ReadLink uninstaller = Read(String(group.c_str()) + "\\Uninstall VT Step.LNK");
  ASSERT_TRUE(uninstaller.loaded);
  EXPECT_EQ(app + "\\Uninstall\\Uninstall.exe", uninstaller.target);
  EXPECT_EQ("/u:\"VT Step\"", uninstaller.arguments);
  EXPECT_EQ("", uninstaller.workdir);
}

TEST_F(ShortcutStepWin32, FailuresAreBlocksOfTheSummaryAndTheOtherPlacesAreStillTried) {
  payload::InstallSettings& settings = payload::Settings();
  settings.F1 = 0;  // no uninstall information: no uninstaller shortcut either
  settings.F2 = payload::kF2DesktopUninstallShortcut | payload::kF2StartMenuLogShortcut;
  settings.desktop_folder_name.Clear();
  payload::SetLanguageString(payload::kStringCannotWriteFile, "Cannot write");
  payload::ShortcutEntry broken = Entry("Broken");
  broken.extra_folder = Path("App\\notes.txt\\Sub");
  broken.startup = true;
  settings.shortcuts.Append(broken);

  InstallShortcuts();

  const std::string summary = S(engine::FailureSummary());
  const std::string link = S(Path("App\\notes.txt\\Sub\\Broken.LNK"));
  EXPECT_EQ(0u, summary.find("Cannot write " + link + "\r\n")) << summary;
  EXPECT_EQ(summary.size() - 4, summary.find("\r\n\r\n")) << summary;
  // The Startup link of the same entry was made and recorded; the log's Start-menu entry too,
  // but no uninstaller entry without uninstall information.
  const String startup =
      core::JoinPath(engine::FolderPath(engine::SystemFolder::Startup), "Broken.LNK");
  EXPECT_TRUE(core::FileExists(startup));
  const String log_link = group_root_ + "\\VT Step\\Step Log.LNK";
  EXPECT_TRUE(core::FileExists(log_link));
  const std::set<std::string> expected = {S(startup), S(log_link)};
  EXPECT_EQ(expected, RecordLines());
  const ReadLink log = Read(log_link);
  ASSERT_TRUE(log.loaded);
  EXPECT_EQ(S(Path("App\\Uninstall\\Install.LOG")), log.target);
  EXPECT_FALSE(core::FileExists(
      core::JoinPath(engine::FolderPath(engine::SystemFolder::Desktop), "Uninstall VT Step.LNK")));
  core::DeleteFile(startup, 0);
}

TEST_F(ShortcutStepWin32, TextCopiesNumberedWhenThereAreSeveral) {
  payload::InstallSettings& settings = payload::Settings();
  settings.F2 = payload::kF2CopyReadmes | payload::kF2CopyLicences;
  settings.product_name = "VT Step";
  settings.readme_texts.Append(String("one <product>"));
  settings.readme_texts.Append(String(""));
  settings.readme_texts.Append(String("two"));
  settings.licence_texts.Append(String("licence"));
  payload::SetLanguageString(payload::kStringFirstLicenceText, "first licence");

  CopyTextsToInstallFolder();

  EXPECT_EQ("one VT Step", S(Load("App\\readme1.txt")));
  EXPECT_EQ("two", S(Load("App\\readme2.txt")));
  EXPECT_FALSE(core::FileExists(Path("App\\readme.txt")));
  EXPECT_FALSE(core::FileExists(Path("App\\readme3.txt")));
  EXPECT_EQ("first licence", S(Load("App\\eula1.txt")));
  EXPECT_EQ("licence", S(Load("App\\eula2.txt")));
  const std::set<std::string> expected = {
      S(Path("App\\readme1.txt")), S(Path("App\\readme2.txt")), S(Path("App\\eula1.txt")),
      S(Path("App\\eula2.txt"))};
  EXPECT_EQ(expected, RecordLines());
}

}  // namespace
}  // namespace install
