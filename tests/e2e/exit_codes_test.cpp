// The exit codes that deployment tools read, with the project option that asks for them: the
// installation, its refusal, and the uninstallation declined and then done; and, without the
// option, the classic codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"

namespace install {
namespace {

constexpr int kTimeoutMs = 60000;

std::string Project(const std::string& name, const std::string& extra) {
  return "[product]\nname = \"" + name + "\"\nversion = \"1.0\"\n"
         "[folders]\ninstall_dir = 'C:\\VT\\" + name + "'\n" + extra +
         "[[file]]\nsource = \"payload.txt\"\n";
}

// The "StandardExitCodes" value of the product's key: its number, or -1 when it is missing.
long ExitCodesValue(const std::string& uninstall_name) {
  std::vector<RegistryValue> values;
  if (!ReadRegistryKey(HKEY_LOCAL_MACHINE, UninstallKey(uninstall_name), &values)) return -1;
  const RegistryValue* value = FindValue(values, "StandardExitCodes");
  if (value == nullptr || value->type != REG_DWORD) return -1;
  return static_cast<long>(value->Number());
}

// Runs an uninstall command line of the key (the quoted program, then its arguments) without
// waiting; the run is started in *run.
bool StartUninstallCommand(const std::string& command, EngineRun* run) {
  if (command.size() < 2 || command[0] != '"') return false;
  const size_t end = command.find('"', 1);
  if (end == std::string::npos) return false;
  const std::string program = command.substr(1, end - 1);
  const std::string tail = end + 2 <= command.size() ? command.substr(end + 2) : "";
  return run->StartProgram(program, tail);
}

TEST(ExitCodesE2E, TheOptionGivesDeploymentCodesToTheInstallerAndItsUninstaller) {
  ProjectFolder folder("exit-codes");
  folder.Add("payload.txt", "payload\r\n");
  const std::string installer = folder.Build(
      Project("Codes Product", "[options]\nstandard_exit_codes = true\n"), "codes");
  ASSERT_FALSE(installer.empty());
  DWORD code = 99;
  ASSERT_TRUE(RunToExit(installer, "/a", kTimeoutMs, &code));
  EXPECT_EQ(code, 0u);
  ASSERT_TRUE(PathExists("C:\\VT\\Codes Product\\payload.txt"));
  EXPECT_EQ(ExitCodesValue("Codes Product"), 1);

  // Declining the uninstaller's question is a cancellation.
  {
    EngineRun run;
    ASSERT_TRUE(StartUninstallCommand(UninstallValue("Codes Product", "UninstallString"), &run));
    ui_driver::Window box;
    std::string text;
    ASSERT_TRUE(WaitForMessageBox(run.id(), "Uninstalling Codes Product", kTimeoutMs, &text, &box));
    ASSERT_TRUE(AnswerMessageBox(box, IDNO));
    ASSERT_TRUE(run.WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(code, 1602u);
  }
  ASSERT_TRUE(ProductKeyExists("Codes Product"));

  // The quiet uninstallation succeeds.
  {
    EngineRun run;
    ASSERT_TRUE(
        StartUninstallCommand(UninstallValue("Codes Product", "QuietUninstallString"), &run));
    ASSERT_TRUE(run.WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(code, 0u);
  }
  EXPECT_FALSE(ProductKeyExists("Codes Product"));
  EXPECT_FALSE(PathExists("C:\\VT\\Codes Product\\payload.txt"));
}

// An installation that a start check refuses (here every Windows version) has failed: 1603 with
// the option, the classic 1 without it; and without the option the key holds no exit-code value.
TEST(ExitCodesE2E, ARefusedInstallationFailsAndTheClassicCodesStayTheDefault) {
  ProjectFolder folder("exit-codes-refused");
  folder.Add("payload.txt", "payload\r\n");
  const std::string refused = folder.Build(
      Project("Refused Product",
              "[options]\nstandard_exit_codes = true\n[install]\nrefused_windows = 4294967295\n"),
      "refused");
  ASSERT_FALSE(refused.empty());
  DWORD code = 99;
  ASSERT_TRUE(RunToExit(refused, "/a", kTimeoutMs, &code));
  EXPECT_EQ(code, 1603u);
  EXPECT_FALSE(PathExists("C:\\VT\\Refused Product\\payload.txt"));

  const std::string classic = folder.Build(Project("Classic Product", ""), "classic");
  ASSERT_FALSE(classic.empty());
  ASSERT_TRUE(RunToExit(classic, "/a", kTimeoutMs, &code));
  EXPECT_EQ(code, 1u);
  EXPECT_TRUE(PathExists("C:\\VT\\Classic Product\\payload.txt"));
  EXPECT_EQ(ExitCodesValue("Classic Product"), -1);
  EngineRun run;
  ASSERT_TRUE(StartUninstallCommand(UninstallValue("Classic Product", "QuietUninstallString"), &run));
  ASSERT_TRUE(run.WaitForExit(kTimeoutMs, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(ProductKeyExists("Classic Product"));
}

}  // namespace
}  // namespace install
