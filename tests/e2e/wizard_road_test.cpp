// The wizard's roads around the pages, driven like a person: the language page, the
// existing-installation question, the must-uninstall hand-over to the installed uninstaller and
// back, the closing of running programs, and the uninstaller's confirmation, progress page and
// end message.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_process.h"
#include "ui_driver.h"
#include "wizard_driver.h"

namespace install {
namespace {

using ui_driver::Window;

// A small product: one file into C:\VT\<name>, no greeting; extra goes to the end.
std::string Project(const std::string& name, const std::string& version,
                    const std::string& options = "", const std::string& extra = "") {
  return "[product]\n"
         "name = \"" + name + "\"\n"
         "version = \"" + version + "\"\n"
         "publisher = \"Vantorell Tests\"\n"
         "[folders]\n"
         "install_dir = 'C:\\VT\\" + name + "'\n"
         "[options]\n"
         "no_greeting = true\n"
         "start_menu_page = false\n" + options +
         "[[file]]\n"
         "source = \"payload/readme.txt\"\n" + extra;
}

std::string Build(ProjectFolder& folder, const std::string& toml, const std::string& name) {
  folder.Add("payload/readme.txt", "road scenario\r\n");
  return folder.Build(toml, name);
}

void InstallQuietly(const std::string& installer) {
  DWORD code = 99;
  ASSERT_TRUE(RunToExit(installer, "/a", 60000, &code));
  ASSERT_EQ(code, 1u);
}

// The scenarios run at 96 DPI whatever an earlier scenario of the prefix set.
class WizardRoadE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogPixels(96);
    ShotPrefix() = "road-";
  }
};

// The scenarios of the roads that show pages and boxes of their own (the must-uninstall page, the
// existing-installation question, the uninstaller's), at 96 and at 144 DPI: each product's name
// carries the DPI, so that the two runs of a scenario in one prefix do not meet.
class WizardRoadAtDpiE2E : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    SetLogPixels(GetParam());
    ShotPrefix() = "road-" + std::to_string(GetParam()) + "-";
  }
  int dpi() const { return GetParam(); }
  // A product name that carries the DPI.
  std::string Named(const std::string& base) const { return base + " " + std::to_string(dpi()); }
};

// The completion notice at the end of an installation of product by process pid (the summary
// page offers nothing here): its text, then OK.
void FinishNotice(DWORD pid, const std::string& product) {
  std::string text;
  Window box;
  ASSERT_TRUE(WaitForMessageBox(pid, "Installation Complete", 60000, &text, &box))
      << "no completion notice";
  EXPECT_EQ(text, product + " has been installed successfully.");
  ASSERT_TRUE(AnswerMessageBox(box, kBoxOk));
}

