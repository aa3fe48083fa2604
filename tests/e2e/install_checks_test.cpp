// The start checks that stop an installation before anything changes: a refused Windows version
// and a 64-bit installation on a 32-bit Windows. The prefix of this group reports Windows 7
// (version bit 0x1000) and is a 32-bit one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"

namespace install {
namespace {

constexpr int kTimeoutMs = 60000;
constexpr uint32_t kWindows7Bit = 0x1000;

std::string Project(const std::string& name, const std::string& install_keys,
                    const std::string& options) {
  return "[product]\nname = \"" + name + "\"\nversion = \"1.0\"\n[install]\n" + install_keys +
         "[options]\n" + options + "[[file]]\nsource = \"payload.txt\"\n";
}

// Nothing of the product is there: no folder and no uninstall key.
void ExpectNothingInstalled(const std::string& dir, const std::string& name) {
  EXPECT_FALSE(PathExists(dir)) << dir;
  std::vector<RegistryValue> values;
  EXPECT_FALSE(ReadRegistryKey(HKEY_LOCAL_MACHINE, UninstallKey(name), &values)) << name;
}

struct StartCheck {
  const char* name;
  std::string install_keys;
  std::string options;
  const char* tail;     // after the /d: option
  const char* message;  // the error box's text, or null when the installer ends silently
  // A language string given a hostile translation in the payload (past the builder's check of
  // translations), or -1.
  int hostile_string = -1;
};

constexpr char kHostileText[] = "%s%s%n%x %d %c";

// Runs each case's installer and expects its error box (answered with OK) or a silent end, exit
// code 1 and nothing installed.
void ExpectStops(const StartCheck& c) {
  SCOPED_TRACE(c.name);
  ProjectFolder folder(std::string("checks-") + c.name);
  folder.Add("payload.txt", "payload");
  const std::string product = std::string("Check ") + c.name;
  const int n = c.hostile_string;
  const std::string toml = Project(product, c.install_keys, c.options);
  const std::string installer =
      n < 0 ? folder.Build(toml, "check")
            : folder.BuildEdited(toml, "check", [n](builder::Project* p) {
                p->settings.strings.at(n).at(0) = kHostileText;
              });
  ASSERT_FALSE(installer.empty());
  const std::string dir = std::string("C:\\VT\\Check-") + c.name;
  EngineRun run;
  ASSERT_TRUE(run.StartProgram(installer, "/d:\"" + dir + "\" " + c.tail));
  if (c.message != nullptr) {
    ui_driver::Window box;
    std::string text;
    ASSERT_TRUE(WaitForMessageBox(run.id(), "Error", kTimeoutMs, &text, &box));
    EXPECT_EQ(text, c.message);
    ASSERT_TRUE(AnswerMessageBox(box, IDOK));
  }
  DWORD code = 99;
  // A box that was not expected would keep the installer alive, and the wait would run out.
  ASSERT_TRUE(run.WaitForExit(kTimeoutMs, &code));
  EXPECT_EQ(code, 1u);
  ExpectNothingInstalled(dir, product);
}

TEST(InstallChecksE2E, RefusedWindowsVersionStopsWithItsMessage) {
  const std::string refused =
      "refused_windows = " + std::to_string(kWindows7Bit | 0x2000) + "\n";
  const StartCheck cases[] = {
      {"refused", refused, "", "", "Check refused cannot be installed on Windows 7."},
      // In automatic mode the box shows only when the settings show errors there.
      {"refused-auto", refused, "errors_in_automatic_mode = true\n", "/a",
       "Check refused-auto cannot be installed on Windows 7."},
      {"refused-silent", refused, "", "/a", nullptr},
  };
  for (const StartCheck& c : cases) ExpectStops(c);
}

// What a hostile translation of the filled start-check texts can do: its stray conversions are
// shown as written, the one value of each text fills its first conversion of the right kind, and
// nothing is read that the engine did not pass.
TEST(InstallChecksE2E, StrayConversionsInTranslatedTextsAreShownAsWritten) {
  const StartCheck cases[] = {
      {"hostile-refused", "refused_windows = " + std::to_string(kWindows7Bit) + "\n", "", "",
       "Windows 7%s%n%x %d %c", 61},
      {"hostile-add-on",
       "[product.master]\nuninstall_name = \"No Such Base\"\ndisplay_name = \"Demo Base\"\n", "",
       "", "Demo Base%s%n%x %d %c", 12},
  };
  for (const StartCheck& c : cases) ExpectStops(c);
}

TEST(InstallChecksE2E, VersionsThatAreNotRefusedInstall) {
  ProjectFolder folder("checks-allowed");
  folder.Add("payload.txt", "payload");
  const std::string installer = folder.Build(
      Project("Check allowed", "refused_windows = 0x2002\n", ""), "allowed");
  ASSERT_FALSE(installer.empty());
  DWORD code = 99;
  ASSERT_TRUE(RunToExit(installer, "/a /d:\"C:\\VT\\Check-allowed\"", kTimeoutMs, &code));
  EXPECT_EQ(code, 1u);
  EXPECT_EQ(ReadFileText("C:\\VT\\Check-allowed\\payload.txt"), "payload");
}

TEST(InstallChecksE2E, SixtyFourBitInstallationStopsOnA32BitWindows) {
  const StartCheck cases[] = {
      {"x64-auto", "", "sixty_four_bit = true\n", "/a", nullptr},
      {"x64", "", "sixty_four_bit = true\n", "",
       "This version of Check x64 needs a 64-bit version of Windows."},
  };
  for (const StartCheck& c : cases) ExpectStops(c);
}

TEST(InstallChecksE2E, SecondInstallerStopsWhileTheFirstRuns) {
  ProjectFolder folder("checks-single");
  folder.Add("payload.txt", "payload");
  const std::string first = folder.Build(Project("Check first", "", ""), "first");
  ASSERT_FALSE(first.empty());
  // The first installer, run by a person, waits in one of its dialogs (a wizard page or the
  // completion notice) and holds the single-installation lock meanwhile.
  EngineRun running;
  ASSERT_TRUE(running.StartProgram(first, "/d:\"C:\\VT\\Check-first\""));
  ui_driver::Window dialog;
  ASSERT_TRUE(ui_driver::WaitForWindow(running.id(), "#32770", kTimeoutMs, &dialog));
  ExpectStops({"second", "", "", "",
               "Another installation is already running.  Please wait until it has finished, "
               "then try again."});
}

}  // namespace
}  // namespace install
