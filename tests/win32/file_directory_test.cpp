// Directories (creation chains, existence, removal with its refusals, whole trees), listings with
// their options, short paths and the command interpreter, and drives, on real files under Wine.
#include <gtest/gtest.h>

#include "core/file.h"
#include "core/path.h"
#include "file_test_support.h"

namespace core {
namespace {

using file_test::HeldFile;
using file_test::ScratchTest;

class FileDirectoryTest : public ScratchTest {};

TEST_F(FileDirectoryTest, CreateDirectoriesBuildsAChain) {
  // Clears the last error so that a code left by an earlier call cannot satisfy the check after
  // the failing one.
  SetLastError(0);
  EXPECT_FALSE(CreateDirectories(""));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());

  ASSERT_FALSE(DirectoryExists(Path("x")));
  EXPECT_TRUE(CreateDirectories(Path("x\\y\\z")));
  EXPECT_TRUE(DirectoryExists(Path("x")));
  EXPECT_TRUE(DirectoryExists(Path("x\\y\\z")));
  EXPECT_TRUE(CreateDirectories(Path("x\\y\\z")));  // already there
  // A final backslash is accepted and makes no extra level.
  EXPECT_TRUE(CreateDirectories(Path("p\\q\\")));
  EXPECT_TRUE(DirectoryExists(Path("p\\q")));

  Make("file", "f");
  // A plain file in the middle of the chain makes the creation fail, and the file is not replaced
  // by a directory.
  EXPECT_FALSE(CreateDirectories(Path("file\\sub")));
  EXPECT_FALSE(DirectoryExists(Path("file")));
}

TEST_F(FileDirectoryTest, DirectoryExistsKeepsTheCurrentDirectory) {
  // The existence checks must not move the process to another directory, whether they succeed or
  // fail, because relative paths elsewhere depend on it.
  const String before = CurrentDirectory();
  Make("plain.txt", "x");
  EXPECT_TRUE(DirectoryExists(dir_));
  EXPECT_FALSE(DirectoryExists(Path("plain.txt")));
  EXPECT_FALSE(DirectoryExists(Path("none")));
  EXPECT_FALSE(DirectoryExists(""));
  EXPECT_EQ(before, CurrentDirectory());

  ASSERT_TRUE(SetCurrentDirectory(dir_));
  EXPECT_TRUE(SamePath(CurrentDirectory(), dir_)) << CurrentDirectory().Text();
  // The relative name is found only if the change of directory took effect for the whole process.
  EXPECT_TRUE(FileExists("plain.txt"));
  // Goes back before the fixture cleans up: Windows does not remove a directory that is the
  // current directory of a process.
  ASSERT_TRUE(SetCurrentDirectory(before));
  EXPECT_FALSE(SetCurrentDirectory(Path("none")));
}

TEST_F(FileDirectoryTest, RemoveDirectoryRefusesRootsAndShortPaths) {
  // An empty name, a bare drive, a drive root and a lone double backslash are turned down with
  // ERROR_INVALID_PARAMETER. The error is cleared in each round so that one case cannot pass on
  // the code of the one before.
  for (const char* refused : {"", "C:", "C:\\", "\\\\"}) {
    SetLastError(0);
    EXPECT_FALSE(RemoveDirectory(String(refused))) << refused;
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError()) << refused;
  }
  Make("full\\f.txt", "x");
  // Only an empty directory can be removed this way; DeleteTree is the call for one with content.
  EXPECT_FALSE(RemoveDirectory(Path("full")));
  ASSERT_TRUE(CreateDirectories(Path("empty")));
  EXPECT_TRUE(RemoveDirectory(Path("empty\\")));  // one final backslash is removed
  EXPECT_FALSE(DirectoryExists(Path("empty")));
}

TEST_F(FileDirectoryTest, DeleteTreeRemovesEverything) {
  Make("tree\\a.txt", "a");
  Make("tree\\sub\\b.txt", "b");
  Make("tree\\sub\\deeper\\c.txt", "c");
  Make("tree\\odd;name.txt", "o");  // a name that listings skip is still deleted
  ASSERT_TRUE(CreateDirectories(Path("tree\\empty")));
  // Windows refuses to delete a read-only file as it stands. With options 0 DeleteTree has to get
  // past that, while FDEL_KEEP_READ_ONLY in the next test keeps such files.
  ASSERT_TRUE(SetReadOnly(Path("tree\\sub\\b.txt"), true));
  EXPECT_TRUE(DeleteTree(Path("tree\\"), 0));
  EXPECT_FALSE(DirectoryExists(Path("tree")));
  EXPECT_FALSE(DeleteTree(Path("tree"), 0));  // nothing to remove: the directory's removal fails
}

