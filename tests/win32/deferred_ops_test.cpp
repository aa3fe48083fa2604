// The deferred file operations against the real system under Wine: the pending-operations list
// that MoveFileExA writes, cleaned of the files just installed; and the self-deleting batch, run
// by the hidden command interpreter, removing a finished program and its emptied folders.
#include "uninstall/deferred_ops.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/registry.h"
#include "core/registry_path.h"
#include "engine/command_line.h"
#include "engine/install_log.h"
#include "engine/process_state_win32.h"
#include "file_test_support.h"
#include "payload/settings.h"
#include "uninstall/self_delete_batch.h"

namespace uninstall {
namespace {

using core::String;
using core::file_test::ScratchTest;

// Copies by stored length instead of stopping at the first NUL, so that a comparison sees the
// whole content.
std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

// MoveFileExA records its delayed operations here as a list of string pairs: the source, then the
// destination. An empty destination marks a deletion.
constexpr char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr char kPendingValue[] = "PendingFileRenameOperations";

String Lower(String s) {
  s.ToLower();
  return s;
}

// Polls every 100 ms and looks once more after the last sleep, so a file that goes during the
// final interval still counts. A limit of 30000 means up to 300 sleeps.
bool WaitUntilGone(const String& path, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 100) {
    if (GetFileAttributesA(path.Text()) == INVALID_FILE_ATTRIBUTES) return true;
    Sleep(100);
  }
  return GetFileAttributesA(path.Text()) == INVALID_FILE_ATTRIBUTES;
}

// Keeps the system's pending list as it was before the test and puts it back afterwards.
class PendingOperationsWin32Test : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    core::RegistryKey key;
    ASSERT_NE(
        key.Open(HKEY_LOCAL_MACHINE, kSessionManager, core::REGKEY_OPEN_ONLY, core::kRegistryRead),
        0);
    // had_value_ keeps "no such value" apart from a saved list, because TearDown has to delete the
    // value in the one case and rewrite it in the other.
    had_value_ = key.ReadMultiString(kPendingValue, &saved_, 0);
  }
  // googletest calls this even after a failed assertion in the test body, so operations queued by
  // a broken test do not stay behind for the next restart.
  void TearDown() override {
    core::RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kSessionManager, core::REGKEY_OPEN_ONLY,
                 core::kRegistryReadWrite) != 0) {
      if (had_value_) {
        key.WriteMultiString(kPendingValue, saved_, 0);
      } else {
        // The value did not exist before the test, so it is removed altogether; writing back an
        // empty list would leave a value that was not there.
        key.DeleteValue(kPendingValue);
      }
    }
    ScratchTest::TearDown();
  }
  // Gives the flat list of strings in lower case, sources and destinations alike. A value that
  // cannot be read gives an empty vector.
  std::vector<std::string> Pending() {
    core::RegistryKey key;
    core::Vector<String> items;
    if (key.Open(HKEY_LOCAL_MACHINE, kSessionManager, core::REGKEY_OPEN_ONLY,
                 core::kRegistryRead) != 0) {
      key.ReadMultiString(kPendingValue, &items, 0);
    }
    std::vector<std::string> out;
    for (int i = 0; i < items.Count(); ++i) out.push_back(Lower(items[i]).Text());
    return out;
  }
  static bool Contains(const std::vector<std::string>& items, const String& path) {
    const std::string needle = Lower(path).Text();
    for (const std::string& item : items) {
      if (item.size() >= needle.size() &&
          item.compare(item.size() - needle.size(), needle.size(), needle) == 0) {
        return true;
      }
    }
    return false;
  }

  bool had_value_ = false;
  core::Vector<String> saved_;
};

