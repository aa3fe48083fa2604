// A Cancel on the progress page in the middle of the file phase, driven like a person: the
// installation stops, puts back what it did and ends as cancelled, leaving nothing installed;
// over an earlier installation, that installation comes back byte for byte with its uninstall
// key. And a Cancel at the volume question, which comes while the archive is read.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine_process.h"
#include "ui_driver.h"
#include "wizard_driver.h"

namespace install {
namespace {

using ui_driver::Window;

const char kFontsKey[] = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const char kFontName[] = "Rollback Scenario (TrueType)";
// Large enough that the file phase is still writing it when the test looks; zeros pack small.
constexpr size_t kBigSize = 16u << 20;
// Many small files after it: each costs the file phase a few system calls.
constexpr int kBulkFiles = 1500;

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Every file and folder below root (folders with a final backslash), with the contents of each
// file when with_contents; the folders named in skip (lower-case, no final backslash) are left
// out with all they hold.
void Walk(const std::string& root, const std::vector<std::string>& skip, bool with_contents,
          std::map<std::string, std::string>* out) {
  for (const std::string& name : ListFolder(root)) {
    std::string path = root + "\\" + name;
    if (!name.empty() && name.back() == '\\') {
      path.pop_back();
      bool skipped = false;
      for (const std::string& s : skip) skipped = skipped || Lower(path) == s;
      if (skipped) continue;
      (*out)[path + "\\"] = std::string();
      Walk(path, skip, with_contents, out);
    } else {
      std::string bytes;
      if (with_contents) ReadFileBytes(path, &bytes);
      (*out)[path] = bytes;
    }
  }
}

// Drive C as a person would list it, without the Windows folder (Wine's own) and the temporary
// folder (this test's projects and the installer's step log live there).
std::map<std::string, std::string> DriveListing() {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  std::string temp_folder = Lower(temp);
  while (!temp_folder.empty() && temp_folder.back() == '\\') temp_folder.pop_back();
  std::map<std::string, std::string> listing;
  Walk("C:", {"c:\\windows", temp_folder}, false, &listing);
  return listing;
}

std::map<std::string, std::string> FolderContents(const std::string& folder) {
  std::map<std::string, std::string> contents;
  Walk(folder, {}, true, &contents);
  return contents;
}

std::string Describe(const std::map<std::string, std::string>& a,
                     const std::map<std::string, std::string>& b) {
  std::string text;
  for (const auto& entry : a) {
    if (b.count(entry.first) == 0) text += "  only before: " + entry.first + "\n";
    else if (b.at(entry.first) != entry.second) text += "  changed: " + entry.first + "\n";
  }
  for (const auto& entry : b) {
    if (a.count(entry.first) == 0) text += "  only after: " + entry.first + "\n";
  }
  return text;
}

// The values of a key below HKEY_LOCAL_MACHINE, one line each with its type and exact bytes;
// empty when the key is missing.
std::string KeyValues(const std::string& key) {
  std::vector<RegistryValue> values;
  if (!ReadRegistryKey(HKEY_LOCAL_MACHINE, key, &values)) return std::string();
  std::string text;
  for (const RegistryValue& value : values) {
    text += value.name + " (" + std::to_string(value.type) + ") = " + value.data + "\n";
  }
  return text;
}

// The project of product (installed into C:\VT\<product>); extra goes to the end.
std::string Project(const std::string& product, const std::string& version,
                    const std::string& extra = "") {
  return "[product]\n"
         "name = \"" + product + "\"\n"
         "version = \"" + version + "\"\n"
         "publisher = \"Vantorell Tests\"\n"
         "[folders]\n"
         "install_dir = 'C:\\VT\\" + product + "'\n"
         "[options]\n"
         "no_greeting = true\n"
         "start_menu_page = false\n"
         "ask_directory = false\n"
         "[output]\n"
         "order = \"project\"\n" + extra;
}

// Three small files in a new "docs" folder, the large one, a font, and a last file in a folder
// of its own, in this order.
std::string Files(const std::string& a1_source) {
  return "[[file]]\nsource = \"" + a1_source + "\"\nfolder = \"docs\"\nname = \"a1.txt\"\n"
         "[[file]]\nsource = \"payload/a2.txt\"\nfolder = \"docs\"\n"
         "[[file]]\nsource = \"payload/a3.bin\"\nfolder = \"docs\"\n"
         "[[file]]\nsource = \"payload/big.bin\"\n"
         "[[file]]\nsource = \"bulk\"\nfolder = \"bulk\"\n"
         "[[file]]\nsource = \"payload/scenario.ttf\"\nkind = \"font\"\nfont_name = \"" +
         std::string(kFontName) + "\"\n"
         "[[file]]\nsource = \"payload/last.txt\"\nfolder = \"zlast\"\n";
}

void AddSources(const ProjectFolder& folder) {
  folder.Add("payload/a1-new.txt", "a1 of the new version\r\n");
  folder.Add("payload/a2.txt", "a2\r\n");
  folder.Add("payload/a3.bin", std::string("\0\x01\x02\r\n\xff", 6));
  folder.Add("payload/big.bin", std::string(kBigSize, '\0'));
  for (int i = 0; i < kBulkFiles; ++i) {
    char name[32];
    snprintf(name, sizeof(name), "bulk/f%04d.txt", i);
    folder.Add(name, name);
  }
  folder.Add("payload/scenario.ttf", "not really a font");
  folder.Add("payload/last.txt", "the last file\r\n");
}

// Presses the progress page's Cancel in the middle of the file phase, once the small files are
// written. Then the question comes; while it is shown the files of the phase so far are in place.
void CancelDuringTheFilePhase(const EngineRun& run, const std::string& product) {
  const std::string directory = "C:\\VT\\" + product;
  const std::string caption = product + " Setup";
  const Window progress = WaitFor(run, "Installing files...");
  PressInTheFilePhase(run, directory + "\\docs\\a3.bin", directory + "\\zlast\\last.txt",
                      [&] { ASSERT_TRUE(ui_driver::PressButton(progress, kCancel)); });
  if (::testing::Test::HasFatalFailure()) return;
  std::string text;
  Window box;
  ASSERT_TRUE(WaitForMessageBox(run.id(), caption, kWaitMs, &text, &box));
  EXPECT_EQ(text, "Do you really want to cancel the installation?");
  EXPECT_TRUE(PathExists(directory + "\\docs\\a3.bin")) << "the cancel came before the files";
  ASSERT_TRUE(AnswerMessageBox(box, kBoxYes));
  EXPECT_EQ(Answer(run, caption, kBoxOk), "The installation of " + product + " has been cancelled.");
}

class RollbackE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogPixels(96);
    ShotPrefix() = "rollback-";
  }
};