TEST_P(WizardRoadAtDpiE2E, TheUninstallerAsksShowsItsProgressAndTellsTheEnd) {
  ProjectFolder folder("road-uninstall-" + std::to_string(dpi()));
  const std::string name = Named("Wizard Removal");
  InstallQuietly(Build(folder, Project(name, "1.0"), "removal"));
  ASSERT_TRUE(PathExists("C:\\VT\\" + name + "\\readme.txt"));
  const std::string command = UninstallValue(name, "UninstallString");
  ASSERT_EQ(command.rfind("\"", 0), 0u) << command;
  const std::string program = command.substr(1, command.find('"', 1) - 1);
  const std::string caption = "Uninstalling " + name;

  // No on the question keeps everything.
  {
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(program, command.substr(program.size() + 2)));
    EXPECT_EQ(Answer(run, caption, IDNO, "uninstall-question"),
              "Do you really want to remove " + name +
                  " and all of its components from your computer?");
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(60000, &code));
    EXPECT_TRUE(PathExists("C:\\VT\\" + name + "\\readme.txt"));
  }
  EngineRun run;
  ASSERT_TRUE(run.StartProgram(program, command.substr(program.size() + 2)));
  Answer(run, caption, kBoxYes);
  const Window progress = WaitFor(run, caption);
  EXPECT_EQ(TextOf(progress, 1009), "Removing " + name + " from your computer, please wait...");
  ASSERT_NE(ui_driver::FindControl(progress, kCancel), nullptr);
  EXPECT_FALSE(ui_driver::FindControl(progress, kCancel)->enabled);  // no cancelling a removal
  ExpectTextsFit(progress, dpi(), "uninstall progress");
  // The status line follows the removal's steps (and shows each removed file on the way).
  const std::vector<std::string> steps = {"Removing file associations...", "Removing fonts...",
                                          "Removing files...", "Removing registry entries..."};
  std::vector<std::string> seen;
  for (int i = 0; i < 400; ++i) {
    Window now;
    if (!ui_driver::ReadWindow(progress.handle, &now)) break;
    const ui_driver::Control* status = ui_driver::FindControl(now, 1011);
    if (status == nullptr) break;
    if (std::find(steps.begin(), steps.end(), status->text) != steps.end() &&
        (seen.empty() || seen.back() != status->text)) {
      seen.push_back(status->text);
    }
    Sleep(10);
  }
  EXPECT_GE(seen.size(), 1u) << "the status line showed none of the removal's steps";
  for (size_t i = 1; i < seen.size(); ++i) {  // in the removal's order
    EXPECT_LT(std::find(steps.begin(), steps.end(), seen[i - 1]),
              std::find(steps.begin(), steps.end(), seen[i]));
  }
  EXPECT_EQ(Answer(run, "Uninstallation Complete", kBoxOk, "uninstall-end-box"),
            name + " has been removed from your computer.");
  DWORD code = 99;
  ASSERT_TRUE(run.WaitForExit(60000, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(PathExists("C:\\VT\\" + name + "\\readme.txt"));
  EXPECT_FALSE(ProductKeyExists(name));
}

TEST_P(WizardRoadAtDpiE2E, TheExistingInstallationQuestionNamesTheVersionsAndNoEndsTheWizard) {
  ProjectFolder folder("road-existing-" + std::to_string(dpi()));
  const std::string name = Named("Wizard Existing");
  InstallQuietly(Build(folder, Project(name, "1.5"), "v15"));
  const struct {
    const char* version;
    std::string first_line;
  } cases[] = {
      {"1.5", "This version of " + name + " is already installed in this folder:"},
      {"1.10", "An older version of " + name + " is installed in this folder:"},
      {"1.2", "A newer version of " + name + " is installed in this folder:"},
  };
  for (const auto& c : cases) {
    const std::string installer =
        Build(folder, Project(name, c.version), std::string("v") + c.version);
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(installer, ""));
    EXPECT_EQ(Answer(run, "Existing Installation", IDNO,
                     &c == cases ? "existing-installation-question" : ""),
              c.first_line + "\r\nC:\\VT\\" + name + "\r\n\r\nDo you want to install " +
                  name + " over the existing installation?")
        << c.version;
    ExpectEndsWith(run, 1);  // No ends without a further box
  }
  // Without version comparison the text does not speak of versions.
  const std::string plain =
      Build(folder, Project(name, "9.0", "compare_versions = false\n"), "plain");
  EngineRun run;
  ASSERT_TRUE(run.StartProgram(plain, ""));
  const std::string text = Answer(run, "Existing Installation", kBoxYes);
  EXPECT_EQ(text.rfind(name + " is already installed in this folder:\r\n", 0), 0u)
      << text;
  // Yes takes the installed folder: no directory page.
  FinishNotice(run.id(), name);
  ExpectEndsWith(run, 1);
  EXPECT_EQ(UninstallValue(name, "DisplayVersion"), "9.0");
}

