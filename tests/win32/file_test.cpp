// The File object on real files under Wine: open options and error codes, the retries on a file
// locked by another process, reads and writes with their texts, positions, in-memory working,
// times, and the whole-file and probe helpers.
#include "core/file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/path.h"
#include "file_test_support.h"

namespace core {
namespace {

using file_test::HeldFile;
using file_test::ScratchTest;

// The fixture adds nothing to ScratchTest; a class of its own only groups the open tests. Files
// that a test makes outside dir_ are not removed by TearDown, so such a test has to delete them
// itself.
class FileOpenTest : public ScratchTest {};

TEST_F(FileOpenTest, EmptyNameIsInvalidWithoutTemp) {
  File file;
  EXPECT_EQ(FILE_ERROR_INVALID_NAME, file.Open("", FOPEN_OPEN_EXISTING));
  EXPECT_FALSE(file.IsOpen());

  // FOPEN_TEMP ignores the name and makes a new file in the temporary directory.
  ASSERT_EQ(FILE_OK, file.Open("", FOPEN_TEMP));
  EXPECT_TRUE(file.IsOpen());
  // The name is copied while the file is open, so the checks after Close do not depend on what a
  // closed File answers for Name.
  const String made = file.Name();
  EXPECT_TRUE(SamePath(DirectoryPart(made), TempDirectory())) << made.Text();
  EXPECT_TRUE(FileNamePart(made).StartsWith("KWT")) << made.Text();
  EXPECT_TRUE(file.Write("x", 1));
  // The file is closed before its size is read and before it is deleted, so the written byte has
  // reached it and no handle of this process stands in the way.
  file.Close();
  EXPECT_EQ(1, FileSize(made));
  EXPECT_TRUE(DeleteFile(made, 0));
}

// The same name argument is read in three ways: as the directory for the new file, as a path whose
// directory is used, and as a bare name placed in the temporary directory. One File object serves
// all three and is reopened without a Close for the second and third, so Open must cope with an
// object that already holds a file.
TEST_F(FileOpenTest, TemporaryNameKinds) {
  File file;
  ASSERT_EQ(FILE_OK, file.Open(dir_, FOPEN_TEMP_IN_DIR));
  EXPECT_TRUE(SamePath(DirectoryPart(file.Name()), dir_)) << file.Name().Text();
  ASSERT_EQ(FILE_OK, file.Open(Path("beside.txt"), FOPEN_TEMP_BESIDE));
  EXPECT_TRUE(SamePath(DirectoryPart(file.Name()), dir_)) << file.Name().Text();
  EXPECT_FALSE(FileExists(Path("beside.txt")));

  // The process id keeps two test runs at the same time from using one name in the shared
  // temporary directory.
  const String name = String::Formatted("vt-in-temp-%lu.txt", GetCurrentProcessId());
  ASSERT_EQ(FILE_OK, file.Open(name, FOPEN_IN_TEMP_DIR | FOPEN_CREATE_ALWAYS));
  EXPECT_EQ(JoinPath(TempDirectory(), name), file.Name());
  file.Close();
  EXPECT_TRUE(DeleteFile(JoinPath(TempDirectory(), name), 0));
}

TEST_F(FileOpenTest, ErrorCodesOfFailedOpens) {
  Make("present.txt", "abc");
  Make("readonly.txt", "abc");
  ASSERT_TRUE(SetReadOnly(Path("readonly.txt"), true));

  // The rows pair a name and options with the code Open must return. The same missing directory
  // gives the same code for opening and for creating, while a missing file in an existing
  // directory has a code of its own.
  const struct {
    String name;
    uint32_t options;
    int code;
  } cases[] = {
      {Path("missing.txt"), FOPEN_OPEN_EXISTING, FILE_ERROR_NOT_FOUND},
      {Path("nodir\\x.txt"), FOPEN_OPEN_EXISTING, FILE_ERROR_NO_DIRECTORY},
      {Path("nodir\\x.txt"), FOPEN_CREATE_ALWAYS, FILE_ERROR_NO_DIRECTORY},
      {Path("present.txt"), FOPEN_CREATE_NEW, FILE_ERROR_EXISTS},
      {Path("readonly.txt"), FOPEN_FOR_READING, FILE_OK},
      // A directory cannot be opened as a file: denied, and it has no read-only attribute.
      {dir_, FOPEN_OPEN_EXISTING, FILE_ERROR_ACCESS_DENIED},
      {Path("bad<name>.txt"), FOPEN_CREATE_ALWAYS, FILE_ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) {
    // A new File for each row keeps an earlier successful open from answering IsOpen for the
    // present one.
    File file;
    EXPECT_EQ(c.code, file.Open(c.name, c.options)) << c.name.Text() << " " << c.options;
    EXPECT_EQ(c.code == FILE_OK, file.IsOpen());
  }

  // The attribute is taken off again so that TearDown does not have to delete a read-only file.
  SetReadOnly(Path("readonly.txt"), false);
}

TEST_F(FileOpenTest, MissingDriveLetter) {
  const char missing_drive = file_test::MissingDrive();
  // MissingDrive answers 0 when each letter it tries names a drive; without a free letter the test
  // has nothing to open and stops here.
  ASSERT_NE(0, missing_drive);
  File file;
  const int code =
      file.Open(String::Formatted("%c:\\x\\y.txt", missing_drive), FOPEN_OPEN_EXISTING);
  // The error is read directly after Open, before another system call can replace it.
  const DWORD error = GetLastError();
  // Windows answers ERROR_PATH_NOT_FOUND (code 4); Wine answers ERROR_NO_SUCH_DEVICE, which the
  // mapping has no code for (1). Either way the system's error is kept and mapped.
  EXPECT_TRUE(error == ERROR_PATH_NOT_FOUND || error == 433) << error;
  // The expected code is computed from the error just read, so either system's answer passes, but
  // a code that does not belong to its error fails.
  EXPECT_EQ(FileErrorFromSystem(error, true, false), code);
  EXPECT_NE(FILE_OK, code);
  EXPECT_FALSE(file.IsOpen());
}

// These tests need a file system on which the host can set the immutable flag, so they use a
// directory in the build tree instead of the scratch directory. HostDirTest takes the flag off
// again before it removes the directory.
class FileReadOnlyTest : public file_test::HostDirTest {};

// One system error, access denied, must become two different codes: read-only while the file has
// that attribute, plain denied access when it has not. The content and the attribute are set
// before the immutable flag, because the host refuses such changes afterwards.
TEST_F(FileReadOnlyTest, DeniedWriteToReadOnlyFileIs13) {
  ASSERT_EQ(FILE_OK, SaveFile(Path("ro.txt"), "abc", 3));
  ASSERT_TRUE(SetReadOnly(Path("ro.txt"), true));
  // Wine runs as root here, and root may write a file without write permission; the immutable
  // flag makes the host refuse the write as Windows refuses it for a read-only file.
  if (!file_test::RunOnHost(String::Formatted("chattr +i '%s'", HostPath("ro.txt").Text()),
                            HostPath("ro.marker"))) {
    GTEST_SKIP() << "the host file system cannot make a file immutable";
  }
  File file;
  EXPECT_EQ(FILE_ERROR_READ_ONLY, file.Open(Path("ro.txt"), FOPEN_OPEN_EXISTING));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_EQ(FILE_ERROR_READ_ONLY, file.Open(Path("ro.txt"), FOPEN_FOR_WRITING));
  EXPECT_EQ(FILE_OK, file.Open(Path("ro.txt"), FOPEN_FOR_READING));
  // The reading handle is closed before the host changes the file's flags and mode.
  file.Close();

  // The same refusal without the read-only attribute is plain denied access.
  ASSERT_TRUE(file_test::RunOnHost(
      String::Formatted("chattr -i '%s' && chmod 644 '%s' && chattr +i '%s'",
                        HostPath("ro.txt").Text(), HostPath("ro.txt").Text(),
                        HostPath("ro.txt").Text()),
      HostPath("ro.marker")));
  // The script lifted the immutable flag because chmod fails on an immutable file, gave back the
  // write permission and set the flag again. The attribute is now off while the host still refuses
  // writing.
  EXPECT_FALSE(IsReadOnly(Path("ro.txt")));
  EXPECT_EQ(FILE_ERROR_ACCESS_DENIED, file.Open(Path("ro.txt"), FOPEN_OPEN_EXISTING));
  EXPECT_EQ(FILE_ERROR_ACCESS_DENIED, file.OpenRequired(Path("ro.txt"), FOPEN_FOR_WRITING));
  EXPECT_EQ(String("Access denied."), file.LastErrorText());
}

// The helper process holds the file with share mode 0, so even opening for reading is a sharing
// violation. The test checks the code, the time spent in the retries, the kept system error and
// the text, and then that the file opens once it is free.
TEST_F(FileOpenTest, LockedFileIsTriedSixTimesThenReported) {
  const String path = Path("locked.bin");
  HeldFile holder;
  ASSERT_TRUE(holder.Start(path));

  File file;
  const DWORD start = GetTickCount();
  EXPECT_EQ(FILE_ERROR_LOCKED, file.Open(path, FOPEN_FOR_READING));
  // The unsigned difference stays right even when the tick counter wraps to zero between the two
  // readings.
  const DWORD elapsed = GetTickCount() - start;
  // Five waits of 100 ms make 500 ms; the limit is 450 so that the coarse steps of the tick
  // counter do not fail the test.
  EXPECT_GE(elapsed, 450u) << "five waits of 100 ms lie between the six attempts";
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  EXPECT_TRUE(FileInUse(path));
  EXPECT_TRUE(FileExists(path));  // a locked file exists
  File out;
  EXPECT_EQ(FILE_ERROR_LOCKED, out.OpenRequired(path, FOPEN_FOR_WRITING));
  EXPECT_EQ(String("The file is locked by another application."), out.LastErrorText());

  // Release returns after the helper has ended or its wait has run out, so normally the next open
  // meets a free file at its first attempt.
  holder.Release();
  EXPECT_EQ(FILE_OK, file.Open(path, FOPEN_FOR_READING));
  EXPECT_FALSE(FileInUse(path));
}

// The helper lets go after about 250 ms. With attempts about 100 ms apart, those near 0, 100 and
// 200 ms fail and the one near 300 ms succeeds, well before the last one near 500 ms.
TEST_F(FileOpenTest, LockReleasedDuringTheRetriesIsOpened) {
  const String path = Path("briefly.bin");
  HeldFile holder;
  ASSERT_TRUE(holder.Start(path, 250));
  File file;
  EXPECT_EQ(FILE_OK, file.Open(path, FOPEN_FOR_READING));
  // The helper ends by its own time limit here; waiting for it shows that the open did not succeed
  // because the helper had failed to hold the file and hung.
  EXPECT_TRUE(holder.WaitForExit(5000));
}

TEST_F(FileOpenTest, ProbeAppendAndRequired) {
  Make("log.txt", "abc");
  File file;
  // A probe reports the result of the open but leaves the object closed.
  EXPECT_EQ(FILE_OK, file.Open(Path("log.txt"), FOPEN_PROBE | FOPEN_OPEN_EXISTING));
  EXPECT_FALSE(file.IsOpen());

  ASSERT_EQ(FILE_OK, file.Open(Path("log.txt"), FOPEN_FOR_APPENDING));
  // Opening for appending puts the position at the end, 3 for "abc", so the next write adds to the
  // text instead of replacing it.
  EXPECT_EQ(3, file.Position());
  ASSERT_TRUE(file.Write("def", 3));
  file.Close();
  EXPECT_EQ(String("abcdef"), Load("log.txt"));

  // Without FOPEN_REQUIRED the failure is only reported.
  EXPECT_EQ(FILE_ERROR_NOT_FOUND, file.OpenRequired(Path("none.txt"), FOPEN_OPEN_EXISTING));
  EXPECT_EQ(String("The file was not found."), file.LastErrorText());
}

// The death test compares the child's standard error, so the message goes there and is flushed
// before the process ends. The handler simply returns; the exit with code 1 comes from its caller.
void PrintFatal(const char* message) {
  std::fputs(message, stderr);
  std::fflush(stderr);
}

// Not a scratch-directory test: the child process of the death test ends without tearing down.
TEST(FileOpenRequired, FailureEndsTheProcess) {
  // The directory is never created, so the open fails for a missing directory. The pattern below
  // matches the path's backslash with a dot.
  const String path = JoinPath(TempDirectory(), "vt-file-no-such-dir\\required.dat");
  EXPECT_EXIT(
      {
        SetFatalHandler(&PrintFatal);
        File file;
        file.OpenRequired(path, FOPEN_REQUIRED | FOPEN_FOR_READING);
      },
      ::testing::ExitedWithCode(1),
      "Failed to open required file:\r\n.*vt-file-no-such-dir.required\\.dat\r\n\r\n"
      "The directory does not exist\\.");
}

class FileReadWriteTest : public ScratchTest {};

// Read is all or nothing and answers whether it got the full size; ReadSome answers the number of
// bytes it could get. They also differ at size 0, which Read accepts even on a closed file and
// ReadSome reports as an illegal size.
TEST_F(FileReadWriteTest, ReadTextsOfEveryFailure) {
  File file;
  char buffer[16];
  EXPECT_TRUE(file.Read(buffer, 0));  // even on a closed file
  EXPECT_FALSE(file.Read(buffer, 4));
  EXPECT_EQ(String("File not open"), file.LastErrorText());
  EXPECT_EQ(0, file.ReadSome(buffer, 4));
  EXPECT_EQ(String("File not open"), file.LastErrorText());

  // The file has 14 bytes, so position 10 leaves four for the reads of ten below.
  Make("data.bin", "0123456789ABCD");
  ASSERT_EQ(FILE_OK, file.Open(Path("data.bin"), FOPEN_FOR_READING));
  EXPECT_FALSE(file.Read(buffer, -5));
  EXPECT_EQ(String("Illegal block size -5"), file.LastErrorText());
  EXPECT_FALSE(file.Read(nullptr, 1));
  EXPECT_EQ(String("read(NULL)"), file.LastErrorText());
  EXPECT_EQ(0, file.ReadSome(buffer, 0));
  EXPECT_EQ(String("Illegal block size 0"), file.LastErrorText());
  EXPECT_EQ(0, file.ReadSome(nullptr, 3));
  EXPECT_EQ(String("NULL block pointer"), file.LastErrorText());

  // Ten bytes at four before the end.
  ASSERT_TRUE(file.SeekTo(10));
  EXPECT_FALSE(file.Read(buffer, 10));
  EXPECT_EQ(String("Read past end of file"), file.LastErrorText());
  // The position is set again because nothing here promises where a failed read leaves it.
  ASSERT_TRUE(file.SeekTo(10));
  EXPECT_EQ(4, file.ReadSome(buffer, 10));
  EXPECT_EQ(0, std::memcmp(buffer, "ABCD", 4));

  // The file is open this time but without read access, which must give another text than a closed
  // file.
  ASSERT_EQ(FILE_OK, file.Open(Path("data.bin"), FOPEN_OPEN_EXISTING | FOPEN_NO_READ));
  EXPECT_FALSE(file.Read(buffer, 1));
  EXPECT_EQ(String("Read access denied"), file.LastErrorText());
  EXPECT_EQ(0, file.ReadSome(buffer, 1));
  EXPECT_EQ(String("Read access denied"), file.LastErrorText());
}

TEST_F(FileReadWriteTest, FailedReadFileGivesTheSystemText) {
  // A pipe whose other end is gone makes ReadFile fail.
  const String name = String::Formatted("\\\\.\\pipe\\vt-file-%lu", GetCurrentProcessId());
  const HANDLE server = CreateNamedPipeA(name.Text(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 512,
                                         512, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, server);
  File file;
  ASSERT_EQ(FILE_OK, file.Open(name, FOPEN_OPEN_EXISTING));
  // The server end goes only after the client has connected; closed earlier, the open itself would
  // fail.
  CloseHandle(server);
  char buffer[4];
  EXPECT_FALSE(file.Read(buffer, 4));
  // The text is copied because the next call sets it anew. Its wording depends on the system, so
  // the test checks only that it is not empty, is not the end-of-file text, is trimmed, and is the
  // same from both read methods.
  const String text = file.LastErrorText();
  EXPECT_FALSE(text.IsEmpty());
  EXPECT_FALSE(text.Equals("Read past end of file"));
  EXPECT_FALSE(text.EndsWith('\n')) << "the system text is trimmed at its end";
  EXPECT_EQ(0, file.ReadSome(buffer, 4));
  EXPECT_EQ(text, file.LastErrorText());
}

TEST_F(FileReadWriteTest, WriteTextsAndLargeWrites) {
  File file;
  EXPECT_TRUE(file.Write("x", 0));
  EXPECT_FALSE(file.Write("x", 1));  // a closed file has no write access

  Make("in.txt", "abc");
  ASSERT_EQ(FILE_OK, file.Open(Path("in.txt"), FOPEN_FOR_READING));
  EXPECT_FALSE(file.Write("x", 1));
  EXPECT_EQ(String("Write access denied"), file.LastErrorText());

  ASSERT_EQ(FILE_OK, file.Open(Path("big.bin"), FOPEN_FOR_WRITING));
  EXPECT_FALSE(file.Write("x", -1));
  EXPECT_EQ(String("Illegal block size"), file.LastErrorText());
  // More than one 1 MiB piece, with a pattern that shows misplaced pieces.
  String big;
  // The size is three full pieces and 17 bytes. i * 7 alone repeats every 256 bytes, which divides
  // 1 MiB, so all pieces would look alike; adding i >> 20 shifts the values by one from piece to
  // piece, and a swapped or repeated piece shows.
  for (int i = 0; i < (3 << 20) + 17; ++i) big.AppendChar(static_cast<char>(i * 7 + (i >> 20)));
  ASSERT_TRUE(file.Write(big.Text(), big.Length()));
  EXPECT_EQ(big.Length(), file.Size());
  file.Close();
  EXPECT_TRUE(FileEquals(Path("big.bin"), big.Text(), big.Length()));
}

TEST_F(FileReadWriteTest, PositionsSizesAndRanges) {
  Make("pos.bin", "0123456789");
  File file;
  // A closed file answers -1 for position and size, never 0, which would be a valid answer for an
  // empty file.
  EXPECT_EQ(-1, file.Position());
  EXPECT_EQ(-1, file.Size());
  EXPECT_FALSE(file.SeekTo(0));
  EXPECT_FALSE(file.SeekBy(0));

  ASSERT_EQ(FILE_OK, file.Open(Path("pos.bin"), FOPEN_OPEN_EXISTING));
  ASSERT_TRUE(file.SeekTo(3));
  EXPECT_EQ(10, file.Size());
  EXPECT_EQ(3, file.Position());  // Size keeps the position
  EXPECT_EQ(10, file.Size64());
  // From 3 the position moves to 5. PeekChar gives the byte at 5 and ReadPreviousByte the one at
  // 4, and both leave the position at 5.
  ASSERT_TRUE(file.SeekBy(2));
  EXPECT_EQ('5', static_cast<char>(file.PeekChar()));
  EXPECT_EQ('4', static_cast<char>(file.ReadPreviousByte()));
  EXPECT_EQ(5, file.Position());
  ASSERT_TRUE(file.SeekFromEnd(-1));
  EXPECT_EQ(9, file.Position());
  EXPECT_TRUE(file.HasMore());
  ASSERT_TRUE(file.SeekTo64(10));
  EXPECT_FALSE(file.HasMore());

  String range;
  // ReadRange takes the offset first and then the length: three bytes from offset 2 are "234".
  EXPECT_TRUE(file.ReadRange(&range, 2, 3));
  EXPECT_EQ(String("234"), range);
  // Offset 8 plus 3 is 11, past the ten bytes, so the whole range fails instead of giving the two
  // bytes that exist. Failed calls leave the string empty, not with the earlier "234".
  EXPECT_FALSE(file.ReadRange(&range, 8, 3));
  EXPECT_FALSE(file.ReadRange(&range, -1, 3));
  EXPECT_FALSE(file.ReadRange(&range, 0, -1));
  EXPECT_TRUE(range.IsEmpty());
  char two[2];
  // ReadAt takes the size before the offset, the other way round than ReadRange: two bytes from
  // offset 8.
  EXPECT_TRUE(file.ReadAt(two, 2, 8));
  EXPECT_EQ(0, std::memcmp(two, "89", 2));
  String all;
  ASSERT_TRUE(file.ReadAll(&all));
  EXPECT_EQ(String("0123456789"), all);

  ASSERT_TRUE(file.SeekTo(4));
  // SetEnd cuts the file at the current position, so only the first four bytes stay.
  ASSERT_TRUE(file.SetEnd());
  EXPECT_EQ(4, file.Size());
  file.Close();
  EXPECT_EQ(String("0123"), Load("pos.bin"));
}

// After WorkInMemory, reads, writes and SetEnd act on a copy, and the file on disk changes only at
// Close, and then only if the copy was changed.
TEST_F(FileReadWriteTest, InMemoryCopyIsWrittenBackOnClose) {
  Make("mem.txt", "hello world");
  File file;
  ASSERT_EQ(FILE_OK, file.Open(Path("mem.txt"), FOPEN_FOR_SETTING_TIMES));
  ASSERT_TRUE(file.SeekTo(6));
  ASSERT_TRUE(file.WorkInMemory());
  EXPECT_TRUE(file.WorksInMemory());
  // The position reached before the switch carries over to the copy, so the write below replaces
  // "world" and not the start.
  EXPECT_EQ(6, file.Position());
  ASSERT_TRUE(file.Write("there", 5));
  ASSERT_TRUE(file.SeekTo(0));
  char buffer[11];
  ASSERT_TRUE(file.Read(buffer, 11));
  EXPECT_EQ(0, std::memcmp(buffer, "hello there", 11));
  EXPECT_FALSE(file.Read(buffer, 1));
  EXPECT_EQ(String("Read past end of file"), file.LastErrorText());
  EXPECT_EQ(String("hello world"), Load("mem.txt"));  // nothing written yet

  ASSERT_TRUE(file.SeekTo(5));
  // The shortened copy must also shorten the file on Close; writing five bytes over the old eleven
  // would leave "hello world" in place.
  ASSERT_TRUE(file.SetEnd());
  EXPECT_EQ(5, file.Size());
  file.Close();
  EXPECT_FALSE(file.WorksInMemory());
  EXPECT_EQ(String("hello"), Load("mem.txt"));

  // An unchanged copy is not written back: the old write time stays.
  const FileTimestamp old_time{2001, 2, 3, 4, 5, 6};
  // An old write time makes any write visible, since writing the file would set the time to now.
  ASSERT_TRUE(SetFileWriteTime(Path("mem.txt"), old_time));
  ASSERT_EQ(FILE_OK, file.Open(Path("mem.txt"), FOPEN_FOR_SETTING_TIMES));
  ASSERT_TRUE(file.WorkInMemory());
  ASSERT_TRUE(file.Read(buffer, 5));
  file.Close();
  FileInfo info;
  ASSERT_TRUE(GetFileInfo(Path("mem.txt"), &info, false));
  EXPECT_EQ(0, info.last_write_time.Compare(old_time));
  EXPECT_EQ(String("hello"), Load("mem.txt"));
}

TEST_F(FileReadWriteTest, TimesAreSetAsLocalTime) {
  Make("times.txt", "t");
  const FileTimestamp write_time{2011, 3, 14, 15, 9, 26};
  // Only the year differs, so the write time check below would notice if SetCreationTime changed
  // the wrong time.
  FileTimestamp creation_time = write_time;
  creation_time.year = 2009;

  File file;
  ASSERT_EQ(FILE_OK, file.Open(Path("times.txt"), FOPEN_FOR_SETTING_TIMES));
  ASSERT_TRUE(file.SetWriteTime(write_time));
  ASSERT_TRUE(file.SetCreationTime(creation_time));
  file.Close();
  FileInfo info;
  ASSERT_TRUE(GetFileInfo(Path("times.txt"), &info, false));
  EXPECT_EQ(0, info.last_write_time.Compare(write_time));
  // Wine keeps no creation time of its own (the host has none to set): only the call is seen.
  EXPECT_EQ(String("times.txt"), info.name);
  EXPECT_EQ(1, info.size);

  DateTime later;
  // DateTime takes month, day and year in this order, while FileTimestamp starts with the year.
  later.Set(7, 4, 2015, 8, 30, 0);
  ASSERT_EQ(FILE_OK, file.Open(Path("times.txt"), FOPEN_FOR_SETTING_TIMES));
  ASSERT_TRUE(file.SetWriteTime(later));
  file.Close();
  ASSERT_TRUE(GetFileInfo(Path("times.txt"), &info, false));
  EXPECT_EQ(2015, info.last_write_time.year);
  EXPECT_EQ(7, info.last_write_time.month);
  EXPECT_EQ(8, info.last_write_time.hour);
  EXPECT_FALSE(SetFileWriteTime(Path("absent.txt"), write_time));
}

class FileWholeTest : public ScratchTest {};

TEST_F(FileWholeTest, LoadAndSave) {
  String text("stale");
  // A failed load clears the string, so old content cannot be taken for the file's. An empty file
  // leaves it empty too; only the code tells the two apart.
  EXPECT_EQ(FILE_ERROR_INVALID_NAME, LoadFile("", &text));
  EXPECT_EQ(FILE_ERROR_NOT_FOUND, LoadFile(Path("none"), &text));
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(FILE_ERROR_INVALID_NAME, SaveFile("", "x", 1));

  ASSERT_EQ(FILE_OK, SaveFile(Path("empty"), "", 0));
  text = "stale";
  EXPECT_EQ(FILE_OK, LoadFile(Path("empty"), &text));
  EXPECT_TRUE(text.IsEmpty());

  // With kToZero the length ends at the first zero byte, so only the eight characters of
  // "measured" are saved. An explicit length keeps zero bytes, as the next save shows.
  ASSERT_EQ(FILE_OK, SaveFile(Path("zero.txt"), "measured\0not this", kToZero));
  EXPECT_EQ(8, FileSize(Path("zero.txt")));
  ASSERT_EQ(FILE_OK, SaveFile(Path("zero.txt"), "a\0b", 3));  // truncates the longer file
  EXPECT_EQ(FILE_OK, LoadFile(Path("zero.txt"), &text));
  EXPECT_EQ(String("a\0b", 3), text);
  EXPECT_EQ(FILE_ERROR_NO_DIRECTORY, SaveFile(Path("no\\dir.txt"), "x", 1));
}

TEST_F(FileWholeTest, EqualsExistsInUseAndSize) {
  String content;
  for (int i = 0; i < 9000; ++i) content.AppendChar(static_cast<char>('a' + i % 26));
  ASSERT_EQ(FILE_OK, SaveFile(Path("eq.txt"), content.Text(), content.Length()));
  EXPECT_TRUE(FileEquals(Path("eq.txt"), content.Text(), content.Length()));
  // All 8,999 bytes agree here, so only the comparison of the lengths can find the difference.
  EXPECT_FALSE(FileEquals(Path("eq.txt"), content.Text(), content.Length() - 1));
  String changed = content;
  // Two blocks cover the bytes up to 8191, so a change at 8500 is found only if the comparison
  // goes on after them.
  changed.SetAt(8500, '#');  // in the third 4,096-byte block
  EXPECT_FALSE(FileEquals(Path("eq.txt"), changed.Text(), changed.Length()));
  // A missing file does not equal empty content, although an empty file does.
  EXPECT_FALSE(FileEquals(Path("none.txt"), "", 0));
  ASSERT_EQ(FILE_OK, SaveFile(Path("e.txt"), "", 0));
  EXPECT_TRUE(FileEquals(Path("e.txt"), "", 0));

  EXPECT_TRUE(FileExists(Path("eq.txt")));
  EXPECT_FALSE(FileExists(Path("none.txt")));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileInUse(Path("eq.txt")));
  EXPECT_FALSE(FileInUse(Path("none.txt")));
  EXPECT_EQ(9000, FileSize(Path("eq.txt")));
  // A missing file has size -1, so it can be told from an empty one.
  EXPECT_EQ(-1, FileSize(Path("none.txt")));

  // A file whose read-only attribute is set still exists, and is not "in use".
  ASSERT_TRUE(SetReadOnly(Path("eq.txt"), true));
  EXPECT_TRUE(FileExists(Path("eq.txt")));
  EXPECT_FALSE(FileInUse(Path("eq.txt")));
  SetReadOnly(Path("eq.txt"), false);
}

TEST_F(FileWholeTest, Attributes) {
  EXPECT_EQ(kNoAttributes, GetAttributes(Path("none")));
  EXPECT_FALSE(ChangeAttributes(Path("none"), FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN));
  EXPECT_FALSE(IsReadOnly(Path("none")));

  Make("a.txt", "a");
  // The second argument gives the new values and the third the bits they apply to.
  ASSERT_TRUE(ChangeAttributes(Path("a.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN,
                               FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(IsReadOnly(Path("a.txt")));
  const uint32_t both = GetAttributes(Path("a.txt"));
  EXPECT_EQ(FILE_ATTRIBUTE_HIDDEN, both & FILE_ATTRIBUTE_HIDDEN);
  // Only the mask's bits change.
  ASSERT_TRUE(ChangeAttributes(Path("a.txt"), 0, FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(IsReadOnly(Path("a.txt")));
  EXPECT_EQ(FILE_ATTRIBUTE_HIDDEN, GetAttributes(Path("a.txt")) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(ChangeAttributes(Path("a.txt"), 0, FILE_ATTRIBUTE_READONLY));  // nothing to do

  ASSERT_TRUE(SetReadOnly(Path("a.txt"), true));
  ASSERT_TRUE(ClearAttributes(Path("a.txt"), 7));
  EXPECT_EQ(0u, GetAttributes(Path("a.txt")) & 7);
  ASSERT_TRUE(SetAttributes(Path("a.txt"), FILE_ATTRIBUTE_NORMAL));
  EXPECT_FALSE(IsReadOnly(Path("a.txt")));
}

}  // namespace
}  // namespace core