TEST_F(RollbackE2E, CancelInTheFilePhaseOfAFreshInstallationLeavesNothingInstalled) {
  const std::string name = "Rollback Fresh";
  const std::string directory = "C:\\VT\\" + name;
  ProjectFolder folder("rollback-fresh");
  AddSources(folder);
  const std::string installer =
      folder.Build(Project(name, "1.0", Files("payload/a1-new.txt")), "fresh");
  ASSERT_FALSE(installer.empty());
  RemoveTree(directory);
  MakeFolders("C:\\VT");
  const std::map<std::string, std::string> before = DriveListing();
  const std::string fonts_before = RegQuery(kFontsKey);

  EngineRun run;
  ASSERT_TRUE(run.StartProgram(installer, ""));
  CancelDuringTheFilePhase(run, name);
  ExpectEndsWith(run, 1);

  const std::map<std::string, std::string> after = DriveListing();
  EXPECT_TRUE(before == after) << Describe(before, after);
  EXPECT_FALSE(PathExists(directory));
  EXPECT_FALSE(ProductKeyExists(name));
  EXPECT_EQ(RegQuery(kFontsKey), fonts_before) << "the font's value goes again";
  EXPECT_FALSE(PathExists("C:\\windows\\Fonts\\scenario.ttf"));
}

TEST_F(RollbackE2E, CancelInTheFilePhaseOfAReinstallationBringsTheEarlierOneBackByteForByte) {
  const std::string name = "Rollback Again";
  const std::string directory = "C:\\VT\\" + name;
  ProjectFolder folder("rollback-again");
  AddSources(folder);
  folder.Add("payload/a1-old.txt", std::string("a1 of the first version\0\r\n", 26));
  folder.Add("payload/old.txt", "only the first version has it\r\n");
  // The first version: a1 with other contents and old.txt; no large file.
  const std::string first = folder.Build(
      Project(name, "1.0",
              "[[file]]\nsource = \"payload/a1-old.txt\"\nfolder = \"docs\"\nname = \"a1.txt\"\n"
              "attributes = [\"read-only\"]\n"
              "[[file]]\nsource = \"payload/old.txt\"\n"),
      "first");
  // The second replaces a1, deletes old.txt by a rule and adds the rest.
  const std::string second = folder.Build(
      Project(name, "2.0",
              Files("payload/a1-new.txt") + "[[delete]]\nfiles = \"old.txt\"\n"),
      "second");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  RemoveTree(directory);
  DWORD code = 99;
  ASSERT_TRUE(RunToExit(first, "/a", 60000, &code));
  ASSERT_EQ(code, 1u);
  const std::map<std::string, std::string> installed = FolderContents(directory);
  std::string names;
  for (const auto& entry : installed) names += entry.first + "\n";
  ASSERT_EQ(installed.count(directory + "\\Uninstall\\Uninstall.DAT"), 1u) << names;
  ASSERT_EQ(installed.count(directory + "\\old.txt"), 1u);
  const std::string key_before = KeyValues(UninstallKey(name));
  ASSERT_FALSE(key_before.empty());
  const DWORD a1_attributes = GetFileAttributesA((directory + "\\docs\\a1.txt").c_str());
  const std::map<std::string, std::string> before = DriveListing();
  EvidenceOnFailure evidence({{"uninstall key before", key_before}});

  EngineRun run;
  ASSERT_TRUE(run.StartProgram(second, ""));
  Answer(run, "Existing Installation", kBoxYes);
  CancelDuringTheFilePhase(run, name);
  ExpectEndsWith(run, 1);

  const std::map<std::string, std::string> contents = FolderContents(directory);
  EXPECT_TRUE(contents == installed) << Describe(installed, contents);
  EXPECT_EQ(GetFileAttributesA((directory + "\\docs\\a1.txt").c_str()), a1_attributes);
  EXPECT_EQ(KeyValues(UninstallKey(name)), key_before);
  const std::map<std::string, std::string> after = DriveListing();
  EXPECT_TRUE(before == after) << Describe(before, after);
}