TEST_P(WizardRoadAtDpiE2E, AMustUninstallCopyIsHandedToItsUninstallerAndTheInstallerComesBack) {
  ProjectFolder folder("road-handover-" + std::to_string(dpi()));
  const std::string name = Named("Wizard Handover");
  InstallQuietly(Build(folder, Project(name, "1.0"), "old"));
  const std::string installer =
      Build(folder, Project(name, "2.0", "uninstall_first = true\n"), "handover-new");

  // Cancel keeps the installed copy.
  {
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(installer, ""));
    const Window page = WaitFor(run, "Error");
    EXPECT_EQ(TextOf(page, 1009),
              "An earlier version of " + name +
                  " is installed on this computer.  It must be uninstalled before this version "
                  "can be installed.");
    EXPECT_EQ(TextOf(page, kOk), "&Uninstall");
    EXPECT_EQ(TextOf(page, kCancel), "&Cancel");
    ExpectTextsFit(page, dpi(), "must uninstall");
    Press(run, page, kCancel);
    EXPECT_EQ(Answer(run, name + " Setup", kBoxOk, "cancelled-box"),
              "The installation of " + name + " has been cancelled.");
    ExpectEndsWith(run, 1);
    EXPECT_EQ(UninstallValue(name, "DisplayVersion"), "1.0");
  }
  EngineRun run;
  ASSERT_TRUE(run.StartProgram(installer, ""));
  Press(run, WaitFor(run, "Error"), kOk);
  ExpectEndsWith(run, 1);
  // The hand-over batch removes the old copy quietly and starts this installer again, which now
  // finds nothing installed and shows its directory page.
  DWORD again = 0;
  for (int i = 0; i < 600 && again == 0; ++i) {
    for (DWORD pid : ui_driver::FindProcesses("handover-new.exe")) {
      Window window;
      if (ui_driver::WaitForWindow(pid, "Installation Folder", 10, &window)) again = pid;
    }
    if (again == 0) Sleep(100);
  }
  ASSERT_NE(again, 0u) << "the installer did not come back after the uninstallation";
  EXPECT_FALSE(PathExists("C:\\VT\\" + name + "\\Uninstall\\Uninstall.DAT"));
  Window directory;
  ASSERT_TRUE(ui_driver::WaitForWindow(again, "Installation Folder", kWaitMs, &directory));
  ASSERT_TRUE(ui_driver::PressButton(directory, kOk));
  FinishNotice(again, name);
  for (int i = 0; i < 300 && UninstallValue(name, "DisplayVersion") != "2.0"; ++i) Sleep(100);
  EXPECT_EQ(UninstallValue(name, "DisplayVersion"), "2.0");
  // The restarted installer is not this test's run: it must not outlive the test either.
  for (DWORD pid : ui_driver::FindProcesses("handover-new.exe")) {
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    if (process == nullptr) continue;
    if (WaitForSingleObject(process, 30000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the restarted installer did not end";
      TerminateProcess(process, 2);
    }
    CloseHandle(process);
  }
}

INSTANTIATE_TEST_SUITE_P(Dpi, WizardRoadAtDpiE2E, ::testing::Values(96, 144),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "At" + std::to_string(info.param);
                         });

// A second language whose texts are longer than the English ones.
const char kLongGerman[] =
    "[[language]]\n"
    "name = \"Deutsch\"\n"
    "[language.strings]\n"
    "11 = \"W\xC3\xA4hlen Sie bitte den Ordner, in dem <product> installiert werden soll:\"\n"
    "24 = \"Installationsordner ausw\xC3\xA4hlen\"\n"
    "48 = \"&Weiter >\"\n"
    "49 = \"&Abbrechen\"\n"
    "52 = \"&Durchsuchen...\"\n"
    "82 = \"Bitte w\xC3\xA4hlen Sie die Sprache, in der die Installation durchgef\xC3\xBChrt "
    "werden soll:\"\n"
    "90 = \"&Installieren\"\n"
    "92 = \"Ben\xC3\xB6tigter Speicherplatz:\"\n"
    "93 = \"Verf\xC3\xBCgbarer Speicherplatz:\"\n"
    "94 = \"Sprache der Installation\"\n";

