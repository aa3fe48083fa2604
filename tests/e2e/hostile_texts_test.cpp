// A translation whose texts hold stray conversions, driven through every interactive place that
// shows a filled text: the closing of a running program, each refusal and question of the
// directory page, the Start-menu page, the summary, the existing-installation question, the
// volume question, the log question, the uninstaller's questions and its end messages, and the
// start checks. Every filled text is given the conversions of its English text followed by stray
// ones; each message must show the values where those conversions stand and everything else as
// written, and no run may crash. Texts that are not filled carry stray conversions too and must
// come out unchanged ("%%" included).
//
// Runs through hostile_texts.sh, which maps drive R: to a removable drive and W: to a tiny
// filesystem that holds the folder W:\Full and room for nothing more.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text_fill.h"
#include "engine_process.h"
#include "payload/language_ids.h"
#include "ui_driver.h"
#include "wizard_driver.h"

namespace install {
namespace {

using ui_driver::Window;

constexpr char kProduct[] = "Hostile Tool";
constexpr char kSetupCaption[] = "Hostile Tool Setup";
constexpr char kDir[] = "C:\\VT\\Hostile Tool";
constexpr char kStray[] = "%s%s%n%x %% %5$s";
// What FillText leaves of kStray once every value has been used: "%%" is the one sequence it
// turns into "%".
constexpr char kStrayShown[] = "%s%s%n%x % %5$s";

// The texts that are shown without being filled and that this scenario meets.
constexpr int kLiteralStrings[] = {
    payload::kStringSameVersionInstalled,  payload::kStringOlderVersionInstalled,
    payload::kStringNewerVersionInstalled, payload::kStringInstallOverExisting,
    payload::kStringBadDirectorySyntax,    payload::kStringDriveRoot,
    payload::kStringNetworkDrive,          payload::kStringCannotCreateFolder,
    payload::kStringRemoved,               payload::kStringConfirmUninstall,
    payload::kStringCannotRemove,          payload::kStringInstalled,
    payload::kStringShowLogBox,            payload::kStringStartMenuPrompt,
};

std::string Tag(int n) { return "#" + std::to_string(n) + " "; }

// A filled text as the translation has it: its English conversions, each in brackets, between
// stray conversions.
std::string HostileFilled(int n, const core::String& english) {
  std::string text = Tag(n) + "%n%x ";
  const core::String letters = core::ConversionsOf(english);
  for (int i = 0; i < letters.Length(); ++i) text += std::string("(%") + letters.At(i) + ")";
  return text + " " + kStray;
}

// The same text as the engine must show it, given the values of its conversions.
std::string Filled(int n, const std::vector<std::string>& values) {
  std::string text = Tag(n) + "%n%x ";
  for (const std::string& value : values) text += "(" + value + ")";
  return text + " " + kStrayShown;
}

std::string Literal(int n) { return Tag(n) + kStray; }

void MakeHostile(builder::Project* project) {
  auto& strings = project->settings.strings;
  for (int n : payload::kFilledStrings) {
    strings.at(n).at(0) = HostileFilled(n, strings.at(n).at(0)).c_str();
  }
  for (int n : kLiteralStrings) strings.at(n).at(0) = Literal(n).c_str();
}

// A message box (a window with the box's text control) of the run with the caption: a page may
// carry the same caption.
std::string AnswerBox(const EngineRun& run, const std::string& caption, int button) {
  constexpr int kMessageBoxTextId = 0xFFFF;
  for (int i = 0; i < kWaitMs / 50; ++i) {
    for (const Window& w : ui_driver::ListWindows(run.id())) {
      const ui_driver::Control* text = ui_driver::FindControl(w, kMessageBoxTextId);
      if (!w.visible || w.caption != caption || text == nullptr) continue;
      EXPECT_TRUE(ui_driver::PressButton(w, button)) << caption;
      EXPECT_TRUE(WaitUntilClosed(w.handle)) << caption;
      return text->text;
    }
    Sleep(50);
  }
  ADD_FAILURE() << "no box \"" << caption << "\"";
  return std::string();
}

std::string Project(const std::string& version, const std::string& font,
                    const std::string& extra_options, const std::string& extra) {
  return std::string("[product]\nname = \"") + kProduct + "\"\nversion = \"" + version +
         "\"\npublisher = \"Vantorell Tests\"\n"
         "[folders]\nstart_menu = \"Hostile Group\"\n"
         "shared_path = 'C:\\VT\\Hostile Shared'\n"
         "[options]\nno_greeting = true\nconfirm_directory = true\nlocal_drives_only = true\n"
         "no_removable_drives = true\n"
         "ask_before_removing_fonts = true\nask_before_removing_shared = true\n" +
         extra_options +
         "[[file]]\nsource = \"payload/readme.txt\"\nstart_menu_shortcut = true\n"
         "[[file]]\n" + font + "kind = \"font\"\n"
         "font_name = \"VT Hostile Face (TrueType)\"\n"
         "[[file]]\nsource = \"payload/common.dat\"\nkind = \"shared\"\n"
         "destination = 'C:\\VT\\Hostile Shared\\common.dat'\n" +
         extra;
}

// Starts the window holder, whose window class the close-running rule names; true once it runs.
bool StartHolder(ui_driver::Process* holder) {
  const std::string program = "Z:" + std::string(VANTORELL_FIXTURE_DIR) + "/window_holder.exe";
  const std::string ready = "C:\\VT\\hostile-holder.ready";
  if (!ui_driver::StartProcess("\"" + program + "\" C:\\VT\\hostile-holder.held " + ready,
                               holder)) {
    return false;
  }
  for (int i = 0; i < 200 && !PathExists(ready); ++i) Sleep(50);
  return PathExists(ready);
}

std::string ShortcutFolder() {
  char programs[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, CSIDL_PROGRAMS, nullptr, 0, programs);
  return std::string(programs) + "\\Hostile Group";
}

// The directory page's refusals, in the order its checks run, each typed and answered.
struct Refusal {
  const char* typed;
  const char* caption;  // of the box
  int button;           // that answers it
  std::string message;  // exact, or the start of it when prefix is set
  bool prefix = false;
};

void ExpectRefusals(const EngineRun& run, const std::vector<Refusal>& refusals) {
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.typed);
    Window directory = WaitFor(run, "Installation Folder");
    ASSERT_TRUE(ui_driver::TypeText(directory, 1015, r.typed));
    ASSERT_TRUE(ui_driver::PressButton(directory, kOk));
    ASSERT_TRUE(WaitUntilClosed(directory.handle));
    const std::string text = AnswerBox(run, r.caption, r.button);
    if (r.prefix) {
      EXPECT_EQ(text.substr(0, r.message.size()), r.message);
    } else {
      EXPECT_EQ(text, r.message);
    }
  }
}

