// The Win32 suite runs in a folder of its own in the temporary directory, never in the folder it
// was started from (the build tree): whatever a test writes under a bare name outside a scratch
// test (tests/win32/file_test_support.h) lands there, and the folder is removed after the last
// test. The name is fixed, so that the child process of a death test, which starts in its
// parent's current directory and ends without the environment's TearDown, makes no folder of its
// own (each suite run has a prefix, and so a temporary directory, to itself).
#include <gtest/gtest.h>

#include "core/file.h"
#include "core/path.h"
#include "file_test_support.h"

namespace {

class WorkingFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    started_in_ = core::CurrentDirectory();
    folder_ = core::JoinPath(core::TempDirectory(), "vt-win32-tests");
    ASSERT_TRUE(core::CreateDirectories(folder_)) << folder_.Text();
    ASSERT_TRUE(core::SetCurrentDirectory(folder_)) << folder_.Text();
  }
  void TearDown() override {
    core::SetCurrentDirectory(started_in_);
    if (core::DirectoryExists(folder_)) core::DeleteTree(folder_, 0);
  }

 private:
  core::String started_in_;
  core::String folder_;
};

// gtest owns the environment from here on.
::testing::Environment* const kWorkingFolder =
    ::testing::AddGlobalTestEnvironment(new WorkingFolder);

// A file made under a bare name, as a report or record does when its folder came out empty.
bool SaveBare(const char* name) { return core::SaveFile(name, "x", 1) == core::FILE_OK; }

TEST(WorkingFolderTest, OutsideAScratchTestTheSuiteRunsInItsOwnTemporaryFolder) {
  const core::String current = core::CurrentDirectory();
  EXPECT_TRUE(core::SamePath(current,
                             core::JoinPath(core::TempDirectory(), "vt-win32-tests")))
      << current.Text();
  ASSERT_TRUE(SaveBare("vt-bare.txt"));
  EXPECT_TRUE(core::FileExists(core::JoinPath(current, "vt-bare.txt")));
  EXPECT_TRUE(core::DeleteFile("vt-bare.txt", 0));
}

class ScratchFolderTest : public core::file_test::ScratchTest {};

TEST_F(ScratchFolderTest, AScratchTestRunsInItsScratchFolder) {
  EXPECT_TRUE(core::SamePath(core::CurrentDirectory(), dir_)) << core::CurrentDirectory().Text();
  for (const char* name : {"Install.LOG", "Uninstall.DAT"}) {
    ASSERT_TRUE(SaveBare(name)) << name;
    EXPECT_TRUE(core::FileExists(Path(name))) << name;
  }
}

}  // namespace
