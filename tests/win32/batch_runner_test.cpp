// The batch runner and the files the engine runs, on real files under Wine's command
// interpreter: the preamble's variables arrive exactly (hostile folder and product names, names
// beyond ASCII), the captured output lands in the step log, the batch and its output go, a held
// batch cannot be replaced or deleted by another process while it runs, and the PATH line of
// autoexec.bat.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/file.h"
#include "core/path.h"
#include "core/win32.h"
#include "engine/autoexec_path.h"
#include "engine/batch_text.h"
#include "engine/command_line.h"
#include "engine/held_file.h"
#include "engine/install_log.h"
#include "engine/launching.h"
#include "engine/process_state_win32.h"
#include "engine/system_folders.h"
#include "file_test_support.h"
#include "payload/settings.h"
#include "support/scoped_state_reset.h"

namespace engine {
namespace {

using core::String;

std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

class BatchRunnerTest : public core::file_test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    Options().automatic_mode = true;  // no box may wait for a person here
    Options().installation_directory = dir_;
    payload::Settings().product_name = "Tool";
    payload::Settings().DisplayVersion = "1.0";
  }
  void TearDown() override {
    CloseStepLog();
    ScratchTest::TearDown();
  }
  // What the step log holds so far.
  static std::string StepLogText() {
    Process().temporary_log.Flush();
    String text;
    core::LoadFile(Process().temporary_log.Name(), &text);
    return Bytes(text);
  }
  // Runs a command line through the command interpreter, hidden, and waits: its exit code.
  static uint32_t Shell(const String& command, const String& folder) {
    String line = "\"";
    line.Append(core::CommandInterpreter());
    line.Append("\" /c ");
    line.Append(command);
    return RunProcess(line, RUNPROC_WAIT | RUNPROC_HIDDEN, folder);
  }
  // The variable lines that "set NAME" wrote into a file (the interpreter's OEM bytes, read
  // back as ANSI).
  String Variables(const String& path) const {
    String text;
    core::LoadFile(path, &text);
    return SystemBatchCodePage().FromOem(text);
  }

  ScopedStateReset reset_;
};

TEST_F(BatchRunnerTest, CapturedOutputGoesToTheStepLogWithoutThePauseLine) {
  ASSERT_TRUE(OpenStepLog());
  ASSERT_TRUE(RunBatch("PAUSE\r\necho hi\r\n@pause\r\necho there", dir_, true,
                       "Pre-Installation Batch"));
  EXPECT_EQ(StepLogText(), "\r\nRunning Pre-Installation Batch...\r\nhi\r\nthere\r\n");
  // The batch and its output file are gone.
  EXPECT_FALSE(core::FileExists(Path("SETUPBAT.BAT")));
  EXPECT_FALSE(core::FileExists(Path("vl_batch.log")));
}

TEST_F(BatchRunnerTest, WithoutCaptureOrNameNothingIsLoggedAndBlankScriptsWriteNothing) {
  ASSERT_TRUE(OpenStepLog());
  ASSERT_TRUE(RunBatch("echo one> one.txt", dir_, false, "Post-Installation Batch"));
  ASSERT_TRUE(RunBatch("echo two> two.txt", dir_, true, ""));
  EXPECT_EQ(Bytes(Load("one.txt")), "one\r\n");
  EXPECT_EQ(Bytes(Load("two.txt")), "two\r\n");
  EXPECT_EQ(StepLogText(), "");
  // A blank script runs nothing and makes no file.
  EXPECT_TRUE(RunBatch(" \r\n\t\r\n", dir_, true, "Upgrade Batch"));
  EXPECT_FALSE(core::FileExists(Path("SETUPBAT.BAT")));
  // A folder that does not exist cannot take the batch: false, and nothing stays behind.
  EXPECT_FALSE(RunBatch("echo x", Path("missing"), true, "Upgrade Batch"));
  EXPECT_FALSE(core::DirectoryExists(Path("missing")));
}