TEST(HostileTextsE2E, StrayConversionsInEveryFilledTextAreShownAsWrittenOnEveryRoad) {
  ASSERT_TRUE(PathExists("R:\\") && PathExists("W:\\Full"))
      << "drives R: and W: are mapped by hostile_texts.sh";
  RemoveTree("C:\\VT");
  MakeFolders("C:\\VT");
  HKEY shared = nullptr;  // Windows always has the SharedDLLs key; a fresh Wine prefix does not.
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                            "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &shared, nullptr));
  RegCloseKey(shared);
  ProjectFolder folder("hostile-texts");
  folder.Add("payload/readme.txt", "hostile scenario\r\n");
  folder.Add("payload/hostile.ttf", std::string(300, 'f'));
  // The second installer's font is newer than the first's, so that it is written (and recorded)
  // again: a font that is up to date is passed over, and so is its record.
  folder.Add("second/hostile.ttf", std::string(400, 'g'));
  folder.Add("payload/common.dat", std::string(100, 's'));
  folder.Add("volumes/one.dat", std::string(6000, '1'));
  folder.Add("volumes/two.dat", std::string(6000, '2'));
  folder.Add("blocked/blocked.txt", "never installed");

  // --- the first installation: every page of the wizard ---
  {
    const std::string installer = folder.BuildEdited(
        Project("1.0", "source = \"payload/hostile.ttf\"\n", "offer_log = true\n",
                "[[auto_close]]\nclass = \"VantorellWindowHolder\"\nname = \"The holder\"\n"
                "action = \"ask\"\n"),
        "first", MakeHostile);
    ASSERT_FALSE(installer.empty());
    ui_driver::Process holder;
    ASSERT_TRUE(StartHolder(&holder));
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(installer, ""));
    EXPECT_EQ(AnswerBox(run, kSetupCaption, IDRETRY),
              Filled(payload::kStringCloseRunningProgram, {"The holder"}));
    for (const Window& w : ui_driver::ListWindows(holder.id)) {
      PostMessageW(w.handle, WM_CLOSE, 0, 0);
    }
    DWORD code = 99;
    ASSERT_TRUE(ui_driver::WaitForExit(holder.handle, kWaitMs, &code));
    ui_driver::CloseProcess(&holder);
    EXPECT_EQ(AnswerBox(run, kSetupCaption, IDRETRY),
              Filled(payload::kStringCloseRunningProgram, {"The holder"}));

    ASSERT_TRUE(WriteFileBytes("C:\\VT\\blocker", "a file where a folder should be"));
    char program_files[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, program_files);
    const std::string new_folder = std::string(kDir) + " New";
    ExpectRefusals(run, {
        {"C:\\a\\\\b", "Error", kBoxOk,
         Literal(payload::kStringBadDirectorySyntax) + "\r\n\r\nC:\\a\\\\b"},
        {"Q:\\Hostile", "Error", kBoxOk, Filled(payload::kStringNoSuchDrive, {"Q"})},
        {"\\\\server\\share\\app", "Error", kBoxOk, Literal(payload::kStringNetworkDrive)},
        {"C:\\", "Error", kBoxOk, Literal(payload::kStringDriveRoot)},
        {"C:\\Program Files", "Error", kBoxOk,
         Filled(payload::kStringProgramFilesFolder, {program_files})},
        {"R:\\Hostile", "Error", kBoxOk, Filled(payload::kStringReadOnlyDrive, {"R"})},
        // The tiny drive: too little space (No keeps the page), then Yes and the folder that
        // is there, where no file can be written.
        {"W:\\Full", kSetupCaption, IDNO,
         Tag(payload::kStringLowSpace) + "%n%x (", true},
        {"C:\\VT", "Installation Folder", IDNO,
         Filled(payload::kStringExistingFolder, {"C:\\VT"})},
        {new_folder.c_str(), "Installation Folder", IDNO,
         Filled(payload::kStringNewFolder, {new_folder})},
    });
    // The low-space question in full: the needed size, the drive and its free size.
    {
      Window directory = WaitFor(run, "Installation Folder");
      ASSERT_TRUE(ui_driver::TypeText(directory, 1015, "W:\\Full"));
      ASSERT_TRUE(ui_driver::PressButton(directory, kOk));
      const std::string low = AnswerBox(run, kSetupCaption, IDYES);
      const std::string start = Tag(payload::kStringLowSpace) + "%n%x (";
      EXPECT_EQ(low.substr(0, start.size()), start) << low;
      EXPECT_NE(low.find(" KB)(W)("), std::string::npos) << low;
      const std::string end = std::string(") ") + kStrayShown;
      EXPECT_EQ(low.substr(low.size() - std::min(low.size(), end.size())), end) << low;
      EXPECT_EQ(AnswerBox(run, "Installation Folder", IDYES),
                Filled(payload::kStringExistingFolder, {"W:\\Full"}));
      EXPECT_EQ(AnswerBox(run, "Error", kBoxOk),
                Filled(payload::kStringNotWritable, {"W:\\Full"}));
    }
    ExpectRefusals(run, {
        {"C:\\VT\\blocker\\Hostile", "Installation Folder", IDYES,
         Filled(payload::kStringNewFolder, {"C:\\VT\\blocker\\Hostile"})},
    });
    EXPECT_EQ(AnswerBox(run, "Error", kBoxOk)
                  .substr(0, Literal(payload::kStringCannotCreateFolder).size() + 2 +
                                 std::string("C:\\VT\\blocker\\Hostile").size()),
              Literal(payload::kStringCannotCreateFolder) + "\r\nC:\\VT\\blocker\\Hostile");
    EXPECT_FALSE(PathExists(new_folder));
    ExpectRefusals(run, {{kDir, "Installation Folder", IDYES,
                          Filled(payload::kStringNewFolder, {kDir})}});

    Window start_menu = WaitFor(run, "Start Menu Folder");
    EXPECT_EQ(TextOf(start_menu, 1009), Literal(payload::kStringStartMenuPrompt));
    EXPECT_EQ(TextOf(start_menu, 1015), "Hostile Group");
    Press(run, start_menu, kOk);

    Window summary;
    for (int i = 0; i < kWaitMs / 100 && ui_driver::FindControl(summary, 1027) == nullptr; ++i) {
      for (const Window& w : ui_driver::ListWindows(run.id())) {
        if (w.visible && ui_driver::FindControl(w, 1027) != nullptr) summary = w;
      }
      Sleep(100);
    }
    ASSERT_NE(ui_driver::FindControl(summary, 1027), nullptr) << "no summary page";
    EXPECT_EQ(TextOf(summary, 1009), Literal(payload::kStringInstalled));
    EXPECT_EQ(TextOf(summary, 1027), Literal(payload::kStringShowLogBox));
    ASSERT_TRUE(ui_driver::PressButton(summary, kOk));
    ExpectEndsWith(run, 1);
  }
  EXPECT_EQ(ReadFileText(std::string(kDir) + "\\readme.txt"), "hostile scenario\r\n");
  // The file's own shortcut is named by the filled default name.
  const std::string shortcut = ShortcutFolder() + "\\" +
                               Filled(payload::kStringDefaultShortcutName, {"readme.txt"}) +
                               ".lnk";
  EXPECT_TRUE(PathExists(shortcut)) << shortcut << "\n"
                                    << ::testing::PrintToString(ListFolder(ShortcutFolder()));

  const std::string fonts = "\"VT Hostile Face (TrueType)\" \"hostile.ttf\" ";
  EXPECT_EQ(UninstallValue(kProduct, "ProductFonts"), fonts);

  // --- a second installation over the first: the existing-installation question, the volume
  // question and, after a failure, the log question ---
  {
    const std::string installer = folder.BuildEdited(
        Project("2.0", "source = \"second/hostile.ttf\"\ntime = 2030-01-01T12:00:00\n", "",
                "[[file]]\nsource = \"volumes\"\nfolder = \"volumes\"\n"
                "[[file]]\nsource = \"blocked/blocked.txt\"\nfolder = \"blocker\"\n"
                "[output]\npacked = false\nvolume_size = 5000\nvolume_base_name = \"hv\"\n"),
        "second", MakeHostile);
    ASSERT_FALSE(installer.empty());
    ASSERT_TRUE(WriteFileBytes(std::string(kDir) + "\\blocker", "a file where a folder should be"));
    const std::string volume = folder.path() + "\\hv2.ZOV";
    const std::string aside = folder.path() + "\\hv2.away";
    ASSERT_TRUE(MoveFileA(volume.c_str(), aside.c_str()));
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(installer, ""));
    EXPECT_EQ(AnswerBox(run, "Existing Installation", IDYES),
              Literal(payload::kStringOlderVersionInstalled) + "\r\n" + kDir + "\r\n\r\n" +
                  Literal(payload::kStringInstallOverExisting));
    ui_driver::Window box;
    std::string text;
    ASSERT_TRUE(WaitForMessageBox(run.id(), "Next Disk", kWaitMs, &text, &box));
    EXPECT_EQ(text, Filled(payload::kStringInsertDisk, {"2", folder.path().substr(0, 1)}));
    ASSERT_TRUE(MoveFileA(aside.c_str(), volume.c_str()));
    ASSERT_TRUE(AnswerMessageBox(box, IDOK));
    EXPECT_EQ(AnswerBox(run, "Installation Log", IDNO),
              Filled(payload::kStringAskShowLog, {std::string(kDir) + "\\Uninstall\\Install.LOG"}));
    ExpectEndsWith(run, 1);
    EXPECT_EQ(ReadFileText(std::string(kDir) + "\\volumes\\two.dat"), std::string(6000, '2'));
    const std::string log = ReadFileText(std::string(kDir) + "\\Uninstall\\Install.LOG");
    const EvidenceOnFailure evidence({{"Install.LOG", log}});
    EXPECT_EQ(UninstallValue(kProduct, "ProductFonts"), fonts);
    // The failure summary holds the untouched literal text too.
    EXPECT_NE(ReadFileText(std::string(kDir) + "\\Uninstall\\Install.LOG")
                  .find(Literal(payload::kStringCannotCreateFolder) + " " + kDir + "\\blocker"),
              std::string::npos);
  }

  // --- the uninstaller: its confirmation, the font and shared-file questions, and with a file
  // held open the end message of what could not be removed ---
  const std::string command = UninstallValue(kProduct, "UninstallString");
  ASSERT_EQ(command.rfind("\"", 0), 0u) << command;
  const std::string program = command.substr(1, command.find('"', 1) - 1);
  const std::string tail = command.substr(program.size() + 2);
  const std::string uninstalling = std::string("Uninstalling ") + kProduct;
  const std::string held = std::string(kDir) + "\\readme.txt";
  {
    FileHolder holder;
    ASSERT_TRUE(holder.Hold(held));
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(program, tail));
    EXPECT_EQ(AnswerBox(run, uninstalling, IDYES), Literal(payload::kStringConfirmUninstall));
    EXPECT_EQ(AnswerBox(run, "Remove Font", IDYES),
              Filled(payload::kStringAskRemoveFont, {"VT Hostile Face (TrueType)"}));
    EXPECT_EQ(AnswerBox(run, "Remove Shared File", IDYES),
              Filled(payload::kStringAskRemoveSharedFile, {"C:\\VT\\Hostile Shared\\common.dat"}));
    // The value (the list of what stayed, with its own untouched label) is not filled again.
    EXPECT_EQ(AnswerBox(run, kSetupCaption, kBoxOk),
              Filled(payload::kStringNotRemoved,
                     {Literal(payload::kStringCannotRemove) + " " + held + "\r\n"}));
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(kWaitMs, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(PathExists("C:\\VT\\Hostile Shared\\common.dat"));
  }
  // Once the file is free, a second run removes the rest and says so.
  {
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(program, tail));
    EXPECT_EQ(AnswerBox(run, uninstalling, IDYES), Literal(payload::kStringConfirmUninstall));
    EXPECT_EQ(AnswerBox(run, "Uninstallation Complete", kBoxOk), Literal(payload::kStringRemoved));
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(kWaitMs, &code));
    EXPECT_EQ(code, 0u);
  }
  EXPECT_FALSE(ProductKeyExists(kProduct));
  EXPECT_FALSE(PathExists(held));
  EXPECT_FALSE(PathExists(shortcut));
}