class WizardLanguageE2E : public ::testing::TestWithParam<int> {};

TEST_P(WizardLanguageE2E, TheLanguagePageRelabelsItselfAtOnceAndTheChoiceCarriesOn) {
  const int dpi = GetParam();
  SetLogPixels(dpi);
  ShotPrefix() = "language-" + std::to_string(dpi) + "-";
  ProjectFolder folder("road-language-" + std::to_string(dpi));
  const std::string name = "Wizard Language " + std::to_string(dpi);
  const std::string installer =
      Build(folder, Project(name, "1.0", "", std::string("[[language]]\nname = \"English\"\n") +
                                                 kLongGerman),
            "language");
  EngineRun run;
  ASSERT_TRUE(run.StartProgram(installer, ""));
  Window page = WaitFor(run, name + " Setup");
  const ui_driver::Control* list = ui_driver::FindControl(page, 1017);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->entries, (std::vector<std::string>{"English", "Deutsch"}));
  EXPECT_EQ(list->selected, 0);  // the prefix's locale is English
  EXPECT_EQ(TextOf(page, 1009), "Please choose the language of the installation:");
  EXPECT_EQ(TextOf(page, 1035), "Language");
  EXPECT_EQ(TextOf(page, kOk), "&Next");
  ExpectTextsFit(page, dpi, "language page");

  // The page speaks the selected language before OK is pressed.
  ASSERT_TRUE(ui_driver::SelectEntry(page, 1017, "Deutsch"));
  for (int i = 0; i < 100 && TextOf(page, kOk) != "&Weiter >"; ++i) {
    Sleep(50);
    ASSERT_TRUE(ui_driver::ReadWindow(page.handle, &page));
  }
  EXPECT_EQ(TextOf(page, kOk), "&Weiter >");
  EXPECT_EQ(TextOf(page, kCancel), "&Abbrechen");
  EXPECT_EQ(TextOf(page, 1009),
            "Bitte w\xC3\xA4hlen Sie die Sprache, in der die Installation durchgef\xC3\xBChrt "
            "werden soll:");
  EXPECT_EQ(TextOf(page, 1035), "Sprache der Installation");
  ExpectTextsFit(page, dpi, "language page in German");
  Press(run, page, kOk);

  // The wizard goes on in the chosen language.
  const Window directory = WaitFor(run, "Installationsordner ausw\xC3\xA4hlen");
  EXPECT_EQ(TextOf(directory, 1009),
            "W\xC3\xA4hlen Sie bitte den Ordner, in dem " + name + " installiert werden soll:");
  EXPECT_EQ(TextOf(directory, kOk), "&Installieren");
  EXPECT_EQ(TextOf(directory, 1013), "&Durchsuchen...");
  EXPECT_EQ(TextOf(directory, 1036).rfind("Ben\xC3\xB6tigter Speicherplatz: ", 0), 0u);
  ExpectTextsFit(directory, dpi, "directory page in German");
  Press(run, directory, kOk);
  FinishNotice(run.id(), name);
  ExpectEndsWith(run, 1);
  EXPECT_TRUE(PathExists("C:\\VT\\" + name + "\\readme.txt"));
}

INSTANTIATE_TEST_SUITE_P(Dpi, WizardLanguageE2E, ::testing::Values(96, 144));