// Folder and product names with the interpreter's operators, '%' and '!': the variables hold
// them exactly and no part of them runs as a command. (The runner starts the interpreter without
// delayed expansion, which a user's setting could otherwise switch on; Wine's interpreter ignores
// that setting, so '!' is shown here only as a byte nothing expands.)
TEST_F(BatchRunnerTest, HostileNamesArriveExactlyAndRunNothing) {
  const char kFolder[] = "Tools & Co 100%PATH% !PATH! ^(x)";
  ASSERT_TRUE(core::CreateDirectories(Path(kFolder)));
  const String folder = Path(kFolder);
  payload::Settings().product_name = "Bars \"Pro\" & echo injected> injected.txt & \" !OS! 5%";
  ASSERT_TRUE(RunBatch(
      "set InstallDir> vars.txt\r\nset ProductName>> vars.txt\r\nset InstallDrive>> vars.txt",
      folder, true, ""));
  const String expected = String::Formatted(
      "InstallDir=%s\r\nProductName=%s\r\nInstallDrive=%c:\r\n", folder.Text(),
      payload::Settings().product_name.Text(), folder[0]);
  EXPECT_EQ(Bytes(Variables(core::JoinPath(folder, "vars.txt"))), Bytes(expected));
  EXPECT_FALSE(core::FileExists(core::JoinPath(folder, "injected.txt")));
  EXPECT_FALSE(core::FileExists(Path("injected.txt")));
  EXPECT_FALSE(core::FileExists(core::JoinPath(folder, "SETUPBAT.BAT")));
}

// The interpreter reads a batch in the OEM code page: a folder with letters of the ANSI code
// page beyond ASCII, and a script that names such a file, reach the right files. A letter with
// no OEM form (S-caron in code page 1252 against 437) makes the folder go by its short path.
TEST_F(BatchRunnerTest, NamesBeyondAsciiReachTheRightFiles) {
  for (const char* name : {"Bars Caf\xE9 M\xFCnster", "\x8Aoft Caf\xE9"}) {
    SCOPED_TRACE(name);
    const String folder = Path(name);
    ASSERT_TRUE(core::CreateDirectories(folder));
    ASSERT_TRUE(RunBatch("echo made> \"%InstallDir%\\made.txt\"\r\n"
                         "echo also> \"%InstallDir%\\R\xE9sum\xE9 \xFC.txt\"\r\n"
                         "echo here> here.txt",
                         folder, true, ""));
    EXPECT_TRUE(core::FileExists(core::JoinPath(folder, "made.txt")));
    EXPECT_TRUE(core::FileExists(core::JoinPath(folder, "R\xE9sum\xE9 \xFC.txt")));
    // The batch runs in its folder.
    EXPECT_TRUE(core::FileExists(core::JoinPath(folder, "here.txt")));
  }
}

// The hold: another process of the same user can neither replace nor delete the file, may
// still read it, and the interpreter runs it; once released it can go.
TEST_F(BatchRunnerTest, HeldBatchCannotBeSwappedButRuns) {
  Make("other.bat", "echo swapped> swapped.txt\r\n");
  const String batch = Path("held.bat");
  HeldFile held;
  ASSERT_TRUE(held.Write(batch, "echo original> original.txt\r\n"));
  EXPECT_NE(Shell("copy /y other.bat held.bat", dir_), 0u);
  Shell("del held.bat", dir_);  // del's exit code says nothing: the file tells
  EXPECT_TRUE(core::FileExists(batch));
  Shell("move /y held.bat moved.bat", dir_);
  EXPECT_FALSE(core::FileExists(Path("moved.bat")));
  EXPECT_TRUE(core::FileExists(batch));
  EXPECT_EQ(Shell("type held.bat > copy.txt", dir_), 0u);
  EXPECT_EQ(Bytes(Load("copy.txt")), "echo original> original.txt\r\n");
  EXPECT_EQ(Shell(".\\held.bat", dir_), 0u);
  EXPECT_TRUE(core::FileExists(Path("original.txt")));
  EXPECT_FALSE(core::FileExists(Path("swapped.txt")));
  EXPECT_EQ(Bytes(Load("held.bat")), "echo original> original.txt\r\n");
  held.Release();
  Shell("del held.bat", dir_);
  EXPECT_FALSE(core::FileExists(batch));
}

// The runner's own batch is held while it runs: a script line that tries to replace it fails,
// and the lines after it are still the runner's.
TEST_F(BatchRunnerTest, RunningBatchCannotBeReplacedFromInside) {
  Make("evil.bat", "echo swapped> swapped.txt\r\necho swapped> swapped.txt\r\n"
                   "echo swapped> swapped.txt\r\necho swapped> swapped.txt\r\n");
  ASSERT_TRUE(RunBatch("copy /y evil.bat SETUPBAT.BAT > copy.txt\r\necho after> after.txt", dir_,
                       true, ""));
  EXPECT_TRUE(core::FileExists(Path("after.txt")));
  EXPECT_FALSE(core::FileExists(Path("swapped.txt")));
  EXPECT_FALSE(core::FileExists(Path("SETUPBAT.BAT")));
}