// The two filled texts of the checks before the wizard: a refused Windows version (this prefix
// reports Windows 7, version bit 0x1000) and an add-on whose master product is missing. Each
// stops with its error box and leaves nothing installed.
TEST(HostileTextsE2E, StrayConversionsInTheStartChecksAreShownAsWritten) {
  const struct {
    const char* name;
    const char* install_keys;
    int string;
    const char* value;
  } cases[] = {
      {"Hostile Refused", "[install]\nrefused_windows = 0x1000\n", payload::kStringRefusedWindows,
       "Windows 7"},
      {"Hostile Add-on",
       "[product.master]\nuninstall_name = \"No Such Base\"\ndisplay_name = \"Demo Base\"\n",
       payload::kStringMasterMissing, "Demo Base"},
  };
  ProjectFolder folder("hostile-checks");
  folder.Add("payload.txt", "payload");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = std::string("C:\\VT\\") + c.name;
    const std::string installer = folder.BuildEdited(
        std::string("[product]\nname = \"") + c.name + "\"\n" + c.install_keys +
            "[[file]]\nsource = \"payload.txt\"\n",
        "check", MakeHostile);
    ASSERT_FALSE(installer.empty());
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(installer, "/d:\"" + dir + "\""));
    EXPECT_EQ(AnswerBox(run, "Error", kBoxOk), Filled(c.string, {c.value}));
    ExpectEndsWith(run, 1);
    EXPECT_FALSE(PathExists(dir));
    EXPECT_FALSE(ProductKeyExists(c.name));
  }
}

}  // namespace
}  // namespace install