TEST_F(WizardRoadE2E, LicencesInUtf8AndUtf16ShowTheirCharacters) {
  ProjectFolder folder("road-licences");
  const std::string name = "Wizard Licences";
  // UTF-16 with its byte-order mark: "K\u00F6nig \u03A9".
  const std::string wide("\xFF\xFEK\0\xF6\0n\0i\0g\0 \0\xA9\x03", 16);
  folder.Add("payload/wide.txt", wide);
  // UTF-8 with its byte-order mark: "K\u00F6nig \u00FC".
  folder.Add("payload/utf8.txt", "\xEF\xBB\xBFK\xC3\xB6nig \xC3\xBC");
  const std::string installer = Build(
      folder,
      Project(name, "1.0", "",
              "[[licence]]\nfile = \"payload/utf8.txt\"\n"
              "[[licence]]\nfile = \"payload/wide.txt\"\n"),
      "licences");
  EngineRun run;
  ASSERT_TRUE(run.StartProgram(installer, ""));
  const Window utf8 = WaitFor(run, "Licence Agreement");
  EXPECT_EQ(TextOf(utf8, 1005), "K\xC3\xB6nig \xC3\xBC");
  Press(run, utf8, kOk);
  const Window utf16 = WaitFor(run, "Licence Agreement");
  EXPECT_EQ(TextOf(utf16, 1005), "K\xC3\xB6nig \xCE\xA9");
  Press(run, utf16, kCancel);  // declining ends the installation without a further box
  ExpectEndsWith(run, 1);
  EXPECT_FALSE(PathExists("C:\\VT\\" + name));
}

TEST_F(WizardRoadE2E, BrowseOffersTheFolderBrowserAndTakesTheChosenFolder) {
  ProjectFolder folder("road-browse");
  const std::string name = "Wizard Browse";
  MakeFolders("C:\\VT\\Browsed");
  const std::string installer = Build(folder, Project(name, "1.0"), "browse");
  EngineRun run;
  ASSERT_TRUE(run.StartProgram(installer, ""));
  Window directory = WaitFor(run, "Installation Folder");
  ASSERT_TRUE(ui_driver::TypeText(directory, 1015, "C:\\VT\\Browsed"));
  const std::string title = "Choose the folder in which Wizard Browse will be installed:";
  // Cancel in the browser keeps the text.
  ASSERT_TRUE(ui_driver::PressButton(directory, 1013));
  Window browser = WaitFor(run, title);
  ASSERT_TRUE(ui_driver::PressButton(browser, IDCANCEL));
  ASSERT_TRUE(WaitUntilClosed(browser.handle));
  ASSERT_TRUE(ui_driver::ReadWindow(directory.handle, &directory));
  EXPECT_EQ(TextOf(directory, 1015), "C:\\VT\\Browsed");
  // OK takes the folder the browser shows selected: the one the field named, in the browser's
  // own form (without the final backslash typed here).
  ASSERT_TRUE(ui_driver::TypeText(directory, 1015, "C:\\VT\\Browsed\\"));
  ASSERT_TRUE(ui_driver::PressButton(directory, 1013));
  browser = WaitFor(run, title);
  ASSERT_TRUE(ui_driver::PressButton(browser, IDOK));
  ASSERT_TRUE(WaitUntilClosed(browser.handle));
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(ui_driver::ReadWindow(directory.handle, &directory));
    if (TextOf(directory, 1015) != "C:\\VT\\Browsed\\") break;
    Sleep(20);
  }
  EXPECT_EQ(TextOf(directory, 1015), "C:\\VT\\Browsed");
  Press(run, directory, kCancel);
  Answer(run, name + " Setup", kBoxOk);
  ExpectEndsWith(run, 1);
}

// The installer's background window of the run.
Window BackgroundWindow(const EngineRun& run) {
  for (const Window& w : ui_driver::ListWindows(run.id())) {
    if (w.class_name == "ZOV Window Class") return w;
  }
  ADD_FAILURE() << "no installer window";
  return Window();
}

// Whether the page becomes the foreground window again within a while.
bool ComesForward(const Window& page) {
  for (int i = 0; i < 100; ++i) {
    if (GetForegroundWindow() == page.handle) return true;
    Sleep(50);
  }
  return false;
}

