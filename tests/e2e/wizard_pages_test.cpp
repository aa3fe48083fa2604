// The interactive wizard driven like a person through the UI driver: the greeting, the password,
// the licence and the readme, every refusal of the directory page, the Start-menu folder, the
// progress page and the summary, in each family of pages; Cancel on every page; and every page
// checked for texts that do not fit, at 96 and at 144 DPI.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine_process.h"
#include "ui_driver.h"
#include "wizard_driver.h"

namespace install {
namespace {

using ui_driver::Control;
using ui_driver::Window;

const char kProduct[] = "Pages Tool";
const char kCaption[] = "Pages Tool Setup";  // string 65 (and the greeting box's caption)

// The project of the scenarios: two files, a password, a licence and a readme, a program to run
// at the end (the window holder, which leaves a file behind when it started), the log offered
// on the summary page, and the page families given.
std::string Project(const std::string& uninstall_name, const std::string& families,
                    const std::string& extra_options = "", const std::string& extra = "") {
  const std::string holder = "Z:" + std::string(VANTORELL_FIXTURE_DIR) + "/window_holder.exe";
  std::string holder_path;
  for (char c : holder) holder_path += c == '/' ? "\\\\" : std::string(1, c);
  return std::string("[product]\n"
                     "name = \"") + kProduct + "\"\n"
         "version = \"1.0\"\n"
         "publisher = \"Vantorell Tests\"\n"
         "uninstall_name = \"" + uninstall_name + "\"\n"
         "[options]\n"
         "offer_log = true\n" + extra_options +
         "[install]\n"
         "password = \"Sesame\"\n"
         "status_delay = 1500\n"
         "wizard_page_options = " + families + "\n"
         "exit_program = \"" + holder_path + " C:\\\\VT\\\\held.txt C:\\\\VT\\\\ran.txt\"\n"
         "[window]\n"
         "wizard_subtitle = \"Scenario subtitle\"\n"
         "[[licence]]\n"
         "text = \"The licence of the pages scenario.\"\n"
         "[[readme]]\n"
         "text = \"Read me first.\\r\\nSecond line.\"\n"
         "[[file]]\n"
         "source = \"payload/readme.txt\"\n" + extra;
}

std::string Build(ProjectFolder& folder, const std::string& toml) {
  folder.Add("payload/readme.txt", "pages scenario\r\n");
  return folder.Build(toml, "pages");
}

// The greeting (a box in family 0, a page otherwise), then the password page with a wrong and
// the right password.
void PassGreetingAndPassword(const EngineRun& run, bool greeting_box, int dpi) {
  if (greeting_box) {
    EXPECT_NE(Answer(run, kCaption, kBoxOk, "greeting-box").find(
                  "Welcome to the installation of Pages Tool."),
              std::string::npos);
  } else {
    const Window greeting = WaitFor(run, kCaption);
    EXPECT_NE(TextOf(greeting, 1009).find("Welcome to the installation of Pages Tool."),
              std::string::npos);
    EXPECT_EQ(TextOf(greeting, kOk), "&Next");
    ExpectTextsFit(greeting, dpi, "greeting");
    Press(run, greeting, kOk);
  }
  Window password = WaitFor(run, "Password");
  ExpectPageWidthAt(password, dpi, 220);
  EXPECT_EQ(TextOf(password, 1009), "Please enter the installation password:");
  ExpectTextsFit(password, dpi, "password");
  bool shot = false;
  for (const char* wrong : {"sesame", "Sesame ", "Sesam"}) {  // case and length count
    ASSERT_TRUE(ui_driver::TypeText(password, 1019, wrong));
    ASSERT_TRUE(ui_driver::PressButton(password, kOk));
    EXPECT_EQ(Answer(run, "Error", kBoxOk, shot ? "" : "password-wrong-box"),
              "The password is not correct.")
        << wrong;
    shot = true;
    ASSERT_TRUE(ui_driver::ReadWindow(password.handle, &password)) << "the page went";
  }
  ASSERT_TRUE(ui_driver::TypeText(password, 1019, "Sesame"));
  Press(run, password, kOk);
}

struct FamilyCase {
  int family;  // every page's
  int dpi;
  // The caption of a page whose own title is title: header-band pages carry the installer's.
  std::string Caption(const std::string& title) const { return family >= 2 ? kCaption : title; }
  std::string Families() const {
    std::string list = "[";
    for (int i = 0; i < 8; ++i) list += (i > 0 ? ", " : "") + std::to_string(family);
    return list + "]";
  }
};

class WizardE2E : public ::testing::TestWithParam<FamilyCase> {};

// The whole road of a person through the pages of one family.
TEST_P(WizardE2E, APersonGoesThroughEveryPageAndTheProductIsInstalled) {
  const FamilyCase& c = GetParam();
  SetLogPixels(c.dpi);
  ShotPrefix() = "family" + std::to_string(c.family) + "-" + std::to_string(c.dpi) + "-";
  const std::string name = "wizard-" + std::to_string(c.family) + "-" + std::to_string(c.dpi);
  ProjectFolder folder(name);
  const std::string installer =
      Build(folder, Project(name, c.Families(), "local_drives_only = true\n"));
  ASSERT_FALSE(installer.empty());
  RemoveTree("C:\\VT");
  MakeFolders("C:\\VT");
  EngineRun run;
  ASSERT_TRUE(run.StartProgram(installer, ""));
  PassGreetingAndPassword(run, c.family == 0, c.dpi);

  const Window licence = WaitFor(run, c.Caption("Licence Agreement"));
  EXPECT_EQ(TextOf(licence, 1005), "The licence of the pages scenario.");
  EXPECT_EQ(TextOf(licence, kOk), "I &Agree");
  EXPECT_EQ(TextOf(licence, kCancel), "&Decline");
  ExpectTextsFit(licence, c.dpi, "licence");
  ExpectPageWidthAt(licence, c.dpi, 280);
  Press(run, licence, kOk);

  const Window readme = WaitFor(run, c.Caption("Read Me"));
  EXPECT_EQ(TextOf(readme, 1005), "Read me first.\r\nSecond line.");
  ExpectTextsFit(readme, c.dpi, "readme");
  Press(run, readme, kOk);

  // Every refusal of the directory page, each with its message and the page back afterwards.
  const std::string directory_caption = c.Caption("Installation Folder");
  const struct {
    const char* typed;
    std::string message;
  } refusals[] = {
      {"C:\\a\\\\b",
       "This folder name is not valid.  Please enter a complete path, starting with a drive "
       "letter (such as C:\\) or with two backslashes.  A folder name cannot contain any of "
       "these characters: / * ? \" < > | : ;\r\n\r\nC:\\a\\\\b"},
      {"relative\\folder", "This folder name is not valid."},
      {"C:\\bad|name", "This folder name is not valid."},
      {"Q:\\Pages", "Drive Q: does not exist.  Please choose another folder."},
      {"\\\\server\\share\\app",
       "Pages Tool cannot be installed on a network drive.  Please choose a local folder."},
      {"C:\\",
       "Pages Tool cannot be installed in the root folder of a drive.  Please choose a folder."},
      {"C:\\Program Files\\",
       "Pages Tool cannot be installed directly in C:\\Program Files.  Please choose a folder "
       "inside it."},
  };
  Window directory = WaitFor(run, directory_caption);
  EXPECT_EQ(TextOf(directory, 1009), "Choose the folder in which Pages Tool will be installed:");
  EXPECT_EQ(TextOf(directory, 1015), "C:\\Program Files\\Pages Tool");
  EXPECT_EQ(TextOf(directory, kOk), "&Next");  // the Start-menu page follows
  EXPECT_EQ(TextOf(directory, 1036).rfind("Space needed: ", 0), 0u) << TextOf(directory, 1036);
  EXPECT_EQ(TextOf(directory, 1037).rfind("Space free: ", 0), 0u) << TextOf(directory, 1037);
  ExpectTextsFit(directory, c.dpi, "directory");
  for (const auto& refusal : refusals) {
    ASSERT_TRUE(ui_driver::TypeText(directory, 1015, refusal.typed));
    ASSERT_TRUE(ui_driver::PressButton(directory, kOk));
    const std::string message =
        Answer(run, "Error", kBoxOk, &refusal == refusals ? "directory-refusal-box" : "");
    EXPECT_EQ(message.substr(0, refusal.message.size()), refusal.message) << refusal.typed;
    directory = WaitFor(run, directory_caption);
    EXPECT_EQ(TextOf(directory, 1015), refusal.typed) << "the page comes back with the text";
  }
  // A blank text shows the page again without a message; a drive that is not there has no free
  // space line.
  ASSERT_TRUE(ui_driver::TypeText(directory, 1015, "   "));
  Press(run, directory, kOk);
  directory = WaitFor(run, directory_caption);
  ASSERT_TRUE(ui_driver::TypeText(directory, 1015, "Q:\\Pages"));
  ASSERT_TRUE(ui_driver::ReadWindow(directory.handle, &directory));
  EXPECT_EQ(TextOf(directory, 1037), "");
  ASSERT_TRUE(ui_driver::TypeText(directory, 1015, "C:\\VT\\Pages Tool"));
  Press(run, directory, kOk);

  // The Start-menu folder: OK only for a folder text that may be taken.
  Window start_menu = WaitFor(run, c.Caption("Start Menu Folder"));
  EXPECT_EQ(TextOf(start_menu, 1015), "Vantorell Tests\\Pages Tool");
  ExpectTextsFit(start_menu, c.dpi, "start menu");
  for (const char* bad : {"A:B", "\\Group", "A\\\\B"}) {
    ASSERT_TRUE(ui_driver::TypeText(start_menu, 1015, bad));
    ASSERT_TRUE(ui_driver::ReadWindow(start_menu.handle, &start_menu));
    EXPECT_FALSE(ui_driver::FindControl(start_menu, kOk)->enabled) << bad;
  }
  ASSERT_TRUE(ui_driver::TypeText(start_menu, 1015, "Scenario Group\\Pages"));
  ASSERT_TRUE(ui_driver::ReadWindow(start_menu.handle, &start_menu));
  EXPECT_TRUE(ui_driver::FindControl(start_menu, kOk)->enabled);
  Press(run, start_menu, kOk);

  // The progress page while the files go in (the status delay keeps it for a moment).
  const Window progress = WaitFor(run, c.Caption("Installing files..."));
  EXPECT_NE(ui_driver::FindControl(progress, 1007), nullptr);
  EXPECT_EQ(TextOf(progress, 1009), "Installing Pages Tool, please wait...");
  EXPECT_TRUE(ui_driver::FindControl(progress, kCancel)->enabled);
  ExpectTextsFit(progress, c.dpi, "progress");

  // The summary: the program box ticked, the log box not; the program box is left ticked.
  Window summary;
  for (int i = 0; i < kWaitMs / 100; ++i) {
    bool found = false;
    for (const Window& w : ui_driver::ListWindows(run.id())) {
      if (w.visible && ui_driver::FindControl(w, 1025) != nullptr) {
        summary = w;
        found = true;
      }
    }
    if (found) break;
    Sleep(100);
  }
  ASSERT_NE(ui_driver::FindControl(summary, 1025), nullptr) << "no summary page";
  EXPECT_EQ(TextOf(summary, 1009), "Pages Tool has been installed successfully.");
  EXPECT_EQ(TextOf(summary, 1025), "Start Pages Tool");
  EXPECT_TRUE(ui_driver::FindControl(summary, 1025)->checked);
  EXPECT_TRUE(ui_driver::FindControl(summary, 1025)->visible);
  EXPECT_EQ(TextOf(summary, 1027), "View the installation log");
  EXPECT_FALSE(ui_driver::FindControl(summary, 1027)->checked);
  EXPECT_FALSE(ui_driver::FindControl(summary, 1023)->visible);  // no file to open
  EXPECT_FALSE(ui_driver::FindControl(summary, 1029)->visible);
  // The shown boxes in one column, the log box in the row after the program box.
  RECT run_box, log_box;
  GetWindowRect(ui_driver::FindControl(summary, 1025)->handle, &run_box);
  GetWindowRect(ui_driver::FindControl(summary, 1027)->handle, &log_box);
  EXPECT_EQ(run_box.left, log_box.left);
  EXPECT_GT(log_box.top, run_box.top);
  EXPECT_LT(log_box.top - run_box.top, 3 * (run_box.bottom - run_box.top));
  ExpectTextsFit(summary, c.dpi, "summary");
  ASSERT_TRUE(ui_driver::PressButton(summary, kOk));
  ExpectEndsWith(run, 1);

  EXPECT_EQ(ReadFileText("C:\\VT\\Pages Tool\\readme.txt"), "pages scenario\r\n");
  EXPECT_EQ(UninstallValue(name, "ProductStartMenu"), "Scenario Group\\Pages");
  // The program of the ticked box ran: the window holder wrote its file.
  bool ran = false;
  for (int i = 0; i < 100 && !ran; ++i) {
    ran = PathExists("C:\\VT\\ran.txt");
    if (!ran) Sleep(100);
  }
  EXPECT_TRUE(ran) << "the program of the summary page did not start";
  for (DWORD pid : ui_driver::FindProcesses("window_holder.exe")) {
    for (const Window& w : ui_driver::ListWindows(pid)) PostMessageW(w.handle, WM_CLOSE, 0, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Families, WizardE2E,
    ::testing::Values(FamilyCase{0, 96}, FamilyCase{1, 96}, FamilyCase{2, 96},
                      FamilyCase{0, 144}, FamilyCase{1, 144}, FamilyCase{2, 144}),
    [](const ::testing::TestParamInfo<FamilyCase>& info) {
      return "Family" + std::to_string(info.param.family) + "At" + std::to_string(info.param.dpi);
    });

}  // namespace
}  // namespace install

namespace install {
namespace {

// The pages a person can leave with Cancel, in their order.
enum class Stop { kGreeting, kPassword, kLicence, kReadme, kDirectory, kStartMenu, kProgress };

struct CancelCase {
  Stop stop;
  const char* name;
  bool by_key;  // Esc instead of the Cancel button
};

class WizardCancelE2E : public ::testing::TestWithParam<CancelCase> {};

void Leave(const EngineRun& run, const Window& page, bool by_key) {
  if (by_key) {
    PressKey(page, VK_ESCAPE);
  } else {
    ASSERT_TRUE(ui_driver::PressButton(page, kCancel));
  }
}

TEST_P(WizardCancelE2E, CancelOnAPageEndsTheInstallationAndLeavesNothingInstalled) {
  const CancelCase& c = GetParam();
  SetLogPixels(96);
  ShotPrefix() = "cancel-";
  const std::string name = std::string("cancel-") + c.name;
  ProjectFolder folder(name);
  // A Cancel on the progress page counts until the end of the file phase: these scenarios give
  // it many files (in project order: the readme first, a file of its own folder last) and press
  // in the middle of them.
  std::string files;
  if (c.stop == Stop::kProgress) {
    for (int i = 0; i < 1500; ++i) {
      char file[32];
      snprintf(file, sizeof(file), "bulk/f%04d.txt", i);
      folder.Add(file, file);
    }
    folder.Add("payload/last.txt", "last\r\n");
    files = "[[file]]\nsource = \"bulk\"\nfolder = \"bulk\"\n"
            "[[file]]\nsource = \"payload/last.txt\"\nfolder = \"zlast\"\n"
            "[output]\norder = \"project\"\n";
  }
  const std::string installer = Build(folder, Project(name, "[0, 0, 0, 0, 0, 0, 0, 0]", "", files));
  ASSERT_FALSE(installer.empty());
  const std::string directory = "C:\\VT\\" + name;
  RemoveTree(directory);
  EngineRun run;
  ASSERT_TRUE(run.StartProgram(installer, ""));
  // The greeting box.
  if (c.stop == Stop::kGreeting) {
    Answer(run, kCaption, IDCANCEL);
  } else {
    Answer(run, kCaption, kBoxOk);
  }
  if (c.stop > Stop::kGreeting) {
    const Window password = WaitFor(run, "Password");
    if (c.stop == Stop::kPassword) {
      Leave(run, password, c.by_key);
    } else {
      // Enter presses the default button.
      ASSERT_TRUE(ui_driver::TypeText(password, 1019, "Sesame"));
      PressKey(password, VK_RETURN);
      ASSERT_TRUE(WaitUntilClosed(password.handle));
    }
  }
  const struct {
    Stop stop;
    const char* caption;
  } pages[] = {{Stop::kLicence, "Licence Agreement"},
               {Stop::kReadme, "Read Me"},
               {Stop::kDirectory, "Installation Folder"},
               {Stop::kStartMenu, "Start Menu Folder"}};
  for (const auto& page : pages) {
    if (c.stop < page.stop) break;
    const Window window = WaitFor(run, page.caption);
    if (page.stop == Stop::kDirectory && c.stop > Stop::kDirectory) {
      ASSERT_TRUE(ui_driver::TypeText(window, 1015, directory));
    }
    if (c.stop == page.stop) {
      Leave(run, window, c.by_key);
      break;
    }
    Press(run, window, kOk);
  }
  if (c.stop == Stop::kProgress) {
    const Window progress = WaitFor(run, "Installing files...");
    PressInTheFilePhase(run, directory + "\\readme.txt", directory + "\\zlast\\last.txt",
                        [&] { Leave(run, progress, c.by_key); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Answer(run, kCaption, kBoxYes), "Do you really want to cancel the installation?");
  }
  // The pages after the licence tell that the installation was cancelled; the earlier ones end
  // without a further box.
  if (c.stop >= Stop::kDirectory) {
    EXPECT_EQ(Answer(run, kCaption, kBoxOk), "The installation of Pages Tool has been cancelled.");
  }
  ExpectEndsWith(run, 1);
  EXPECT_FALSE(ProductKeyExists(name));
  EXPECT_FALSE(PathExists(directory));
  EXPECT_FALSE(PathExists("C:\\Program Files\\Pages Tool"));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, WizardCancelE2E,
    ::testing::Values(CancelCase{Stop::kGreeting, "greeting", false},
                      CancelCase{Stop::kPassword, "password", false},
                      CancelCase{Stop::kPassword, "password-esc", true},
                      CancelCase{Stop::kLicence, "licence", false},
                      CancelCase{Stop::kLicence, "licence-esc", true},
                      CancelCase{Stop::kReadme, "readme", false},
                      CancelCase{Stop::kDirectory, "directory", false},
                      CancelCase{Stop::kDirectory, "directory-esc", true},
                      CancelCase{Stop::kStartMenu, "start-menu", false},
                      CancelCase{Stop::kProgress, "progress", false},
                      CancelCase{Stop::kProgress, "progress-esc", true}),
    [](const ::testing::TestParamInfo<CancelCase>& info) {
      std::string name;
      for (const char* c = info.param.name; *c != 0; ++c) {
        if (*c != '-') name += *c;
      }
      return name;
    });

}  // namespace
}  // namespace install