// Past the file phase the run changes what it cannot take back (the registry, shortcuts, the
// uninstall registration): the progress page's Cancel is disabled by then, and a click or Esc
// that reaches it changes nothing; the installation completes.
TEST_F(RollbackE2E, AfterTheFilePhaseCancelIsDisabledAndTheInstallationCompletes) {
  const std::string name = "Rollback Late";
  const std::string directory = "C:\\VT\\" + name;
  ProjectFolder folder("rollback-late");
  folder.Add("payload/one.txt", "one\r\n");
  // The status delay keeps the page open for a while after the uninstall registration.
  const std::string installer = folder.Build(
      Project(name, "1.0",
              "[install]\nstatus_delay = 3000\n[[file]]\nsource = \"payload/one.txt\"\n"),
      "late");
  ASSERT_FALSE(installer.empty());
  RemoveTree(directory);

  EngineRun run;
  ASSERT_TRUE(run.StartProgram(installer, ""));
  const Window progress = WaitFor(run, "Installing files...");
  bool checked = false;
  const DWORD start = GetTickCount();
  while (!checked && GetTickCount() - start < static_cast<DWORD>(kWaitMs)) {
    Frozen frozen(run.id());
    ASSERT_TRUE(frozen.ok());
    if (!ProductKeyExists(name)) continue;
    ASSERT_TRUE(IsWindow(progress.handle)) << "the page closed before the test could look";
    HWND cancel = GetDlgItem(progress.handle, kCancel);
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(IsWindowEnabled(cancel));
    PostMessageW(cancel, BM_CLICK, 0, 0);
    PressKey(progress, VK_ESCAPE);
    checked = true;
  }
  ASSERT_TRUE(checked) << "the uninstall registration never came";
  // No question comes: the next box is the completion notice.
  std::string text;
  Window box;
  ASSERT_TRUE(WaitForMessageBox(run.id(), "Installation Complete", 60000, &text, &box));
  EXPECT_EQ(text, name + " has been installed successfully.");
  ASSERT_TRUE(AnswerMessageBox(box, kBoxOk));
  ExpectEndsWith(run, 1);
  EXPECT_EQ(ReadFileText(directory + "\\one.txt"), "one\r\n");
  EXPECT_TRUE(PathExists(directory + "\\Uninstall\\Uninstall.DAT"));
}

// The archive continues in a volume that is missing: the question comes while the archive is
// read, after the run created the installation folder; Cancel there, confirmed, leaves nothing.
TEST_F(RollbackE2E, CancelAtTheVolumeQuestionLeavesNothingInstalled) {
  const std::string name = "Rollback Volume";
  const std::string directory = "C:\\VT\\" + name;
  const std::string caption = name + " Setup";
  ProjectFolder folder("rollback-volume");
  folder.Add("payload/one.bin", std::string(6000, 'v'));
  folder.Add("payload/two.bin", std::string(6000, 'w'));
  const std::string installer = folder.Build(
      Project(name, "1.0",
              "packed = false\nvolume_size = 5000\nvolume_base_name = \"rbv\"\n"
              "[[file]]\nsource = \"payload/one.bin\"\nfolder = \"sub\"\n"
              "[[file]]\nsource = \"payload/two.bin\"\n"),
      "volume");
  ASSERT_FALSE(installer.empty());
  const std::string volume = folder.path() + "\\rbv2.ZOV";
  ASSERT_TRUE(PathExists(volume));
  ASSERT_TRUE(DeleteFileA(volume.c_str()));
  RemoveTree(directory);
  MakeFolders("C:\\VT");
  const std::map<std::string, std::string> before = DriveListing();

  EngineRun run;
  ASSERT_TRUE(run.StartProgram(installer, ""));
  std::string text;
  Window box;
  ASSERT_TRUE(WaitForMessageBox(run.id(), "Next Disk", kWaitMs, &text, &box))
      << "no volume question";
  ASSERT_TRUE(AnswerMessageBox(box, IDCANCEL));
  ASSERT_TRUE(WaitUntilClosed(box.handle));
  EXPECT_EQ(Answer(run, caption, kBoxYes), "Do you really want to cancel the installation?");
  EXPECT_EQ(Answer(run, caption, kBoxOk), "The installation of " + name + " has been cancelled.");
  ExpectEndsWith(run, 1);

  const std::map<std::string, std::string> after = DriveListing();
  EXPECT_TRUE(before == after) << Describe(before, after);
  EXPECT_FALSE(PathExists(directory));
  EXPECT_FALSE(ProductKeyExists(name));
}

}  // namespace
}  // namespace install