// Makes the window the foreground window, as a click on it would, and waits until its thread
// has taken the activation (the sent message comes after the activation's own).
void ActivateFromOutside(const Window& window) {
  ASSERT_TRUE(SetForegroundWindow(window.handle));
  DWORD_PTR answer = 0;
  ASSERT_NE(SendMessageTimeoutW(window.handle, WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &answer), 0);
}

// A click on the background window (which has nothing to click) gives the activation back to
// the page on it, a modal page or the modeless progress page, so that its caption stays active
// and the keys go to it.
TEST_F(WizardRoadE2E, ActivatingTheBackgroundWindowBringsThePageForward) {
  ProjectFolder folder("road-activation");
  const std::string name = "Wizard Activation";
  const std::string installer = Build(
      folder,
      Project(name, "1.0", "",
              "[install]\nstatus_delay = 1500\n[[readme]]\ntext = \"Read me.\"\n"),
      "activation");
  EngineRun run;
  ASSERT_TRUE(run.StartProgram(installer, ""));
  const Window readme = WaitFor(run, "Read Me");
  ASSERT_TRUE(ComesForward(readme)) << "the readme page is not active when it opens";
  const Window background = BackgroundWindow(run);
  ASSERT_NE(background.handle, nullptr);
  ActivateFromOutside(background);
  EXPECT_TRUE(ComesForward(readme)) << "the background window kept the activation";
  Press(run, readme, kOk);
  Press(run, WaitFor(run, "Installation Folder"), kOk);
  const Window progress = WaitFor(run, "Installing files...");
  ASSERT_TRUE(ComesForward(progress)) << "the progress page is not active when it opens";
  ActivateFromOutside(background);
  EXPECT_TRUE(ComesForward(progress)) << "the background window kept the activation";
  FinishNotice(run.id(), name);
  ExpectEndsWith(run, 1);
}

