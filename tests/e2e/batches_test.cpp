// The batches of an installation and of its uninstallation, seen from outside: every batch point
// appends its name to a file, so that the order in which they ran can be read back; the captured
// outputs are looked for in Install.LOG; the uninstallation (with its two batches) is compared
// with what was on drive C before. A round trip with names beyond ASCII (product, folder, files)
// shows that every batch the engine writes names its files right.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine_process.h"

namespace install {
namespace {

constexpr int kTimeoutMs = 60000;
// The self-deleting batch waits a few seconds before it removes the folders.
constexpr int kBatchTimeoutMs = 30000;
constexpr char kOrderFile[] = "C:\\VT\\batch order.txt";

// Every file and folder below folder (its path), into *out.
void ListTree(const std::string& folder, std::set<std::string>* out) {
  for (const std::string& name : ListFolder(folder)) {
    const std::string path = folder + "\\" + name;
    out->insert(path);
    if (!name.empty() && name.back() == '\\') ListTree(path.substr(0, path.size() - 1), out);
  }
}

std::set<std::string> DriveC() {
  std::set<std::string> files;
  ListTree("C:", &files);
  // What Wine changes by itself between two looks.
  for (auto it = files.begin(); it != files.end();) {
    if (it->find("C:\\windows\\") == 0 || it->find("C:\\VT\\") == 0 ||
        it->find("\\Temp\\vt-") != std::string::npos) {
      it = files.erase(it);
    } else {
      ++it;
    }
  }
  return files;
}

std::string Difference(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::string text;
  for (const std::string& line : a) {
    if (b.count(line) == 0) text += "  " + line + "\n";
  }
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = text.find_first_not_of("\r\n", end);
    if (start == std::string::npos) break;
  }
  return lines;
}

// Latin-1 letters (the code page 1252 letters of the scenario) as UTF-8.
std::string Utf8(const std::string& latin1) {
  std::string out;
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The self-deleting batch of the uninstaller; its last line deletes it.
std::string SelfDeleteBatch() {
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof(temp), temp);
  return std::string(temp) + "delunins.bat";
}

void Install(const std::string& installer, const std::string& tail) {
  DWORD code = 99;
  ASSERT_TRUE(RunToExit(installer, tail, kTimeoutMs, &code)) << "the installer did not end";
  EXPECT_EQ(code, 1u);
}

// Runs "UninstallString" as the system's list of programs would and waits for its end; a run
// that does not end shows the windows it waits on.
void RunUninstallString(const std::string& uninstall_name) {
  const std::string command = UninstallValue(uninstall_name, "UninstallString");
  ASSERT_FALSE(command.empty()) << "no UninstallString for " << uninstall_name;
  const std::string program = UninstallerPath(uninstall_name);
  ASSERT_FALSE(program.empty()) << command;
  // The process starter takes UTF-8; the registry's texts are code page 1252.
  EngineRun run;
  ASSERT_TRUE(run.StartProgram(Utf8(program), Utf8(command.substr(program.size() + 2))));
  DWORD code = 99;
  if (!run.WaitForExit(kTimeoutMs, &code)) {
    std::string windows;
    for (const ui_driver::Window& window : ui_driver::ListWindows(run.id())) {
      windows += ui_driver::WindowJson(window) + "\n";
      for (const ui_driver::Control& control : window.controls) {
        windows += ui_driver::ControlJson(window, control) + "\n";
      }
    }
    FAIL() << "the uninstaller did not end; its windows:\n" << windows;
  }
  EXPECT_EQ(code, 0u);
}

// A batch line that appends name and the batch's InstallDir to the order file.
std::string Mark(const std::string& name) {
  return "echo " + name + " %InstallDir%>> \"" + kOrderFile + "\"\n";
}

// A batch text as a TOML literal string (no escapes; line breaks as they stand).
std::string Script(const std::string& text) { return "'''\n" + text + "'''"; }

std::string Project(const std::string& version) {
  return "[product]\n"
         "name = \"VT Batches\"\n"
         "version = \"" + version + "\"\n"
         "publisher = \"Vantorell Tests\"\n"
         "[folders]\n"
         "install_dir = 'C:\\VT\\Batches'\n"
         "[options]\n"
         "silent_uninstall = true\n"
         "capture_pre_installation_batch = true\n"
         "capture_post_installation_batch = true\n"
         "capture_upgrade_batch = true\n"
         "autoexec_path = true\n"
         "[batches]\n"
         "pre_installation = " + Script("PAUSE\n" + Mark("pre") + "echo pre-out " + version) + "\n"
         "upgrade = " + Script(Mark("upgrade") + "echo upgrade-out") + "\n"
         "reinstall = " + Script(Mark("reinstall")) + "\n"
         "post_installation = " +
         Script(Mark("post") + "echo post-out\nif exist readme.txt echo readme-here") + "\n"
         "installation_exit = " + Script(Mark("exit") + "echo exit-out") + "\n"
         "uninstall1 = " + Script(Mark("uninstall1")) + "\n"
         "uninstall2 = " + Script(Mark("uninstall2")) + "\n"
         "[[file]]\n"
         "source = \"payload\"\n";
}

TEST(BatchesE2E, EveryBatchPointRunsInOrderWithItsOutputAndTheUninstallLeavesNothing) {
  RemoveTree(kOrderFile);
  ProjectFolder project("batches-order");
  project.Add("payload/readme.txt", "read me\r\n");
  // The boot drive's autoexec.bat, as an old system has it: the installation adds its PATH line,
  // the uninstallation takes it out again.
  const std::string autoexec = "C:\\autoexec.bat";
  const std::string autoexec_before = "@echo off\r\nSET TEMP=C:\\TEMP";
  ASSERT_TRUE(WriteFileBytes(autoexec, autoexec_before));
  const std::set<std::string> before = DriveC();
  const std::string first = project.Build(Project("1.0"), "batches1");
  const std::string second = project.Build(Project("2.0"), "batches2");

  // The command line's additions, with backquotes for double quotes and "~~" for a line break.
  Install(first,
          "/a /b1:\"echo b1 >> `C:\\VT\\batch order.txt`~~echo b1-out\" "
          "/b2:\"echo b2 >> `C:\\VT\\batch order.txt`\" /b3:\"echo b3 >> `C:\\VT\\batch order.txt`\"");
  const std::string log1 = ReadFileText("C:\\VT\\Batches\\Uninstall\\Install.LOG");
  EXPECT_EQ(ReadFileText(autoexec), autoexec_before + "\r\nPATH=%PATH%;C:\\VT\\Batches\r\n");
  Install(second, "/a");
  // The upgrade finds the line there and adds it once only.
  EXPECT_EQ(ReadFileText(autoexec), autoexec_before + "\r\nPATH=%PATH%;C:\\VT\\Batches\r\n");
  const std::string log2 = ReadFileText("C:\\VT\\Batches\\Uninstall\\Install.LOG");
  const std::string uninstaller = UninstallerPath("VT Batches");
  ASSERT_FALSE(uninstaller.empty());
  RunUninstallString("VT Batches");

  const std::string order = ReadFileText(kOrderFile);
  EvidenceOnFailure evidence({{"order", order}, {"first log", log1}, {"second log", log2}});
  const std::string in = " C:\\VT\\Batches";
  EXPECT_EQ(Lines(order),
            (std::vector<std::string>{
                // A new installation; the additions follow each batch's own lines.
                "pre" + in, "b1 ", "post" + in, "b2 ", "exit" + in, "b3 ",
                // An upgrade of an installed copy is also a reinstallation.
                "pre" + in, "upgrade" + in, "reinstall" + in, "post" + in, "exit" + in,
                // The uninstaller's: the second runs in the drive's root.
                "uninstall1" + in, "uninstall2 C:\\"}));
  // Captured output in the step log, after an empty line and the batch's name; the PAUSE line
  // did not wait. The Installation-Exit Batch runs after the log was written.
  EXPECT_NE(log1.find("\r\n\r\nRunning Pre-Installation Batch...\r\npre-out 1.0\r\nb1-out\r\n"),
            std::string::npos);
  EXPECT_NE(log1.find("\r\nRunning Post-Installation Batch...\r\npost-out\r\nreadme-here\r\n"),
            std::string::npos);
  EXPECT_EQ(log1.find("exit-out"), std::string::npos);
  EXPECT_EQ(log1.find("Running Upgrade Batch"), std::string::npos);
  EXPECT_NE(log2.find("\r\nRunning Upgrade Batch...\r\nupgrade-out\r\n"), std::string::npos);
  // Without capture a batch's output is not copied.
  EXPECT_EQ(log2.find("Running Reinstall Batch"), std::string::npos);

  EXPECT_FALSE(ProductKeyExists("VT Batches"));
  EXPECT_TRUE(WaitUntilGone(uninstaller, kBatchTimeoutMs)) << uninstaller;
  EXPECT_TRUE(WaitUntilGone("C:\\VT\\Batches", kBatchTimeoutMs));
  EXPECT_TRUE(WaitUntilGone(SelfDeleteBatch(), kBatchTimeoutMs));
  RemoveTree(kOrderFile);
  EXPECT_EQ(ReadFileText(autoexec), autoexec_before + "\r\n");
  RemoveTree(autoexec);
  const std::set<std::string> after = DriveC();
  EXPECT_EQ(Difference(after, before), "") << "left behind";
  EXPECT_EQ(Difference(before, after), "  C:\\autoexec.bat\n") << "removed";
}

// Product, folder, file and Start-menu names with letters of code page 1252 beyond ASCII; the
// batches make and delete a file of such a name, and the self-deleting batch removes the
// uninstaller and the folders.
TEST(BatchesE2E, NamesBeyondAsciiInstallAndUninstallLeavingNothing) {
  const std::string name = "Bars Caf\xE9 M\xFCnster";
  const std::string folder = "C:\\VT\\" + name;
  const std::string note = "Notiz f\xFCr Caf\xE9.txt";
  ProjectFolder project("batches-names");
  project.Add("payload/resume.txt", "r\xE9sum\xE9\r\n");
  const std::set<std::string> before = DriveC();
  // The project file is UTF-8; the builder gives the engine its texts in code page 1252. (The
  // source file has an ASCII name: the installed name comes from the destination.)
  const std::string installer = project.Build(
      "[product]\n"
      "name = \"" + Utf8(name) + "\"\n"
      "version = \"1.0\"\n"
      "publisher = \"Vantorell Tests\"\n"
      "[folders]\n"
      "install_dir = '" + Utf8(folder) + "'\n"
      "[options]\n"
      "silent_uninstall = true\n"
      "[batches]\n"
      "post_installation = " + Script("echo made> \"%InstallDir%\\" + Utf8(note) + "\"") + "\n"
      "uninstall1 = " + Script("del \"%InstallDir%\\" + Utf8(note) + "\"") + "\n"
      "[[file]]\n"
      "source = \"payload/resume.txt\"\n"
      "destination = '" + Utf8(folder) + "\\R\xC3\xA9sum\xC3\xA9 \xC3\xBC.txt'\n",
      "names");
  Install(installer, "/a");
  EXPECT_TRUE(PathExists(folder + "\\R\xE9sum\xE9 \xFC.txt"));
  EXPECT_TRUE(PathExists(folder + "\\" + note)) << "the post-installation batch named another file";
  const std::string uninstaller = UninstallerPath(name);
  ASSERT_TRUE(PathExists(uninstaller)) << uninstaller;

  RunUninstallString(name);
  EXPECT_FALSE(ProductKeyExists(name));
  EXPECT_FALSE(PathExists(folder + "\\" + note)) << "the uninstall batch named another file";
  EXPECT_TRUE(WaitUntilGone(uninstaller, kBatchTimeoutMs)) << uninstaller;
  EXPECT_TRUE(WaitUntilGone(folder, kBatchTimeoutMs)) << folder;
  EXPECT_TRUE(WaitUntilGone(SelfDeleteBatch(), kBatchTimeoutMs));
  const std::set<std::string> after = DriveC();
  EXPECT_EQ(Difference(after, before), "") << "left behind";
  EXPECT_EQ(Difference(before, after), "") << "removed";
}

}  // namespace
}  // namespace install
