// Faults an installation meets on its way, each ended by what is left: a read-only destination
// (with and without clearing the protecting attributes) and a continuation volume that is
// missing until the user supplies it at the question. Each scenario installs, then uninstalls,
// and checks from outside the engine that the product left nothing behind.
#include <gtest/gtest.h>

#include <string>

#include "engine_process.h"

namespace install {
namespace {

constexpr int kTimeoutMs = 60000;
// The self-deleting batch waits a few seconds before it removes the folders.
constexpr int kBatchTimeoutMs = 30000;

bool IsReadOnly(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Runs "QuietUninstallString" (automatic mode) to its end, then waits for the self-deleting
// batch to take the installation folder.
void UninstallQuietly(const std::string& uninstall_name, const std::string& folder) {
  const std::string command = UninstallValue(uninstall_name, "QuietUninstallString");
  ASSERT_GT(command.size(), 2u) << "no QuietUninstallString for " << uninstall_name;
  ASSERT_EQ(command[0], '"');
  const size_t end = command.find('"', 1);
  ASSERT_NE(end, std::string::npos) << command;
  DWORD code = 99;
  ASSERT_TRUE(RunToExit(command.substr(1, end - 1), command.substr(end + 2), kTimeoutMs, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(ProductKeyExists(uninstall_name));
  EXPECT_TRUE(WaitUntilGone(folder, kBatchTimeoutMs))
      << folder << " still holds: " << ::testing::PrintToString(ListFolder(folder));
}

// Whether this system refuses to write a read-only file. Wine keeps the read-only attribute as
// the Unix mode bits, which do not stop a process running as root (the usual case in a
// container): there a read-only file is written like any other.
bool ReadOnlyFilesAreProtected(const std::string& scratch) {
  const std::string probe = scratch + "\\read-only probe.txt";
  if (!WriteFileBytes(probe, "probe") ||
      !SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_READONLY)) {
    return true;
  }
  const HANDLE handle = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool protected_file = handle == INVALID_HANDLE_VALUE;
  if (!protected_file) CloseHandle(handle);
  SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(probe.c_str());
  return protected_file;
}

// Version 1 or 2 of a product of one read-only file in C:\VT\<name>.
std::string ReadOnlyProject(const std::string& name, const std::string& version,
                            const std::string& options) {
  return "[product]\nname = \"" + name + "\"\nversion = \"" + version +
         "\"\n[folders]\ninstall_dir = 'C:\\VT\\" + name + "'\n[options]\n" + options +
         "[[file]]\nsource = \"" + version + "/data.txt\"\nattributes = [\"read-only\"]\n";
}

TEST(FaultsE2E, AReadOnlyFileIsReplacedWhenItsAttributesMayBeCleared) {
  const std::string dir = "C:\\VT\\Read Only Cleared";
  const std::string file = dir + "\\data.txt";
  ProjectFolder folder("faults-read-only-cleared");
  folder.Add("1/data.txt", "version one");
  folder.Add("2/data.txt", "version two");
  const std::string first =
      folder.Build(ReadOnlyProject("Read Only Cleared", "1", "clear_attributes = true\n"), "ro1");
  const std::string second =
      folder.Build(ReadOnlyProject("Read Only Cleared", "2", "clear_attributes = true\n"), "ro2");
  DWORD code = 99;
  ASSERT_TRUE(RunToExit(first, "/a", kTimeoutMs, &code));
  ASSERT_EQ(ReadFileText(file), "version one");
  ASSERT_TRUE(IsReadOnly(file));

  ASSERT_TRUE(RunToExit(second, "/a", kTimeoutMs, &code));
  EXPECT_EQ(code, 1u);
  const std::string log = ReadFileText(dir + "\\Uninstall\\Install.LOG");
  const EvidenceOnFailure evidence({{"Install.LOG", log}});
  EXPECT_EQ(ReadFileText(file), "version two");
  EXPECT_TRUE(IsReadOnly(file)) << "the record's attributes are set again after the write";
  EXPECT_EQ(log.find("FAILURE SUMMARY"), std::string::npos);
  EXPECT_EQ(log.find("registered for replacement"), std::string::npos);

  UninstallQuietly("Read Only Cleared", dir);
}

TEST(FaultsE2E, AReadOnlyFileThatMayNotBeClearedIsReplacedAtTheRestart) {
  const std::string dir = "C:\\VT\\Read Only Kept";
  const std::string file = dir + "\\data.txt";
  ProjectFolder folder("faults-read-only-kept");
  if (!ReadOnlyFilesAreProtected(folder.path())) {
    GTEST_SKIP() << "this Wine runs as root, so a read-only file does not refuse a write: the "
                    "case of a write refused by the attribute cannot arise here";
  }
  folder.Add("1/data.txt", "version one");
  folder.Add("2/data.txt", "version two");
  const std::string first =
      folder.Build(ReadOnlyProject("Read Only Kept", "1", "clear_attributes = false\n"), "rk1");
  const std::string second =
      folder.Build(ReadOnlyProject("Read Only Kept", "2", "clear_attributes = false\n"), "rk2");
  DWORD code = 99;
  ASSERT_TRUE(RunToExit(first, "/a", kTimeoutMs, &code));
  ASSERT_EQ(ReadFileText(file), "version one");
  ASSERT_TRUE(IsReadOnly(file));

  {
    // The write is refused three times; the file existed, so it is replaced at the restart, which
    // the settings ask for even in automatic mode. No keeps the test's session alive.
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(second, "/a"));
    ui_driver::Window box;
    std::string text;
    ASSERT_TRUE(WaitForMessageBox(run.id(), "Read Only Kept Setup", kTimeoutMs, &text, &box));
    ASSERT_TRUE(AnswerMessageBox(box, IDNO));
    ASSERT_TRUE(run.WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(code, 1u);
  }
  const std::string log = ReadFileText(dir + "\\Uninstall\\Install.LOG");
  const EvidenceOnFailure evidence({{"Install.LOG", log}});
  // Registering the move over a destination deletes the destination first when it can (the
  // move's rule for a destination that is neither required nor refused): the read-only file
  // goes now, and the restart puts the new one in its place.
  EXPECT_FALSE(PathExists(file));
  EXPECT_NE(log.find("\r\nCould not write the file " + file + "\r\nAccess denied.\r\n\r\n\"" +
                     file + "\" was successfully registered for replacement.\r\n"),
            std::string::npos);
  EXPECT_EQ(log.find("FAILURE SUMMARY"), std::string::npos);

  std::string output;
  ASSERT_TRUE(CaptureOutput("wineboot.exe -r", kTimeoutMs, &output)) << output;
  EXPECT_EQ(ReadFileText(file), "version two");
  EXPECT_EQ(ListFolder(dir), (std::vector<std::string>{"Uninstall\\", "data.txt"}))
      << "the temporary file is gone";

  UninstallQuietly("Read Only Kept", dir);
}

// The archive continues in a volume that is not beside the installer when it starts: the engine
// asks for it (also in automatic mode), the user puts it in place and presses OK, and the
// installation goes on to its end.
TEST(FaultsE2E, AMissingVolumeSuppliedAtTheQuestionCompletesTheInstallation) {
  const std::string dir = "C:\\VT\\Faults Volumes";
  ProjectFolder folder("faults-volumes");
  folder.Add("payload/one.dat", std::string(6000, '1'));
  folder.Add("payload/two.dat", std::string(6000, '2'));
  const std::string installer = folder.Build(
      "[product]\nname = \"Faults Volumes\"\nversion = \"1.0\"\n"
      "[folders]\ninstall_dir = '" + dir + "'\n"
      "[output]\npacked = false\nvolume_size = 5000\nvolume_base_name = \"fv\"\n"
      "[[file]]\nsource = \"payload\"\n",
      "fv");
  const std::string volume = folder.path() + "\\fv2.ZOV";
  const std::string aside = folder.path() + "\\fv2.away";
  ASSERT_TRUE(PathExists(volume));
  ASSERT_TRUE(PathExists(folder.path() + "\\fv3.ZOV"));
  ASSERT_TRUE(MoveFileA(volume.c_str(), aside.c_str()));

  EngineRun run;
  ASSERT_TRUE(run.StartProgram(installer, "/a"));
  ui_driver::Window box;
  std::string text;
  ASSERT_TRUE(WaitForMessageBox(run.id(), "Next Disk", kTimeoutMs, &text, &box));
  EXPECT_EQ(text, "Please insert disk 2 of the installation into drive " +
                      folder.path().substr(0, 1) +
                      ":, or place its file next to the installation program, then click OK.");
  ASSERT_TRUE(MoveFileA(aside.c_str(), volume.c_str()));
  ASSERT_TRUE(AnswerMessageBox(box, IDOK));
  DWORD code = 99;
  ASSERT_TRUE(run.WaitForExit(kTimeoutMs, &code));
  EXPECT_EQ(code, 1u);
  const std::string log = ReadFileText(dir + "\\Uninstall\\Install.LOG");
  const EvidenceOnFailure evidence({{"Install.LOG", log}});
  EXPECT_EQ(ReadFileText(dir + "\\one.dat"), std::string(6000, '1'));
  EXPECT_EQ(ReadFileText(dir + "\\two.dat"), std::string(6000, '2'));
  EXPECT_EQ(log.find("FAILURE SUMMARY"), std::string::npos);

  UninstallQuietly("Faults Volumes", dir);
}

}  // namespace
}  // namespace install
