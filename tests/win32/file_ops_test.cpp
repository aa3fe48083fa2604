// Delete, move and copy with their option bits, the restart forms that land in the system's list
// of pending renames, wininit.ini entries, and temporary names, on real files under Wine.
#include <gtest/gtest.h>

#include "core/deferred.h"
#include "core/file.h"
#include "core/path.h"
#include "file_test_support.h"

namespace core {
namespace {

using file_test::HeldFile;
using file_test::ScratchTest;

// Exercises deleting, moving and copying, restart-time renames, wininit.ini entries and temporary
// names against a real file system, registry and Windows folder. Most tests create small files
// through the scratch fixture, call one operation with chosen option bits, then check the return
// value, often GetLastError, and what is on disk. Steps within a test build on each other, since a
// later move or copy often starts from the file an earlier one left. State that outlives the
// scratch files, namely the pending-rename registry value and wininit.ini, is saved before a test
// and restored after it.
class FileDeleteTest : public ScratchTest {};

TEST_F(FileDeleteTest, DeleteClearsReadOnlyUnlessKept) {
  SetLastError(0);
  EXPECT_FALSE(DeleteFile("", 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(DeleteFile(Path("none.txt"), 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

  Make("ro.txt", "x");
  ASSERT_TRUE(SetReadOnly(Path("ro.txt"), true));
  // With FDEL_KEEP_READ_ONLY the attribute blocks the deletion and the file must survive; the same
  // call with no options then succeeds on the same file.
  EXPECT_FALSE(DeleteFile(Path("ro.txt"), FDEL_KEEP_READ_ONLY));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_TRUE(FileExists(Path("ro.txt")));
  EXPECT_TRUE(DeleteFile(Path("ro.txt"), 0));
  EXPECT_FALSE(FileExists(Path("ro.txt")));
}

TEST_F(FileDeleteTest, RecycleBinDeletion) {
  Make("bin.txt", "x");
  EXPECT_TRUE(DeleteFile(Path("bin.txt"), FDEL_TO_RECYCLE_BIN));
  EXPECT_FALSE(FileExists(Path("bin.txt")));
  // The name is already gone after the first call, so a second recycle must report failure rather
  // than count a missing file as deleted.
  EXPECT_FALSE(DeleteFile(Path("bin.txt"), FDEL_TO_RECYCLE_BIN));
}

// The system's list of pending renames: pairs of texts (source, target; an empty target deletes).
class PendingRenames {
 public:
  // Takes the snapshot before the test body runs, so anything a test queues is absent from saved_
  // and is dropped again by the destructor.
  PendingRenames() { saved_ = Read(&had_value_); }
  // Puts the value back byte for byte, or removes it if there was none at construction. If the key
  // can't be opened for writing, the list stays as the test left it.
  ~PendingRenames() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    if (had_value_) {
      // The length counts the zero bytes between and after the texts, because saved_ holds the raw
      // multi-string and not one terminated text.
      RegSetValueExA(key, kValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(saved_.Data()),
                     static_cast<DWORD>(saved_.Length()));
    } else {
      RegDeleteValueA(key, kValue);
    }
    RegCloseKey(key);
  }
  // The index of the pair whose source ends with source (ASCII case-insensitively), or -1.
  int Find(const String& source, String* target) const {
    bool present = false;
    const String raw = Read(&present);
    Vector<String> items;
    for (int start = 0; start < raw.Length();) {
      // Building from a plain pointer stops at the next zero byte, and the + 1 below steps over
      // it. An empty target therefore still yields its own item, which keeps sources at even
      // indexes.
      const String item(raw.Text() + start);
      items.Append(item);
      start += item.Length() + 1;
    }
    // The list's closing zero can add a lone empty item. For a, b, c, "" plus that closing item,
    // the count is 5, so i takes 0 and 2 and stops at 4.
    for (int i = 0; i + 1 < items.Count(); i += 2) {
      if (items[i].EndsWith(source.Text(), true)) {
        *target = items[i + 1];
        return i / 2;
      }
    }
    return -1;
  }

 private:
  static constexpr const char* kKey = "System\\CurrentControlSet\\Control\\Session Manager";
  static constexpr const char* kValue = "PendingFileRenameOperations";

  // Returns the raw bytes of the value, zeros included. An absent key or value gives an empty
  // string with present false, which lets the destructor tell "no value" from "an empty value".
  static String Read(bool* present) {
    String data;
    *present = false;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
      return data;
    }
    DWORD type = 0, size = 0;
    // The first query passes no buffer and only learns the size; the second fills the buffer, and
    // the length is then set to the size it reported.
    if (RegQueryValueExA(key, kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      *present = true;
      data.SetLength(static_cast<int>(size));
      RegQueryValueExA(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(data.Data()), &size);
      data.SetLength(static_cast<int>(size));
    }
    RegCloseKey(key);
    return data;
  }

  String saved_;
  bool had_value_ = false;
};

// Holding the list as a member gives each test its own snapshot, restored when the fixture object
// is destroyed, even after a failed ASSERT.
class FileRestartTest : public ScratchTest {
 protected:
  PendingRenames pending_;
};

TEST_F(FileRestartTest, DeletionAtRestartIsPending) {
  Make("later.txt", "x");
  ASSERT_TRUE(SetReadOnly(Path("later.txt"), true));
  ASSERT_TRUE(DeleteFile(Path("later.txt"), FDEL_AT_RESTART));
  EXPECT_TRUE(FileExists(Path("later.txt")));  // not now
  // The read-only attribute is cleared at the time of the call, although the file itself stays
  // until the restart.
  EXPECT_FALSE(IsReadOnly(Path("later.txt")));
  // A non-empty start value proves that Find stored the empty target, which is the form that means
  // deletion.
  String target("unset");
  ASSERT_GE(pending_.Find(Path("later.txt"), &target), 0);
  EXPECT_TRUE(target.IsEmpty());
}

TEST_F(FileRestartTest, MoveAtRestartIsPendingWithLastError170) {
  Make("new.dll", "new");
  // Clears the error first, so that the ERROR_BUSY (170) checked below must come from the call.
  // The move returns true, and this code is what tells a caller it is only pending.
  SetLastError(0);
  ASSERT_TRUE(MoveFile(Path("new.dll"), Path("sub\\old.dll"),
                       FMOVE_AT_RESTART | FMOVE_CREATE_DIRECTORIES));
  EXPECT_EQ(static_cast<DWORD>(ERROR_BUSY), GetLastError());
  EXPECT_TRUE(FileExists(Path("new.dll")));
  // The target's directory is made at once, not at the restart.
  EXPECT_TRUE(DirectoryExists(Path("sub")));
  String target;
  ASSERT_GE(pending_.Find(Path("new.dll"), &target), 0);
  EXPECT_TRUE(target.EndsWith(Path("sub\\old.dll").Text(), true)) << target.Text();
  EXPECT_TRUE(target.StartsWith('!')) << "a move that replaces is marked: " << target.Text();
}

// wininit.ini of the Windows folder, saved and put back around a test.
class FileWininitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    path_ = JoinPath(windows, "wininit.ini");
    had_file_ = LoadFile(path_, &saved_) == FILE_OK;
  }
  void TearDown() override {
    if (had_file_) {
      SaveFile(path_, saved_.Text(), saved_.Length());
    } else {
      DeleteFile(path_, 0);
    }
  }
  String path_;
  String saved_;
  bool had_file_ = false;
};

TEST_F(FileWininitTest, NewestRenameComesFirst) {
  EXPECT_FALSE(AddWininitRename("", "C:\\x"));
  EXPECT_FALSE(AddWininitRename("NUL", ""));

  // The last line has no line break, so the expected text shows one being added before the new
  // section header.
  ASSERT_EQ(FILE_OK, SaveFile(path_, "[boot]\r\nx=1", kToZero));
  ASSERT_TRUE(AddWininitRename("NUL", "C:\\OLD.DLL"));
  String text;
  ASSERT_EQ(FILE_OK, LoadFile(path_, &text));
  EXPECT_EQ(String("[boot]\r\nx=1\r\n[rename]\r\nNUL=C:\\OLD.DLL"), text);

  // Arguments are target, then source, written as target=source. The new entry goes directly under
  // the header, ahead of the older NUL line.
  ASSERT_TRUE(AddWininitRename("C:\\A.DLL", "C:\\KWT1.TMP"));
  ASSERT_EQ(FILE_OK, LoadFile(path_, &text));
  EXPECT_EQ(String("[boot]\r\nx=1\r\n[rename]\r\nC:\\A.DLL=C:\\KWT1.TMP\r\nNUL=C:\\OLD.DLL"),
            text);

  // The section is found whatever its case.
  ASSERT_EQ(FILE_OK, SaveFile(path_, "[RENAME]\r\nNUL=x\r\n", kToZero));
  // A repeated key doesn't overwrite: both NUL lines remain, the new one first. NUL as the target
  // stands for deletion, so several such lines are normal.
  ASSERT_TRUE(AddWininitRename("NUL", "y"));
  ASSERT_EQ(FILE_OK, LoadFile(path_, &text));
  EXPECT_EQ(String("[RENAME]\r\nNUL=y\r\nNUL=x\r\n"), text);

  // A file that ends with a line break gets the section straight after it; a missing file is made.
  ASSERT_EQ(FILE_OK, SaveFile(path_, "[boot]\r\n", kToZero));
  ASSERT_TRUE(AddWininitRename("NUL", "C:\\B"));
  ASSERT_EQ(FILE_OK, LoadFile(path_, &text));
  EXPECT_EQ(String("[boot]\r\n[rename]\r\nNUL=C:\\B"), text);
  ASSERT_TRUE(DeleteFile(path_, 0));
  ASSERT_TRUE(AddWininitRename("NUL", "C:\\C"));
  ASSERT_EQ(FILE_OK, LoadFile(path_, &text));
  EXPECT_EQ(String("[rename]\r\nNUL=C:\\C"), text);
}

class FileMoveTest : public ScratchTest {};

TEST_F(FileMoveTest, MoveOptions) {
  EXPECT_FALSE(MoveFile("", Path("x"), 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(MoveFile(Path("none"), Path("x"), 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

  Make("a.txt", "A");
  Make("b.txt", "B");
  EXPECT_TRUE(MoveFile(Path("a.txt"), Path("a.txt"), 0));  // the same text: nothing to do
  EXPECT_FALSE(MoveFile(Path("a.txt"), Path("b.txt"), FMOVE_FAIL_IF_EXISTS));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), GetLastError());
  // FMOVE_REPLACE demands an existing destination. c.txt doesn't exist yet, so the move fails and
  // a.txt must stay where it is.
  EXPECT_FALSE(MoveFile(Path("a.txt"), Path("c.txt"), FMOVE_REPLACE));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_TRUE(FileExists(Path("a.txt")));

  ASSERT_TRUE(MoveFile(Path("a.txt"), Path("b.txt"), FMOVE_REPLACE));
  EXPECT_EQ(String("A"), Load("b.txt"));
  EXPECT_FALSE(FileExists(Path("a.txt")));

  Make("c.txt", "C");
  ASSERT_TRUE(MoveFile(Path("c.txt"), Path("b.txt"), 0));  // replaces by default
  EXPECT_EQ(String("C"), Load("b.txt"));

  // The destination names a directory here, so the file keeps its own name and lands at
  // deep\er\b.txt, with both levels created on the way.
  ASSERT_TRUE(MoveFile(Path("b.txt"), Path("deep\\er"),
                       FMOVE_INTO_DIRECTORY | FMOVE_CREATE_DIRECTORIES));
  EXPECT_EQ(String("C"), Load("deep\\er\\b.txt"));

  // A change of case only must not delete the "destination", which is the file itself. (Windows
  // then shows the new case; Wine keeps the old one.)
  ASSERT_TRUE(MoveFile(Path("deep\\er\\b.txt"), Path("deep\\er\\B.TXT"), 0));
  EXPECT_EQ(String("C"), Load("deep\\er\\B.TXT"));

  Make("d.txt", "D");
  Make("ro.txt", "R");
  ASSERT_TRUE(SetReadOnly(Path("ro.txt"), true));
  EXPECT_FALSE(MoveFile(Path("d.txt"), Path("ro.txt"), FMOVE_FAIL_IF_READ_ONLY));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_EQ(String("R"), Load("ro.txt"));
  ASSERT_TRUE(MoveFile(Path("d.txt"), Path("ro.txt"), 0));  // the read-only one is replaced
  EXPECT_EQ(String("D"), Load("ro.txt"));

  // Moving by copy must still end as a move, with the source gone afterwards.
  ASSERT_TRUE(MoveFile(Path("ro.txt"), Path("copied\\e.txt"),
                       FMOVE_BY_COPY | FMOVE_CREATE_DIRECTORIES));
  EXPECT_EQ(String("D"), Load("copied\\e.txt"));
  EXPECT_FALSE(FileExists(Path("ro.txt")));
}

TEST_F(FileMoveTest, MoveOntoLockedFileReportsSharingViolation) {
  Make("src.txt", "S");
  HeldFile holder;
  ASSERT_TRUE(holder.Start(Path("dst.txt")));
  EXPECT_FALSE(MoveFile(Path("src.txt"), Path("dst.txt"), 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  // A failed move must not cost the source file.
  EXPECT_TRUE(FileExists(Path("src.txt")));
}

class FileCopyTest : public ScratchTest {};

TEST_F(FileCopyTest, CopyOptions) {
  EXPECT_FALSE(CopyFile(Path("a"), "", 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());

  Make("a.txt", "AAA");
  Make("b.txt", "BB");
  EXPECT_FALSE(CopyFile(Path("a.txt"), Path("b.txt"), FCOPY_FAIL_IF_EXISTS));
  EXPECT_EQ(String("BB"), Load("b.txt"));
  ASSERT_TRUE(CopyFile(Path("a.txt"), Path("b.txt"), 0));
  EXPECT_EQ(String("AAA"), Load("b.txt"));
  EXPECT_TRUE(FileExists(Path("a.txt")));

  ASSERT_TRUE(CopyFile(Path("a.txt"), Path("x\\y"),
                       FCOPY_INTO_DIRECTORY | FCOPY_CREATE_DIRECTORIES));
  EXPECT_EQ(String("AAA"), Load("x\\y\\a.txt"));

  Make("empty.txt", "");
  // An existing but empty destination may be overwritten; one with content makes the copy return
  // false and is left untouched.
  EXPECT_TRUE(CopyFile(Path("a.txt"), Path("empty.txt"), FCOPY_SKIP_NON_EMPTY));
  EXPECT_EQ(String("AAA"), Load("empty.txt"));
  Make("full.txt", "F");
  EXPECT_FALSE(CopyFile(Path("a.txt"), Path("full.txt"), FCOPY_SKIP_NON_EMPTY));
  EXPECT_EQ(String("F"), Load("full.txt"));
}

TEST_F(FileCopyTest, FreeNameRaisesTheNumber) {
  Make("src.txt", "S");
  Make("out.txt", "0");
  Make("out2.txt", "2");
  Make("out3.txt", "3");
  // out.txt, out2.txt and out3.txt are taken, so the copy lands in out4.txt. The unused out1.txt
  // is not chosen, and a name that is free, as with new.txt, is used unchanged.
  ASSERT_TRUE(CopyFile(Path("src.txt"), Path("out.txt"), FCOPY_FREE_NAME));
  EXPECT_EQ(String("S"), Load("out4.txt"));
  EXPECT_EQ(String("0"), Load("out.txt"));
  ASSERT_TRUE(CopyFile(Path("src.txt"), Path("new.txt"), FCOPY_FREE_NAME));
  EXPECT_EQ(String("S"), Load("new.txt"));
}

TEST_F(FileCopyTest, CopyByReadingAndWriting) {
  String big;
  // The pattern repeats every 251 bytes, which doesn't divide a power-of-two block, so swapped or
  // repeated blocks would show. The odd total leaves a partial last block for any even buffer
  // size, and the embedded zero bytes catch code that stops at a terminator.
  for (int i = 0; i < 200001; ++i) big.AppendChar(static_cast<char>(i % 251));
  ASSERT_EQ(FILE_OK, SaveFile(Path("big.bin"), big.Text(), big.Length()));
  // The old destination is 17 bytes longer than the source, so the comparison fails unless the
  // copy also shortens the file.
  String longer = big;
  longer.Append("tail that must go");
  ASSERT_EQ(FILE_OK, SaveFile(Path("dst.bin"), longer.Text(), longer.Length()));

  ASSERT_TRUE(CopyFile(Path("big.bin"), Path("dst.bin"), FCOPY_BY_READ_WRITE));
  EXPECT_TRUE(FileEquals(Path("dst.bin"), big.Text(), big.Length()));
  EXPECT_FALSE(CopyFile(Path("big.bin"), Path("dst.bin"),
                        FCOPY_BY_READ_WRITE | FCOPY_FAIL_IF_EXISTS));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), GetLastError());
  // A missing source must fail without leaving an empty destination behind.
  EXPECT_FALSE(CopyFile(Path("none.bin"), Path("z.bin"), FCOPY_BY_READ_WRITE));
  EXPECT_FALSE(FileExists(Path("z.bin")));
}

TEST_F(FileCopyTest, RetryWaitsForALockToGo) {
  Make("src.txt", "S");
  {
    HeldFile holder;
    ASSERT_TRUE(holder.Start(Path("dst.txt")));
    EXPECT_FALSE(CopyFile(Path("src.txt"), Path("dst.txt"), 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  }
  HeldFile holder;
  ASSERT_TRUE(holder.Start(Path("dst.txt"), 300));
  EXPECT_TRUE(CopyFile(Path("src.txt"), Path("dst.txt"), FCOPY_RETRY));
  EXPECT_EQ(String("S"), Load("dst.txt"));
}

class FileTempTest : public ScratchTest {};

TEST_F(FileTempTest, TemporaryNames) {
  const String temp = TempDirectory();
  EXPECT_FALSE(temp.IsEmpty());
  EXPECT_FALSE(temp.EndsWith('\\'));
  EXPECT_TRUE(DirectoryExists(temp));

  const String plain = MakeTempFile(dir_, "", 0);
  EXPECT_TRUE(SamePath(DirectoryPart(plain), dir_)) << plain.Text();
  EXPECT_TRUE(FileNamePart(plain).StartsWith("KWT", true)) << plain.Text();
  EXPECT_EQ(0, FileSize(plain));

  // The extension is accepted without a dot here and with one in ".txt" below.
  const String with_extension = MakeTempFile(dir_, "log", 0);
  EXPECT_TRUE(with_extension.EndsWith(".log")) << with_extension.Text();
  EXPECT_TRUE(FileExists(with_extension));
  String tmp_form = with_extension;
  ChangeExtension(&tmp_form, "tmp");
  EXPECT_FALSE(FileExists(tmp_form)) << "the created file was renamed, not copied";

  // A directory that does not exist: no file, or one in the temporary directory.
  EXPECT_TRUE(MakeTempFile(Path("none"), "", FTEMP_NO_FALLBACK).IsEmpty());
  const String fallback = MakeTempFile(Path("none"), "", 0);
  EXPECT_TRUE(SamePath(DirectoryPart(fallback), temp)) << fallback.Text();
  // This file lies in the shared temporary directory and not in dir_, so the test deletes it
  // itself.
  EXPECT_TRUE(DeleteFile(fallback, 0));

  const String default_dir = MakeTempFile("", ".txt", 0);
  EXPECT_TRUE(SamePath(DirectoryPart(default_dir), temp)) << default_dir.Text();
  EXPECT_TRUE(DeleteFile(default_dir, 0));
}

}  // namespace
}  // namespace core