// Two files cannot go, one kept by the option and one held open. The test shows that their
// siblings and the subdirectory are still deleted and that the result reports the failure.
TEST_F(FileDirectoryTest, DeleteTreeGoesOnAfterAFailure) {
  Make("tree\\a.txt", "a");
  Make("tree\\sub\\z.txt", "z");
  Make("tree\\ro.txt", "r");
  ASSERT_TRUE(SetReadOnly(Path("tree\\ro.txt"), true));
  HeldFile holder;
  // No Make comes before this: the holder creates locked.txt itself and keeps it open until
  // Release.
  ASSERT_TRUE(holder.Start(Path("tree\\locked.txt")));

  EXPECT_FALSE(DeleteTree(Path("tree"), FDEL_KEEP_READ_ONLY));
  // Read at once, before another system call can overwrite it. Either code may come up, as the
  // tree holds both a file in use and a read-only one.
  const DWORD error = GetLastError();
  EXPECT_TRUE(error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) << error;
  EXPECT_FALSE(FileExists(Path("tree\\a.txt")));
  EXPECT_FALSE(DirectoryExists(Path("tree\\sub")));
  EXPECT_TRUE(FileExists(Path("tree\\ro.txt")));  // the options reach every file
  EXPECT_TRUE(FileExists(Path("tree\\locked.txt")));
  holder.Release();
  // With the file released and no option set, the same tree now goes completely, ro.txt included.
  EXPECT_TRUE(DeleteTree(Path("tree"), 0));
}

TEST(FileDeleteTree, RefusesRootsShortPathsAndTheWindowsDirectory) {
  char windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  // The Windows directory is tried both as the system spells it and in lower case with a final
  // backslash, so a plain comparison of the strings would not be enough to protect it.
  String lower_with_slash(windows);
  lower_with_slash.ToLower();
  lower_with_slash.AppendChar('\\');
  for (const String& refused :
       {String("C:\\"), String("C:"), String("\\\\"), String(""), String(windows),
        lower_with_slash}) {
    SetLastError(0);
    EXPECT_FALSE(DeleteTree(refused, 0)) << refused.Text();
    // Only some error code is required here, not a particular one as for RemoveDirectory.
    EXPECT_NE(0u, GetLastError()) << refused.Text();
  }
  // Confirms that the refusal came before anything inside the Windows directory was deleted.
  EXPECT_TRUE(DirectoryExists(JoinPath(windows, "system32")));
}

class FileHostTreeTest : public file_test::HostDirTest {};

TEST_F(FileHostTreeTest, DeleteTreeDoesNotFollowALinkedDirectory) {
  // The directories and the link are made by a shell on the host, as the test needs a real
  // symbolic link. Its target ../target is relative to the link's own folder, so tree/link leads
  // to the target directory beside tree.
  ASSERT_TRUE(file_test::RunOnHost(
      String::Formatted("mkdir -p '%s' '%s' && echo keep > '%s' && echo go > '%s' && "
                        "ln -s ../target '%s'",
                        HostPath("target/inner").Text(), HostPath("tree/sub").Text(),
                        HostPath("target/inner/f.txt").Text(), HostPath("tree/sub/x.txt").Text(),
                        HostPath("tree/link").Text()),
      HostPath("made")));
  // Shows that the link can be walked through as a directory. Without this the test could pass
  // just because DeleteTree saw nothing to enter.
  ASSERT_TRUE(FileExists(Path("tree\\link\\inner\\f.txt")));

  // The result is left unchecked, as is what becomes of the link itself; what counts is that the
  // tree's own file goes and the target's file stays.
  DeleteTree(Path("tree"), 0);
  EXPECT_FALSE(FileExists(Path("tree\\sub\\x.txt")));
  EXPECT_TRUE(FileExists(Path("target\\inner\\f.txt"))) << "the link's target is not the tree's";
}

class FileListTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    // The sizes 3, 5, 7 and 11 give a different sum for each selection of files, so the total
    // returned by ListFiles tells which files were counted.
    Make("d\\a.txt", "abc");
    Make("d\\b.log", "12345");
    Make("d\\sub\\c.txt", "1234567");
    Make("d\\sub\\deep\\e.txt", "12345678901");
    // The years put the text files in the order c, e, a, unlike their order by name, so a sort by
    // time cannot be confused with one by name.
    SetTime("d\\a.txt", 2003);
    SetTime("d\\sub\\c.txt", 2001);
    SetTime("d\\sub\\deep\\e.txt", 2002);
  }
  void SetTime(const char* name, int year) {
    const FileTimestamp time{year, 6, 1, 12, 0, 0};
    ASSERT_TRUE(SetFileWriteTime(Path(name), time));
  }
  // The names of a listing, joined by '|'.
  static String Names(const Vector<FileInfo>& list) {
    // Joins in list order without sorting, so that comparing the result checks the order as well
    // as the names.
    String names;
    for (int i = 0; i < list.Count(); ++i) {
      if (i > 0) names.AppendChar('|');
      names.Append(list[i].name);
    }
    return names;
  }
  // The path of a name relative to the scratch directory, as a listing gives it.
  String Full(const char* name) const { return Path(name); }
};

TEST_F(FileListTest, PatternsAndRecursion) {
  Vector<FileInfo> list;
  // ListFiles returns the total size in bytes and not the number of entries: 3 is the length of
  // a.txt.
  EXPECT_EQ(3, ListFiles(Path("d\\*.txt"), &list, 0));
  EXPECT_EQ(Full("d\\a.txt"), Names(list));
  EXPECT_EQ(3, list[0].size);
  EXPECT_FALSE(list[0].IsDirectory());
  EXPECT_EQ(2003, list[0].last_write_time.year);

  const String all_txt = Full("d\\a.txt") + "|" + Full("d\\sub\\c.txt") + "|" +
                         Full("d\\sub\\deep\\e.txt");
  // The "/s" at the end of the pattern has the same effect as FLIST_RECURSIVE below. Both give 3 +
  // 7 + 11 = 21 bytes and the same names.
  EXPECT_EQ(21, ListFiles(Path("d\\*.txt /s"), &list, FLIST_SORT_BY_NAME));
  EXPECT_EQ(all_txt, Names(list));
  EXPECT_EQ(21, ListFiles(Path("d\\*.txt"), &list, FLIST_RECURSIVE | FLIST_SORT_BY_NAME));
  EXPECT_EQ(all_txt, Names(list));

  // Adds the directory itself without descending into it. The sum is 3 + 5 = 8, so sub contributes
  // nothing, and the entries . and .. do not appear.
  EXPECT_EQ(8, ListFiles(Path("d\\*"), &list, FLIST_DIRECTORIES | FLIST_SORT_BY_NAME));
  EXPECT_EQ(Full("d\\a.txt") + "|" + Full("d\\b.log") + "|" + Full("d\\sub"), Names(list));
  EXPECT_TRUE(list[2].IsDirectory());

  // A search without matches empties the list, which still held three entries from the call
  // before.
  EXPECT_EQ(0, ListFiles(Path("d\\*.none"), &list, 0));
  EXPECT_EQ(0, list.Count());
}

TEST_F(FileListTest, SortingStrippingAndAppending) {
  Vector<FileInfo> list;
  ListFiles(Path("d\\*.txt /s"), &list,
            FLIST_SORT_BY_NAME | FLIST_REVERSE | FLIST_STRIP_DIRECTORY | FLIST_STRIP_EXTENSION);
  EXPECT_EQ(String("e|c|a"), Names(list));

  ListFiles(Path("d\\*.txt /s"), &list, FLIST_SORT_BY_TIME | FLIST_STRIP_DIRECTORY);
  EXPECT_EQ(String("c.txt|e.txt|a.txt"), Names(list));
  ListFiles(Path("d\\*.txt /s"), &list,
            FLIST_SORT_BY_TIME | FLIST_REVERSE | FLIST_STRIP_DIRECTORY);
  EXPECT_EQ(String("a.txt|e.txt|c.txt"), Names(list));

  // Appending keeps what is there and strips only the new entries.
  ListFiles(Path("d\\*.log"), &list, FLIST_APPEND | FLIST_STRIP_EXTENSION | FLIST_STRIP_DIRECTORY);
  EXPECT_EQ(String("a.txt|e.txt|c.txt|b"), Names(list));
  // Without FLIST_APPEND the four earlier entries are replaced.
  ListFiles(Path("d\\*.log"), &list, 0);
  EXPECT_EQ(Full("d\\b.log"), Names(list));
}

TEST_F(FileListTest, NamesWithForbiddenBytesAreSkipped) {
  Make("d\\semi;colon.txt", "xx");
  Vector<FileInfo> list;
  // The skipped file is left out of the sum too: its 2 bytes would make it 5.
  EXPECT_EQ(3, ListFiles(Path("d\\*.txt"), &list, 0));
  EXPECT_EQ(Full("d\\a.txt"), Names(list));
}