// A page or box that opens while another program holds the foreground (here a window of the
// test, as a helper program of the installation might) takes the foreground and is drawn active:
// the summary page, or without it the completion box, opens after the progress page lost the
// foreground.
TEST_F(WizardRoadE2E, APageOrBoxOpeningWhileAnotherProgramIsInFrontTakesTheForeground) {
  const struct {
    const char* tag;
    bool summary;  // the summary page (the log offered), else the completion box
  } cases[] = {{"summary", true}, {"box", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    ProjectFolder folder(std::string("road-foreground-") + c.tag);
    const std::string name = std::string("Wizard Foreground ") + c.tag;
    const std::string installer =
        Build(folder,
              Project(name, "1.0", c.summary ? "offer_log = true\n" : "",
                      "[install]\nstatus_delay = 1500\n"),
              "foreground");
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(installer, ""));
    Press(run, WaitFor(run, "Installation Folder"), kOk);
    const Window progress = WaitFor(run, "Installing files...");
    ASSERT_TRUE(BecomesForeground(progress.handle));
    HWND other = CreateWindowExW(0, L"STATIC", L"Another program", WS_POPUP | WS_VISIBLE, 0, 0,
                                 80, 40, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    ASSERT_EQ(GetForegroundWindow(), other);
    Window end;
    if (c.summary) {
      for (int i = 0; i < kWaitMs / 100 && ui_driver::FindControl(end, 1027) == nullptr; ++i) {
        for (const Window& w : ui_driver::ListWindows(run.id())) {
          if (w.visible && ui_driver::FindControl(w, 1027) != nullptr) end = w;
        }
        Sleep(100);
      }
      ASSERT_NE(ui_driver::FindControl(end, 1027), nullptr) << "no summary page";
    } else {
      std::string text;
      ASSERT_TRUE(WaitForMessageBox(run.id(), "Installation Complete", kWaitMs, &text, &end));
    }
    EXPECT_TRUE(BecomesForeground(end.handle)) << "it stayed behind";
    EXPECT_TRUE(BecomesDrawnActive(end)) << "it is drawn inactive";
    DestroyWindow(other);
    ASSERT_TRUE(ui_driver::PressButton(end, c.summary ? kOk : kBoxOk));
    ExpectEndsWith(run, 1);
  }
}

// Starts the window holder on a file of its own; true once it holds it.
bool StartHolder(const std::string& tag, ui_driver::Process* holder) {
  const std::string program = "Z:" + std::string(VANTORELL_FIXTURE_DIR) + "/window_holder.exe";
  const std::string ready = "C:\\VT\\" + tag + ".ready";
  if (!ui_driver::StartProcess("\"" + program + "\" C:\\VT\\" + tag + ".held " + ready,
                               holder)) {
    return false;
  }
  for (int i = 0; i < 200 && !PathExists(ready); ++i) Sleep(50);
  return PathExists(ready);
}

TEST_F(WizardRoadE2E, RunningProgramsAreClosedOrTheUserIsAskedToCloseThem) {
  ProjectFolder folder("road-close");
  MakeFolders("C:\\VT");
  const std::string name = "Wizard Close";
  const std::string caption = name + " Setup";

  // A title rule with '*' matches a title that holds the rest: the holder is told to close.
  {
    ui_driver::Process holder;
    ASSERT_TRUE(StartHolder("closed", &holder));
    const std::string installer = Build(
        folder,
        Project(name, "1.0", "",
                "[[auto_close]]\ntitle = \"*holder\"\nname = \"Window holder\"\n"),
        "close");
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(installer, ""));
    const Window directory = WaitFor(run, "Installation Folder");
    DWORD code = 99;
    EXPECT_TRUE(ui_driver::WaitForExit(holder.handle, kWaitMs, &code))
        << "the matching program was not closed";
    ui_driver::CloseProcess(&holder);
    Press(run, directory, kCancel);
    Answer(run, caption, kBoxOk);
    ExpectEndsWith(run, 1);
  }
  // An asking entry asks while the program runs: Retry asks again until it is gone, Cancel ends.
  const std::string asking = Build(
      folder,
      Project(name, "1.0", "",
              "[[auto_close]]\nclass = \"VantorellWindowHolder\"\nname = \"The holder\"\n"
              "action = \"ask\"\n"),
      "ask");
  {
    ui_driver::Process holder;
    ASSERT_TRUE(StartHolder("asked", &holder));
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(asking, ""));
    const std::string question = "The holder is still running.  Please close it, then click Retry.";
    EXPECT_EQ(Answer(run, caption, IDRETRY), question);
    EXPECT_EQ(Answer(run, caption, IDRETRY), question);  // still running: asked again
    for (const Window& w : ui_driver::ListWindows(holder.id)) {
      PostMessageW(w.handle, WM_CLOSE, 0, 0);
    }
    DWORD code = 99;
    ASSERT_TRUE(ui_driver::WaitForExit(holder.handle, kWaitMs, &code));
    ui_driver::CloseProcess(&holder);
    EXPECT_EQ(Answer(run, caption, IDRETRY), question);
    const Window directory = WaitFor(run, "Installation Folder");
    Press(run, directory, kCancel);
    Answer(run, caption, kBoxOk);
    ExpectEndsWith(run, 1);
  }
  {
    ui_driver::Process holder;
    ASSERT_TRUE(StartHolder("cancelled", &holder));
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(asking, ""));
    Answer(run, caption, IDCANCEL);
    EXPECT_EQ(Answer(run, caption, kBoxOk), "The installation of Wizard Close has been cancelled.");
    ExpectEndsWith(run, 1);
    for (const Window& w : ui_driver::ListWindows(holder.id)) {
      PostMessageW(w.handle, WM_CLOSE, 0, 0);
    }
    DWORD code = 99;
    ui_driver::WaitForExit(holder.handle, kWaitMs, &code);
    ui_driver::CloseProcess(&holder);
  }
  EXPECT_FALSE(PathExists("C:\\VT\\" + name));
}

}  // namespace
}  // namespace install
