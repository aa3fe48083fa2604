// The engine's entry as a person meets it: bad command lines end in the usage box with exit
// code 1, the uninstall road ends with 0, a plain start reaches the installation road.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"
#include "ui_driver.h"

namespace install {
namespace {

constexpr int kTimeoutMs = 30000;
constexpr int kMessageBoxTextId = 0xFFFF;  // the static control that holds a box's text

std::string Usage(const std::string& message) {
  return message +
         "\r\n\r\nUsage:\r\nvantorell.exe [/a] [/b1:\"commands\"] [/b2:\"commands\"]"
         " [/b3:\"commands\"] [/d:\"dir\"] [/n:\"name\"] [/u:\"name\"] [/r:\"program\"]\r\n\r\n"
         "/a                  \tAutomatic mode.\r\n"
         "/d:\"dir\"        \tOverride installation directory.\r\n"
         "/b1:\"commands\"\tAdd commands to the end of the Pre-Installation Batch.\r\n"
         "/b2:\"commands\"\tAdd commands to the end of the Post-Installation Batch.\r\n"
         "/b3:\"commands\"\tAdd commands to the end of the Installation-Exit Batch.\r\n"
         "/n:\"name\"\tOverride product name.\r\n"
         "/u:\"name\"\tUninstall product by name.\r\n"
         "/r:\"program\"\tRun the specified program after a successful installation.";
}

// Whether the named privilege is enabled in the token of the process.
bool PrivilegeEnabled(HANDLE process, const char* name) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return false;
  LUID luid;
  bool enabled = false;
  DWORD size = 0;
  GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
  std::vector<char> buffer(size);
  if (size > 0 && LookupPrivilegeValueA(nullptr, name, &luid) &&
      GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) {
    auto* privileges = reinterpret_cast<TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
      const LUID_AND_ATTRIBUTES& p = privileges->Privileges[i];
      if (p.Luid.LowPart == luid.LowPart && p.Luid.HighPart == luid.HighPart) {
        enabled = (p.Attributes & SE_PRIVILEGE_ENABLED) != 0;
      }
    }
  }
  CloseHandle(token);
  return enabled;
}

struct BadLine {
  const char* tail;
  const char* message;
};

TEST(EntryE2E, BadCommandLinesShowTheUsageBoxAndExitWithOne) {
  const BadLine lines[] = {
      {"/x", "Illegal command line atom:\nx"},
      {"foo", "Unexpected command line parameter:\nfoo"},
      {"/u", "Product name required"},
      {"/uninstall", "Product name required"},
      {"/auto", "Illegal command line atom:\nauto"},
      {"/ /x", "Illegal command line atom:\nx"},  // the lone slash is skipped
  };
  // All engines start at once; each box is then read and answered in turn.
  constexpr size_t kCount = sizeof(lines) / sizeof(lines[0]);
  EngineRun engines[kCount];
  for (size_t i = 0; i < kCount; ++i) {
    ASSERT_TRUE(engines[i].Start(lines[i].tail)) << lines[i].tail;
  }
  for (size_t i = 0; i < kCount; ++i) {
    SCOPED_TRACE(lines[i].tail);
    ui_driver::Window box;
    ASSERT_TRUE(ui_driver::WaitForWindow(engines[i].id(), "#32770", kTimeoutMs, &box));
    EXPECT_EQ(box.caption, "Error");
    const ui_driver::Control* text = ui_driver::FindControl(box, kMessageBoxTextId);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, Usage(lines[i].message));
    if (i == 0) {
      // The start-up ran before the command line was read: the take-ownership privilege is on.
      EXPECT_TRUE(PrivilegeEnabled(engines[i].handle(), "SeTakeOwnershipPrivilege"));
    }
    ASSERT_TRUE(AnswerMessageBox(box, IDOK));
    DWORD code = 0;
    EXPECT_TRUE(engines[i].WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(code, 1u);
  }
}

// The uninstall road ends with exit code 0, also when there is nothing to uninstall: the
// message says so (in automatic mode there is no box at all).
TEST(EntryE2E, UninstallRoadEndsWithZero) {
  {
    EngineRun engine;
    ASSERT_TRUE(engine.Start("/u:\"Nothing\""));
    ui_driver::Window box;
    ASSERT_TRUE(ui_driver::WaitForWindow(engine.id(), "#32770", kTimeoutMs, &box));
    const ui_driver::Control* text = ui_driver::FindControl(box, kMessageBoxTextId);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "No product named 'Nothing' is installed.");
    ASSERT_TRUE(AnswerMessageBox(box, IDOK));
    DWORD code = 99;
    EXPECT_TRUE(engine.WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(code, 0u);
  }
  EngineRun engine;
  ASSERT_TRUE(engine.Start("/a /u:\"Nothing\""));
  DWORD code = 99;
  // A box would keep the process alive, and the wait would run out.
  EXPECT_TRUE(engine.WaitForExit(kTimeoutMs, &code));
  EXPECT_EQ(code, 0u);
}

// The bare engine carries no payload: a start without options takes the installation road,
// which finds no ".setup" section and says so.
TEST(EntryE2E, PlainStartOfTheBareEngineSaysThereIsNoInstallationData) {
  const char* const tails[] = {"", "   "};
  for (const char* tail : tails) {
    SCOPED_TRACE(tail);
    EngineRun engine;
    ASSERT_TRUE(engine.Start(tail));
    ui_driver::Window box;
    ASSERT_TRUE(ui_driver::WaitForWindow(engine.id(), "#32770", kTimeoutMs, &box));
    EXPECT_EQ(box.caption, "Error");
    const ui_driver::Control* text = ui_driver::FindControl(box, kMessageBoxTextId);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text,
              "This program performs installations and uninstallations.\r\n"
              "There is no installation data present.\r\n"
              "No uninstallation parameters were specified.\r\n\r\n"
              "You should not delete this program or execute it directly.");
    ASSERT_TRUE(AnswerMessageBox(box, IDOK));
    DWORD code = 0;
    EXPECT_TRUE(engine.WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(code, 1u);
  }
}

}  // namespace
}  // namespace install