TEST_F(FileListTest, FileInfoOfOneName) {
  FileInfo info;
  EXPECT_FALSE(GetFileInfo(Path("d\\none.txt"), &info, true));
  ASSERT_TRUE(GetFileInfo(Path("d\\sub"), &info, true));
  EXPECT_TRUE(info.IsDirectory());
  // The name comes without its directory here, unlike the names from ListFiles, which hold the
  // full path unless FLIST_STRIP_DIRECTORY is given.
  EXPECT_EQ(String("sub"), info.name);
  ASSERT_TRUE(GetFileInfo(Path("d\\b.log"), &info, true));
  EXPECT_EQ(String("b.log"), info.name);
  EXPECT_EQ(5, info.size);
  EXPECT_TRUE(info.last_write_time.HasDate());

  FileSearch search;
  ASSERT_TRUE(search.FindFirst(Path("d\\*.txt"), &info, false));
  EXPECT_EQ(String("a.txt"), info.name);
  // Only a.txt matches in this directory, so the second step ends the search. After FindClose a
  // further call must still return false.
  EXPECT_FALSE(search.FindNext(&info));
  search.FindClose();
  EXPECT_FALSE(search.FindNext(&info));
}

TEST_F(FileDirectoryTest, ShortPathAndCommandInterpreter) {
  Make("a rather long file name.text", "x");
  const String short_path = ShortPath(Path("a rather long file name.text"));
  // The short form may differ between systems, so the test asks only that it is not empty and
  // still leads to an existing file.
  EXPECT_FALSE(short_path.IsEmpty());
  EXPECT_TRUE(FileExists(short_path)) << short_path.Text();
  // A file that does not exist has no short name, and the path comes back unchanged.
  EXPECT_EQ(Path("missing long name.text"), ShortPath(Path("missing long name.text")));

  const String interpreter = CommandInterpreter();
  EXPECT_TRUE(interpreter.EndsWith("cmd.exe", true)) << interpreter.Text();
}

TEST(FileDisk, DriveOfPaths) {
  // The letter keeps its case, and it counts only when a colon follows. Network paths, a digit
  // before the colon and a single letter all give 0.
  EXPECT_EQ('c', DriveOf("c:\\x"));
  EXPECT_EQ('D', DriveOf("D:file"));
  EXPECT_EQ(0, DriveOf("\\\\srv\\share"));
  EXPECT_EQ(0, DriveOf("1:\\x"));
  EXPECT_EQ(0, DriveOf("C"));
}

TEST(FileDisk, TheSystemDriveAndAMissingOne) {
  EXPECT_TRUE(DriveExists('C'));
  EXPECT_EQ(3, DriveKind('C'));
  EXPECT_FALSE(IsNetworkDrive('C'));
  EXPECT_FALSE(IsRemovableDrive('C'));
  // Starting at -1 makes the range checks fail if DiskFree reports success without filling in the
  // values.
  int64_t free_bytes = -1, total_bytes = -1;
  ASSERT_TRUE(DiskFree('C', &free_bytes, &total_bytes));
  EXPECT_GT(total_bytes, 0);
  EXPECT_GE(free_bytes, 0);
  EXPECT_LE(free_bytes, total_bytes);
  EXPECT_GT(ClusterSize('C'), 0);
  VolumeInformation volume;
  ASSERT_TRUE(VolumeInfo('C', &volume));
  EXPECT_FALSE(volume.file_system_name.IsEmpty());
  EXPECT_GT(volume.max_component_length, 0u);
  EXPECT_FALSE(VolumeIsReadOnly('C'));

  const char missing = file_test::MissingDrive();
  // A result of 0 means that no unused letter was found; the checks below would then have nothing
  // to work on.
  ASSERT_NE(0, missing);
  EXPECT_FALSE(DriveExists(missing));
  EXPECT_EQ(0, DriveKind(missing));
  EXPECT_FALSE(DiskFree(missing, &free_bytes, &total_bytes));
  // Each query has its own answer for a missing drive: -1 for the cluster size, 0 for the kind and
  // false for the free space. VolumeIsReadOnly answers true, so a caller sees a missing drive as
  // one it cannot write to.
  EXPECT_EQ(-1, ClusterSize(missing));
  EXPECT_FALSE(VolumeInfo(missing, &volume));
  EXPECT_TRUE(VolumeIsReadOnly(missing));
}

}  // namespace
}  // namespace core
