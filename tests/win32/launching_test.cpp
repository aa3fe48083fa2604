// Starting programs and batch files at the end of an installation: the working folder of a
// command line, the results of the process launcher and the detached batch, on real files under
// Wine.
#include <gtest/gtest.h>

#include "core/file.h"
#include "core/path.h"
#include "engine/launching.h"
#include "file_test_support.h"

namespace engine {
namespace {

using core::String;
using core::file_test::ScratchTest;

class LaunchingTest : public ScratchTest {
 protected:
  // The command interpreter's line for a command.
  static String Shell(const char* command) {
    String line = "\"";
    line.Append(core::CommandInterpreter());
    line.Append("\" /c ");
    line.Append(command);
    return line;
  }
  // Waits up to five seconds for a file to appear.
  bool WaitForFile(const String& path) const {
    for (int i = 0; i < 100; ++i) {
      if (core::FileExists(path)) return true;
      Sleep(50);
    }
    return false;
  }
};

TEST_F(LaunchingTest, ProgramFolderOfQuotedUnquotedAndMissingPrograms) {
  Make("A B\\tool.exe", "x");
  Make("plain\\app.exe", "x");
  const String spaced = Path("A B\\tool.exe");
  const String plain = Path("plain\\app.exe");
  struct Case {
    String line;
    String folder;
  };
  const Case cases[] = {
      // A quoted program: its folder, whatever follows.
      {"\"" + spaced + "\" /x C:\\other\\file.txt", Path("A B")},
      // Unquoted with a blank in the path: the system runs the longest start that names a file.
      {spaced + " /x", Path("A B")},
      {spaced, Path("A B")},
      // The ".exe" may be left out, as for the system's own search.
      {Path("plain\\app") + " C:\\x\\y", Path("plain")},
      // The arguments' backslashes do not make a folder.
      {plain + " C:\\x\\y", Path("plain")},
      // No program file: no folder (the system's search decides where it runs).
      {"notepad.exe C:\\x\\y.txt", ""},
      {Path("missing.exe") + " /x", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgramFolderOf(c.line), c.folder) << c.line.Text();
  }
}

TEST_F(LaunchingTest, RunProcessResults) {
  EXPECT_EQ(RunProcess("", RUNPROC_WAIT, ""), kRunProcessNotStarted);
  EXPECT_EQ(RunProcess(Path("missing.exe"), RUNPROC_WAIT, ""), kRunProcessNotStarted);
  EXPECT_FALSE(RunProcess(Path("missing.exe")));
  // Waited for: the exit code, also with the messages dispatched between waits.
  EXPECT_EQ(RunProcess(Shell("exit 7"), RUNPROC_WAIT | RUNPROC_HIDDEN, ""), 7u);
  EXPECT_EQ(
      RunProcess(Shell("exit 3"), RUNPROC_WAIT | RUNPROC_KEEP_RESPONSIVE | RUNPROC_HIDDEN, ""), 3u);
  // Not waited for: started, without an exit code.
  EXPECT_EQ(RunProcess(Shell("exit 0"), RUNPROC_HIDDEN, ""), kRunProcessNoExitCode);
}

TEST_F(LaunchingTest, RunProcessStartsInTheWorkingFolder) {
  ASSERT_TRUE(core::CreateDirectories(Path("work")));
  ASSERT_EQ(RunProcess(Shell("echo here> marker.txt"), RUNPROC_WAIT | RUNPROC_HIDDEN, Path("work")),
            0u);
  EXPECT_TRUE(core::FileExists(Path("work\\marker.txt")));
}

TEST_F(LaunchingTest, ShellOpenFailsForAnEmptyOrMissingFile) {
  SetLastError(5);
  EXPECT_FALSE(ShellOpen(""));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_FALSE(ShellOpen(Path("missing.txt")));
  EXPECT_FALSE(ShellOpen(Path("missing.txt"), "", "", "open", SW_HIDE));
}

TEST_F(LaunchingTest, RunBatchDetachedRunsTheBatchWithoutWaiting) {
  const String marker = Path("done.txt");
  String batch = "echo done> \"";
  batch.Append(marker);
  batch.Append("\"\r\n");
  Make("run.bat", batch.Text());
  ASSERT_TRUE(RunBatchDetached(Path("run.bat")));
  EXPECT_TRUE(WaitForFile(marker));
}

}  // namespace
}  // namespace engine
