// Files in use during an installation: a file that another process keeps open is replaced at the
// next restart, and a deletion rule's file in use is deleted then. The installer asks for the
// restart (F2 0x200, also in automatic mode); the scenario answers No, so that the test process
// lives on, checks the pending operations in the registry, lets the files go and has Wine carry
// out the restart's file operations (wineboot -r).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "engine_process.h"

namespace install {
namespace {

constexpr int kTimeoutMs = 60000;
const char kSessionManager[] = "System\\CurrentControlSet\\Control\\Session Manager";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The long form of a path that exists (a short path names the same file), else the path.
std::string LongPath(const std::string& path) {
  char buffer[MAX_PATH];
  const DWORD length = GetLongPathNameA(path.c_str(), buffer, sizeof(buffer));
  return length > 0 && length < sizeof(buffer) ? std::string(buffer, length) : path;
}

// The pending operations as (source, destination) pairs, with Wine's "\??\" prefixes removed,
// paths in their long form and the texts lower-cased; an empty destination is a deletion.
std::vector<std::pair<std::string, std::string>> PendingOperations() {
  std::vector<RegistryValue> values;
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!ReadRegistryKey(HKEY_LOCAL_MACHINE, kSessionManager, &values)) return pairs;
  const RegistryValue* value = FindValue(values, "PendingFileRenameOperations");
  if (value == nullptr) return pairs;
  std::vector<std::string> texts;
  size_t start = 0;
  const std::string& data = value->data;
  while (start < data.size()) {
    size_t end = data.find('\0', start);
    if (end == std::string::npos) end = data.size();
    std::string text = data.substr(start, end - start);
    if (text.rfind("!", 0) == 0) text.erase(0, 1);  // replace an existing file
    if (text.rfind("\\??\\", 0) == 0) text.erase(0, 4);
    texts.push_back(Lower(LongPath(text)));
    start = end + 1;
  }
  // The list ends with an empty text of its own: drop it so that the pairs line up.
  if (texts.size() % 2 == 1 && texts.back().empty()) texts.pop_back();
  for (size_t i = 0; i + 1 < texts.size(); i += 2) pairs.emplace_back(texts[i], texts[i + 1]);
  return pairs;
}

std::string Describe(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string text;
  for (const auto& p : pairs) text += "  " + p.first + " -> " + p.second + "\n";
  return text;
}

// Version 1 or 2 of a product of two files that installs into dir by default.
std::string Project(const std::string& version, const std::string& extra,
                    const std::string& name = "Restart Product",
                    const std::string& dir = "C:\\VT\\Restart") {
  return "[product]\nname = \"" + name + "\"\nversion = \"" + version +
         "\"\n[folders]\ninstall_dir = '" + dir + "'\n[output]\norder = \"project\"\n"
         "[[file]]\nsource = \"" + version + "/locked.dat\"\n"
         "[[file]]\nsource = \"" + version + "/free.dat\"\n" + extra;
}

TEST(InstallRestartE2E, FileInUseIsReplacedAtTheRestart) {
  const std::string dir = "C:\\VT\\Restart";
  const std::string locked = dir + "\\locked.dat";
  const std::string stale = dir + "\\stale.tmp";
  ProjectFolder folder("restart");
  folder.Add("1/locked.dat", "locked, version one");
  folder.Add("1/free.dat", "free, version one");
  folder.Add("2/locked.dat", "locked, version two");
  folder.Add("2/free.dat", "free, version two");
  const std::string first = folder.Build(Project("1", ""), "restart1");
  const std::string second = folder.Build(
      Project("2", "[[delete]]\nfiles = \"stale.tmp\"\nat_restart = true\n"), "restart2");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  DWORD code = 99;
  ASSERT_TRUE(RunToExit(first, "/a", kTimeoutMs, &code));
  ASSERT_EQ(ReadFileText(locked), "locked, version one");
  ASSERT_TRUE(PendingOperations().empty()) << Describe(PendingOperations());

  FileHolder hold_locked, hold_stale;
  ASSERT_TRUE(hold_locked.Hold(locked));
  ASSERT_TRUE(hold_stale.Hold(stale));
  {
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(second, "/a"));
    // The restart is required, and the settings ask for it even in automatic mode.
    ui_driver::Window box;
    std::string text;
    ASSERT_TRUE(WaitForMessageBox(run.id(), "Restart Product Setup", kTimeoutMs, &text, &box));
    EXPECT_EQ(text,
              "Your computer must be restarted to complete the installation of Restart "
              "Product.\r\n\r\nDo you want to restart now?");
    ASSERT_TRUE(AnswerMessageBox(box, IDNO));
    ASSERT_TRUE(run.WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(code, 1u);
  }
  hold_locked.Release();
  hold_stale.Release();

  // Nothing changed yet for the files in use; the other file is written.
  EXPECT_EQ(ReadFileText(locked), "locked, version one");
  EXPECT_EQ(ReadFileText(dir + "\\free.dat"), "free, version two");
  EXPECT_TRUE(PathExists(stale));
  const std::string log = ReadFileText(dir + "\\Uninstall\\Install.LOG");
  const EvidenceOnFailure evidence({{"Install.LOG", log}});
  const std::string registered =
      "\"" + locked + "\" was successfully registered for replacement.\r\nTemporary file is \"";
  const size_t at = log.find(registered);
  ASSERT_NE(at, std::string::npos);
  const size_t temp_end = log.find("\"\r\nReboot will be required.\r\n\r\n", at + registered.size());
  ASSERT_NE(temp_end, std::string::npos);
  const std::string temporary = log.substr(at + registered.size(), temp_end - at - registered.size());
  EXPECT_TRUE(PathExists(temporary)) << temporary;
  EXPECT_EQ(ReadFileText(temporary), "locked, version two");
  EXPECT_NE(log.find("File '" + stale + "' will be deleted after rebooting: "), std::string::npos);
  EXPECT_EQ(log.find("FAILURE SUMMARY"), std::string::npos);

  // The pending operations: the temporary file over the locked one, and the stale file deleted.
  const auto pending = PendingOperations();
  const EvidenceOnFailure pending_evidence({{"pending operations", Describe(pending)}});
  EXPECT_NE(std::find(pending.begin(), pending.end(),
                      std::make_pair(Lower(LongPath(temporary)), Lower(locked))),
            pending.end());
  EXPECT_NE(std::find(pending.begin(), pending.end(), std::make_pair(Lower(stale), std::string())),
            pending.end());

  // The restart's file operations.
  std::string output;
  ASSERT_TRUE(CaptureOutput("wineboot.exe -r", kTimeoutMs, &output)) << output;
  EXPECT_EQ(ReadFileText(locked), "locked, version two");
  EXPECT_FALSE(PathExists(temporary));
  EXPECT_FALSE(PathExists(stale));
  EXPECT_TRUE(PendingOperations().empty()) << Describe(PendingOperations());

  // After the restart the product uninstalls completely: the replaced file goes with the rest,
  // the batch takes the folder, and no pending operation is left.
  const std::string quiet = UninstallValue("Restart Product", "QuietUninstallString");
  ASSERT_GT(quiet.size(), 2u);
  const size_t program_end = quiet.find('"', 1);
  ASSERT_NE(program_end, std::string::npos) << quiet;
  ASSERT_TRUE(RunToExit(quiet.substr(1, program_end - 1), quiet.substr(program_end + 2),
                        kTimeoutMs, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(ProductKeyExists("Restart Product"));
  EXPECT_TRUE(WaitUntilGone(dir, 30000)) << ::testing::PrintToString(ListFolder(dir));
  EXPECT_TRUE(PendingOperations().empty()) << Describe(PendingOperations());
}

// A reinstallation while the earlier uninstaller runs: the copy of the new installer that becomes
// the uninstaller cannot be written, so it replaces the running one at the restart.
TEST(InstallRestartE2E, RunningUninstallerIsReplacedAtTheRestart) {
  const std::string dir = "C:\\VT\\Running";
  const std::string uninstaller = dir + "\\Uninstall\\Uninstall.exe";
  ProjectFolder folder("restart-uninstaller");
  folder.Add("1/locked.dat", "one");
  folder.Add("1/free.dat", "one");
  folder.Add("2/locked.dat", "two");
  folder.Add("2/free.dat", "two");
  const std::string keys = "[options]\nstripped_uninstaller = false\n";
  const std::string first_installer =
      folder.Build(Project("1", keys, "Running Product", dir), "running1");
  const std::string second_installer =
      folder.Build(Project("2", keys, "Running Product", dir), "running2");
  ASSERT_FALSE(first_installer.empty());
  ASSERT_FALSE(second_installer.empty());
  DWORD code = 99;
  ASSERT_TRUE(RunToExit(first_installer, "/a", kTimeoutMs, &code));
  ASSERT_TRUE(ReadFileText(uninstaller) == ReadFileText(first_installer));

  FileHolder running;
  ASSERT_TRUE(running.Hold(uninstaller));
  {
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(second_installer, "/a"));
    ui_driver::Window box;
    std::string text;
    ASSERT_TRUE(WaitForMessageBox(run.id(), "Running Product Setup", kTimeoutMs, &text, &box));
    ASSERT_TRUE(AnswerMessageBox(box, IDNO));
    ASSERT_TRUE(run.WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(code, 1u);
  }
  running.Release();

  const std::string log = ReadFileText(dir + "\\Uninstall\\Install.LOG");
  const EvidenceOnFailure evidence(
      {{"Install.LOG", log}, {"pending operations", Describe(PendingOperations())}});
  const std::string registered = "\"" + uninstaller +
                                 "\" was successfully registered for replacement.\r\nTemporary "
                                 "file is \"";
  const size_t at = log.find(registered);
  ASSERT_NE(at, std::string::npos);
  const size_t end = log.find("\"\r\nReboot will be required.\r\n", at);
  ASSERT_NE(end, std::string::npos);
  const std::string temporary = log.substr(at + registered.size(), end - at - registered.size());
  bool pending = false;
  for (const auto& operation : PendingOperations()) {
    pending = pending ||
              operation == std::make_pair(Lower(LongPath(temporary)), Lower(uninstaller));
  }
  EXPECT_TRUE(pending);
  EXPECT_EQ(log.find("FAILURE SUMMARY"), std::string::npos);

  std::string output;
  ASSERT_TRUE(CaptureOutput("wineboot.exe -r", kTimeoutMs, &output)) << output;
  EXPECT_TRUE(ReadFileText(uninstaller) == ReadFileText(second_installer));
  EXPECT_FALSE(PathExists(temporary));
}

}  // namespace
}  // namespace install