TEST_F(PendingOperationsWin32Test, DropsDeletionsAndMovesOfInstalledFilesOnly) {
  Make("installed.dll", "new");
  Make("other.dll", "keep");
  Make("replacement.tmp", "staged");
  Make("second.tmp", "staged");
  // A null destination asks for deletion at the next restart. The four calls queue two deletions
  // and two moves, and one of each concerns a file in the installed set below.
  ASSERT_TRUE(MoveFileExA(Path("installed.dll").Text(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileExA(Path("other.dll").Text(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileExA(Path("replacement.tmp").Text(), Path("target.dll").Text(),
                          MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
  ASSERT_TRUE(MoveFileExA(Path("second.tmp").Text(), Path("elsewhere.dll").Text(),
                          MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
  std::vector<std::string> before = Pending();
  // Shows that the entries really reached the registry; otherwise the checks for their absence
  // further down would pass without proving anything.
  ASSERT_TRUE(Contains(before, Path("installed.dll")));
  ASSERT_TRUE(Contains(before, Path("target.dll")));

  // The set is keyed by lower-case paths. For the move it names the destination, target.dll, and
  // not the staged source, since the destination is the file that was installed.
  PathSet installed;
  installed.Set(Lower(Path("installed.dll")), true);
  installed.Set(Lower(Path("target.dll")), true);
  // The step log has to be open before the cancellation, whose messages are read back from it. The
  // flush brings them into the file before LoadFile opens it by name.
  ASSERT_TRUE(engine::OpenStepLog());
  engine::CancelPendingOperations(installed, true);
  engine::Process().temporary_log.Flush();
  String log;
  core::LoadFile(engine::Process().temporary_log.Name(), &log);
  engine::CloseStepLog();

  const std::vector<std::string> after = Pending();
  EXPECT_FALSE(Contains(after, Path("installed.dll")));
  EXPECT_FALSE(Contains(after, Path("target.dll")));
  EXPECT_FALSE(Contains(after, Path("replacement.tmp")));
  EXPECT_TRUE(Contains(after, Path("other.dll")));
  EXPECT_TRUE(Contains(after, Path("second.tmp")));
  EXPECT_TRUE(Contains(after, Path("elsewhere.dll")));
  // Each operation takes two strings, even a deletion, whose second one is empty. Dropping one
  // deletion and one move therefore shortens the list by 2 + 2 = 4; if Pending lost the empty
  // strings, the difference would be 3.
  EXPECT_EQ(after.size() + 4, before.size());
  // The source of the dropped move is gone (to the Recycle Bin); the files stay untouched.
  EXPECT_EQ(GetFileAttributesA(Path("replacement.tmp").Text()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesA(Path("installed.dll").Text()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesA(Path("second.tmp").Text()), INVALID_FILE_ATTRIBUTES);

  const std::string text = Bytes(log);
  // rfind with position 0 can match only at the start, so this checks that the log text begins
  // with a line break.
  EXPECT_EQ(text.rfind("\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("File \"" + Bytes(Lower(Path("installed.dll"))) +
                      "\" was removed from the list of pending deletions.\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("File \"" + Bytes(Lower(Path("target.dll"))) +
                      "\" was removed from the list of pending moves.\r\n"),
            std::string::npos)
      << text;
  // These lines stand for the operations that were kept, here other.dll and second.tmp. Only the
  // prefix is checked, with no path.
  EXPECT_NE(text.find("Ignoring delayed deletion: "), std::string::npos) << text;
  EXPECT_NE(text.find("Ignoring delayed move: "), std::string::npos) << text;
}

TEST_F(PendingOperationsWin32Test, NothingMatchingLeavesTheListAsItWas) {
  Make("kept.dll", "x");
  ASSERT_TRUE(MoveFileExA(Path("kept.dll").Text(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  const std::vector<std::string> before = Pending();
  PathSet nothing;
  nothing.Set("c:\\not\\pending.dll", true);
  engine::CancelPendingOperations(nothing, false);
  // Compares the whole list, so a changed order or a lost empty string would fail as well as a
  // missing path.
  EXPECT_EQ(Pending(), before);
}

class SelfDeleteBatchWin32Test : public ScratchTest {};

// The batch text, run for real: the loop waits until the program's file can be deleted, then the
// emptied folders and the batch itself go. The folder name holds characters that the command
// interpreter would otherwise take as commands or variables.
TEST_F(SelfDeleteBatchWin32Test, BatchRemovesTheFinishedProgramAndTheEmptiedFolders) {
  // Each part of the name is a trap for the interpreter: % and %PATH% for variable expansion, &
  // for a second command, ^ for escaping, !x! for delayed expansion and the parentheses for
  // blocks.
  const String install_dir = Path("Tool 100% & ^ !x! %PATH% (x86)");
  const String data_dir = install_dir + "\\Data";
  const String uninstall_dir = data_dir + "\\Uninstall";
  ASSERT_TRUE(core::CreateDirectories(uninstall_dir));
  const String program = uninstall_dir + "\\uninstall.exe";
  // The two bytes only make a file to delete; this program is never run. SaveFile returns 0 on
  // success.
  ASSERT_EQ(core::SaveFile(program, "MZ", 2), 0);
  // The interpreter is started on a batch whose own path needs the quotes as well.
  ASSERT_TRUE(core::CreateDirectories(Path("batch & 50% ^x")));
  const String batch = Path("batch & 50% ^x\\delunins.bat");
  // The third argument is the uninstall folder relative to the installation folder. With
  // Data\Uninstall there are three folders to remove, from the inside out: Uninstall, Data and the
  // installation folder itself.
  const String text = SelfDeleteBatchText(program, install_dir, "Data\\Uninstall", batch);
  ASSERT_EQ(core::SaveFile(batch, text.Text(), text.Length()), 0);

  // The program is still running: its file is held, and the batch waits for it.
  core::file_test::HeldFile held;
  // The hold must be in place before the batch starts, or the batch could delete the file at once
  // and the waiting loop would go untested.
  ASSERT_TRUE(held.Start(program));
  ASSERT_TRUE(StartBatchHidden(batch));
  // Gives the interpreter time to start and try the deletion. The program must still be there
  // afterwards because its file is held.
  Sleep(500);
  EXPECT_NE(GetFileAttributesA(program.Text()), INVALID_FILE_ATTRIBUTES);
  held.Release();

  // The batch deletes itself last, so once it has gone the program and the folders can be checked
  // without further waiting.
  EXPECT_TRUE(WaitUntilGone(batch, 30000));
  EXPECT_EQ(GetFileAttributesA(program.Text()), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(core::DirectoryExists(uninstall_dir));
  EXPECT_FALSE(core::DirectoryExists(data_dir));
  EXPECT_FALSE(core::DirectoryExists(install_dir));
  // The removal stops at the installation folder: its parent, the scratch directory, has to
  // survive.
  EXPECT_TRUE(core::DirectoryExists(dir_));
}

TEST_F(SelfDeleteBatchWin32Test, FoldersThatStillHoldFilesStay) {
  const String install_dir = Path("App");
  ASSERT_TRUE(core::CreateDirectories(install_dir + "\\Uninstall"));
  // This file keeps App from being empty. The batch may remove Uninstall, but it must leave App
  // and the file's content alone.
  Make("App\\user data.txt", "kept");
  const String program = install_dir + "\\Uninstall\\u.exe";
  ASSERT_EQ(core::SaveFile(program, "MZ", 2), 0);
  const String batch = Path("delunins.bat");
  const String text = SelfDeleteBatchText(program, install_dir, "Uninstall", batch);
  ASSERT_EQ(core::SaveFile(batch, text.Text(), text.Length()), 0);
  ASSERT_TRUE(StartBatchHidden(batch));
  EXPECT_TRUE(WaitUntilGone(batch, 30000));
  EXPECT_FALSE(core::DirectoryExists(install_dir + "\\Uninstall"));
  EXPECT_TRUE(core::DirectoryExists(install_dir));
  EXPECT_EQ(Bytes(Load("App\\user data.txt")), "kept");
}

// The name of the environment variable through which the test hands the installation folder to the
// copy of itself. Its presence alone turns the process into the uninstaller.
constexpr char kChildInstallDir[] = "VT_SELF_DELETE_INSTALL_DIR";

// Started with VT_SELF_DELETE_INSTALL_DIR set, a copy of this program placed in the
// uninstall-data folder plays the uninstaller: before any test runs it starts the batch for its
// own file and ends at once.
[[maybe_unused]] const bool kSelfDeleteChild = [] {
  char install_dir[MAX_PATH] = {};
  if (GetEnvironmentVariableA(kChildInstallDir, install_dir, MAX_PATH) != 0) {
    engine::Options().installation_directory = install_dir;
    payload::Settings().UninstallSubdir = "Data\\Uninstall";
    // ExitProcess does not return, so the child never reaches the tests and cannot start copies of
    // its own. The codes 10 and 11 differ from the 0 and 1 of a googletest run, so a child that
    // ran the tests by mistake is noticed.
    ExitProcess(StartSelfDeleteBatch() ? 10 : 11);
  }
  return false;
}();

TEST_F(SelfDeleteBatchWin32Test, UninstallerCopyIsRemovedAfterItEnded) {
  const String install_dir = Path("Product");
  const String uninstall_dir = install_dir + "\\Data\\Uninstall";
  ASSERT_TRUE(core::CreateDirectories(uninstall_dir));
  char self[MAX_PATH] = {};
  ASSERT_NE(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  const String copy = uninstall_dir + "\\uninstall.exe";
  ASSERT_TRUE(CopyFileA(self, copy.Text(), FALSE));

  String command = String::Formatted("\"%s\"", copy.Text());
  // The child receives the variable by inheritance, as CreateProcessA gets no environment block of
  // its own. It must be set before that call.
  SetEnvironmentVariableA(kChildInstallDir, install_dir.Text());
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  const BOOL started = CreateProcessA(nullptr, command.Data(), nullptr, nullptr, FALSE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
  // Cleared before the result is asserted, so that a failed start does not leave it set for
  // processes started later. A child already created has its own copy of the environment.
  SetEnvironmentVariableA(kChildInstallDir, nullptr);
  ASSERT_TRUE(started);
  CloseHandle(info.hThread);
  DWORD code = 0;
  // The child must have ended before the removal is checked, since Windows does not delete the
  // file of a running program.
  ASSERT_EQ(WaitForSingleObject(info.hProcess, 60000), WAIT_OBJECT_0);
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  ASSERT_EQ(code, 10u);

  // StartSelfDeleteBatch puts its batch into the temporary directory under this fixed name,
  // outside the folders it removes.
  const String batch = core::JoinPath(core::TempDirectory(), kSelfDeleteBatchName);
  EXPECT_TRUE(WaitUntilGone(copy, 30000));
  EXPECT_TRUE(WaitUntilGone(batch, 30000));
  // The batch has gone by now, so the folders need no wait of their own. Data\Uninstall held only
  // the copy, which leaves every level up to Product empty.
  EXPECT_FALSE(core::DirectoryExists(uninstall_dir));
  EXPECT_FALSE(core::DirectoryExists(install_dir));
}

}  // namespace
}  // namespace uninstall