TEST_F(BatchRunnerTest, AutoexecPathLineAddedOnceAndRemovedInAnyCase) {
  const String autoexec = AutoexecPath();
  String before;
  const bool existed = core::LoadFile(autoexec, &before) == core::FILE_OK;
  ASSERT_TRUE(core::SaveFile(autoexec, "@echo off", core::kToZero) == 0);
  const String line = AutoexecPathLine(core::ShortPath(dir_));
  EXPECT_EQ(Bytes(EditAutoexecPath(true)), "");
  EXPECT_EQ(Bytes(EditAutoexecPath(true)), "");
  String text;
  core::LoadFile(autoexec, &text);
  EXPECT_EQ(Bytes(text), "@echo off\r\n" + Bytes(line));
  // Edited by hand: other letter case, no line break.
  String edited = text;
  edited.ToLower();
  edited.DeleteLast(2);
  edited.Insert(0, "rem x\r\n");
  ASSERT_EQ(core::SaveFile(autoexec, edited.Text(), edited.Length()), 0);
  EXPECT_EQ(Bytes(EditAutoexecPath(false)), "");
  core::LoadFile(autoexec, &text);
  EXPECT_EQ(Bytes(text), "rem x\r\n@echo off\r\n");
  // Removing needs the file; its absence gives the advice.
  core::DeleteFile(autoexec, 0);
  EXPECT_EQ(Bytes(EditAutoexecPath(false)), Bytes(AutoexecAdvice(autoexec, false, dir_)));
  EXPECT_FALSE(core::FileExists(autoexec));
  if (existed) core::SaveFile(autoexec, before.Text(), before.Length());
}

// The child's side of the hand-over test: with the marker variable set, the first run hands over
// to an "uninstaller" that writes a line into the marker file; the run that the hand-over batch
// starts again (the same command line) finds that line and adds its own. Skipped otherwise.
TEST(HandOverChild, HandsOverOrMarksTheRestart) {
  const char* marker = std::getenv("VT_HANDOVER_MARKER");
  if (marker == nullptr) GTEST_SKIP() << "run by the hand-over test only";
  String text;
  if (core::LoadFile(marker, &text) == core::FILE_OK) {
    text.Append("restarted\r\n");
    core::SaveFile(marker, text.Text(), text.Length());
    return;
  }
  String uninstall = "cmd.exe /c echo uninstalled>> \"";
  uninstall.Append(marker);
  uninstall.Append("\"");
  HandOverToUninstaller(uninstall);
}

// The hand-over to an installed copy's uninstaller: "utrri.bat" in a temporary folder whose
// name goes beyond ASCII runs the uninstall command, then this program's own command line again,
// then deletes itself.
TEST_F(BatchRunnerTest, HandOverRunsTheUninstallerThenTheInstallerAgainAndGoes) {
  const String temp = Path("T\xE9mp & Caf\xE9");
  ASSERT_TRUE(core::CreateDirectories(temp));
  const String marker = core::JoinPath(temp, "m\xE4rker.txt");
  char self[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameA(nullptr, self, sizeof(self)), 0u);
  char old_temp[MAX_PATH] = {};
  GetEnvironmentVariableA("TEMP", old_temp, sizeof(old_temp));
  SetEnvironmentVariableA("TEMP", temp.Text());
  SetEnvironmentVariableA("TMP", temp.Text());
  SetEnvironmentVariableA("VT_HANDOVER_MARKER", marker.Text());
  const uint32_t code = RunProcess(
      String::Formatted("\"%s\" --gtest_filter=HandOverChild.*", self), RUNPROC_WAIT, dir_);
  SetEnvironmentVariableA("VT_HANDOVER_MARKER", nullptr);
  SetEnvironmentVariableA("TEMP", old_temp);
  SetEnvironmentVariableA("TMP", old_temp);
  EXPECT_EQ(code, 1u);  // the installer ends with ExitInstaller(1)
  const String batch = core::JoinPath(temp, "utrri.bat");
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = !core::FileExists(batch) && Bytes(Load("T\xE9mp & Caf\xE9\\m\xE4rker.txt")) ==
                                           "uninstalled\r\nrestarted\r\n";
    if (!gone) Sleep(50);
  }
  EXPECT_EQ(Bytes(Load("T\xE9mp & Caf\xE9\\m\xE4rker.txt")), "uninstalled\r\nrestarted\r\n");
  EXPECT_FALSE(core::FileExists(batch));
}

}  // namespace
}  // namespace engine
