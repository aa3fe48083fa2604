// The file layer over the Win32 file calls (all of them the 8-bit "A" forms): the File object with
// its open options and byte-exact reads and writes, the whole-file and probe helpers, attributes,
// delete/move/copy with their option bits, temporary names, directories, listings and disks.
// Failures are results (false, -1 or a file error code of core/file_error.h) with the reason in
// the File's last error text or in the thread's last error; only OpenRequired under
// FOPEN_REQUIRED is fatal. Implemented for Windows only (file_*_win32.cpp).
#pragma once

#include <cstdint>

#include "core/date.h"
#include "core/file_error.h"
#include "core/stream.h"
#include "core/string.h"
#include "core/vector.h"

#ifdef _WIN32
#include "core/win32.h"
// <windows.h> maps these names to their "A" functions; here they are the library's own. This
// header includes <windows.h> first, so that a later include cannot bring the macros back.
#undef DeleteFile
#undef MoveFile
#undef CopyFile
#undef RemoveDirectory
#undef SetCurrentDirectory
#endif

namespace core {

// File open options (a 32-bit word).
enum : uint32_t {
  // Bits 0-1: the disposition.
  FOPEN_OPEN_ALWAYS = 0,      // open or create
  FOPEN_OPEN_EXISTING = 1,    // open existing
  FOPEN_CREATE_NEW = 2,       // create, fail if present
  FOPEN_CREATE_ALWAYS = 3,    // create or truncate
  FOPEN_DISPOSITION = 3,
  FOPEN_NO_READ = 0x8,
  FOPEN_NO_WRITE = 0x10,
  FOPEN_REQUIRED = 0x20,      // a failure of OpenRequired ends the process
  FOPEN_SHARE_READ = 0x100,
  FOPEN_SHARE_WRITE = 0x200,
  FOPEN_APPEND = 0x400,       // position at the end after opening
  FOPEN_PROBE = 0x800,        // close again at once: only the result code is wanted
  FOPEN_SHARE_DELETE = 0x1000,  // others may delete the file meanwhile (and read one that the
                                // system deletes when its handle closes)
  // The top three bits: where the name comes from.
  FOPEN_TEMP = 0x20000000,         // a new temporary file in the temporary directory
  FOPEN_TEMP_IN_DIR = 0x40000000,  // a new temporary file in the directory given as name
  FOPEN_TEMP_BESIDE = 0x80000000,  // a new temporary file beside the given name
  FOPEN_IN_TEMP_DIR = 0xC0000000,  // the name is relative to the temporary directory
  FOPEN_NAME_KIND = 0xE0000000,
  // The combinations the system uses.
  FOPEN_FOR_READING = 0x111,       // read existing, share read, no write
  FOPEN_FOR_WRITING = 3,           // read-write, create or truncate
  FOPEN_FOR_SETTING_TIMES = 0x301, // read-write existing, share both
  FOPEN_FOR_APPENDING = 0x500,     // open or create, share read, append
};

// Win32 flags-and-attributes for Open (the values of FILE_ATTRIBUTE_NORMAL and
// FILE_FLAG_SEQUENTIAL_SCAN), and the "absent" value of GetAttributes.
constexpr uint32_t kAttributeNormal = 0x80;
constexpr uint32_t kSequentialScan = 0x08000000;
constexpr uint32_t kNoAttributes = 0xFFFFFFFF;

// One directory entry, as listings return it.
struct FileInfo {
  uint32_t attributes = 0;  // Win32 file attributes
  int64_t size = 0;
  String name;              // without directory unless a listing option adds it
  String short_name;        // 8.3 name; empty when the system has none
  FileTimestamp last_access_time;
  FileTimestamp last_write_time;
  FileTimestamp creation_time;

  bool IsDirectory() const { return (attributes & 0x10) != 0; }
};

// An open file handle with its access state; implements both stream interfaces. Not copyable; a
// File is closed when destroyed (keeping the last error).
class File : public InputStream, public OutputStream {
 public:
  File() = default;
  ~File() override;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // The new File takes over other's handle, name, in-memory copy and state; other is left closed,
  // with an empty name and no error text.
  File(File&& other) noexcept;
  // Closes this File (as Close does, keeping the last error), then takes over other as above.
  File& operator=(File&& other) noexcept;

  // Closes any open file first, then opens by the options (FOPEN_*). attributes are the Win32
  // flags-and-attributes for CreateFileA. A sharing violation is retried 100 ms apart, 6 attempts
  // in all. Returns 0 or a file error code; the handle stays closed on failure.
  int Open(const String& name, uint32_t options, uint32_t attributes = kAttributeNormal);
  // Open; on failure stores the error's text as the last error text and, under FOPEN_REQUIRED,
  // ends the process through Fatal with the path and that text.
  int OpenRequired(const String& name, uint32_t options, uint32_t attributes = kAttributeNormal);
  // Writes back a changed in-memory copy, closes the handle and clears all flags. Idempotent.
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

  // Exactly n bytes. n = 0 succeeds even when closed. Texts on failure: "Illegal block size %d",
  // "read(NULL)", "File not open", "Read access denied", the system's text of a ReadFile error,
  // "Read past end of file".
  bool Read(void* buffer, int n) override;
  // Up to max bytes; the count read. Texts: "Illegal block size %d", "NULL block pointer",
  // "File not open", "Read access denied", the system's text.
  int ReadSome(void* buffer, int max) override;
  // Writes all n bytes (in pieces of at most 1 MiB). n = 0 succeeds. Texts: "Illegal block
  // size", "Write access denied", "Not all data could be written", the system's text.
  bool Write(const void* bytes, int n) override;

  // Positions; all fail (false, -1) on a closed file.
  int Position() override;
  bool SeekTo(int offset) override;
  bool SeekTo64(int64_t offset);
  bool SeekBy(int delta) override;
  bool SeekFromEnd(int delta);
  // True while 0 <= position < size.
  bool HasMore() override;
  // The size with the position kept; -1 when closed. Size64 comes from the handle's information.
  int Size();
  int64_t Size64();
  // Ends the file at the position (cuts the in-memory copy instead when working in memory).
  bool SetEnd();
  bool Flush();

  // The last write time (after flushing) or the creation time. A FileTimestamp or DateTime is a
  // local time and is turned into UTC first.
  bool SetWriteTime(const FileTimestamp& local_time);
  bool SetWriteTime(const DateTime& local_time);
  bool SetCreationTime(const FileTimestamp& local_time);
  bool SetCreationTime(const DateTime& local_time);
#ifdef _WIN32
  bool SetWriteTime(const FILETIME& utc);
  bool SetCreationTime(const FILETIME& utc);
#endif

  // SeekTo(offset), then Read.
  bool ReadAt(void* buffer, int n, int offset);
  // Exactly n bytes from offset into *out (replacing it); fails when offset or n is negative or
  // offset + n exceeds the size. *out is empty on failure.
  bool ReadRange(String* out, int offset, int n);
  // The whole file into *out (replacing it); the position ends at the end.
  bool ReadAll(String* out);

  // Works on an in-memory copy from now on: reads the whole file into it, keeping the position.
  // Reads, writes, seeks and SetEnd then act on the copy; Close writes a changed copy back.
  bool WorkInMemory();
  bool WorksInMemory() const { return in_memory_; }

  // The text of the last failure of this object.
  const String& LastErrorText() const { return last_error_; }
  // The path actually opened (after temporary-name generation).
  const String& Name() const { return name_; }
  // The Win32 handle (null when closed).
  void* Handle() const { return handle_; }

 private:
  void TakeFrom(File& other);
  void SetError(const char* text) { last_error_ = text; }
  void SetSystemError(uint32_t code);
  bool SetTimes(const void* creation, const void* write);
  bool WriteToHandle(const char* bytes, int n);

  void* handle_ = nullptr;
  String name_;
  MemoryStream memory_;
  String last_error_;
  bool may_read_ = false;
  bool may_write_ = false;
  bool in_memory_ = false;
  bool memory_changed_ = false;
};

// --- whole-file and probe helpers (each opens its own File) ---

// The whole file into *out. Codes: empty name 2; the open's code; 2 GiB or more, or no memory,
// 16; a failed read 6. An empty file gives an empty *out and 0.
int LoadFile(const String& name, String* out);
// Creates or truncates the file and writes n bytes (n = kToZero measures a zero-ended text).
// Codes: empty name 2; the open's code; a failed write 7.
int SaveFile(const String& name, const void* bytes, int n);
// The file has exactly n bytes and they equal the given ones.
bool FileEquals(const String& name, const void* bytes, int n);
// A probe open (existing, no access, share both) succeeds or fails as locked (5) or denied (12).
bool FileExists(const String& name);
// A probe open for read-write (existing, share both) fails as locked (5).
bool FileInUse(const String& name);
// The size from a directory lookup of the name; -1 when absent.
int64_t FileSize(const String& name);
// Directory lookup of one name into *info (name without directory); utc false gives local times.
bool GetFileInfo(const String& name, FileInfo* info, bool utc);
// Opens for setting times and sets the last write time (a local time).
bool SetFileWriteTime(const String& name, const FileTimestamp& local_time);

// --- attributes ---

// kNoAttributes (-1) when absent.
uint32_t GetAttributes(const String& name);
bool SetAttributes(const String& name, uint32_t value);
// Only the bits of mask take the bits of value; nothing is written when the result equals the old
// value (true then). False when the file is absent or the write fails.
bool ChangeAttributes(const String& name, uint32_t value, uint32_t mask);
bool SetReadOnly(const String& name, bool on);
// Clears the given attribute bits (7 = read-only, hidden and system).
bool ClearAttributes(const String& name, uint32_t bits);
bool IsReadOnly(const String& name);

// --- delete, move, copy: bool results, the reason in the thread's last error ---

enum : unsigned {
  FDEL_KEEP_READ_ONLY = 0x1,    // do not clear the read-only attribute first
  FDEL_AT_RESTART = 0x2,        // delete at the next restart instead of now
  FDEL_TO_RECYCLE_BIN = 0x80,
};
bool DeleteFile(const String& name, unsigned options);

enum : unsigned {
  FMOVE_REPLACE = 0x1,               // the destination must exist and is replaced
  FMOVE_FAIL_IF_EXISTS = 0x2,
  FMOVE_CREATE_DIRECTORIES = 0x4,
  FMOVE_AT_RESTART = 0x8,            // success leaves the last error 170 (ERROR_BUSY): pending
  FMOVE_FAIL_IF_READ_ONLY = 0x40,    // a read-only destination fails with last error 5
  FMOVE_INTO_DIRECTORY = 0x80,       // the source's file name is appended to the destination
  FMOVE_BY_COPY = 0x100,             // copy and delete instead of renaming
};
bool MoveFile(const String& source, const String& destination, unsigned options);

enum : unsigned {
  FCOPY_FAIL_IF_EXISTS = 0x1,
  FCOPY_CREATE_DIRECTORIES = 0x2,
  FCOPY_RETRY = 0x4,                 // up to 10 attempts, 100 ms apart
  FCOPY_INTO_DIRECTORY = 0x20,       // the source's file name is appended to the destination
  FCOPY_FREE_NAME = 0x40,            // raise the number at the end of the name until it is free
  FCOPY_BY_READ_WRITE = 0x80,        // copy by reading and writing 64 KiB blocks
  FCOPY_SKIP_NON_EMPTY = 0x100,      // a destination with content makes the call return false
};
bool CopyFile(const String& source, const String& destination, unsigned options);

// --- temporary names ---

// GetTempPathA without the final backslash; "c:\temp" when that is empty.
String TempDirectory();
enum : unsigned {
  FTEMP_NO_FALLBACK = 0x1,  // do not fall back to the temporary directory
};
// Creates a unique empty file ("KWT" prefix) in directory (default: TempDirectory()) and returns
// its path; with an extension the file is renamed to carry it (trying new names up to 100 times).
// Empty when no file could be made.
String MakeTempFile(const String& directory, const String& extension, unsigned options);

// --- directories ---

// SetCurrentDirectoryA into the path (the current directory is restored); denied access counts as
// existing.
bool DirectoryExists(const String& path);
// Creates the directory with every missing parent; true when it exists afterwards.
bool CreateDirectories(const String& path);
// RemoveDirectoryA after removing one final backslash; refuses paths of 3 bytes or fewer.
bool RemoveDirectory(const String& path);
// Deletes the directory with everything in it (files by DeleteFile with the options). Refuses
// paths of 3 bytes or fewer and the Windows directory. Goes on after a failure, leaving the first
// failure's error; true only when everything was removed.
bool DeleteTree(const String& path, unsigned delete_options);
String CurrentDirectory();
bool SetCurrentDirectory(const String& path);
// %comspec% expanded; "cmd.exe" when that fails or is blank.
String CommandInterpreter();
// GetShortPathNameA; the path itself when that fails.
String ShortPath(const String& path);

// --- listings ---

// A directory search (one find handle), closed when destroyed (keeping the last error).
class FileSearch {
 public:
  FileSearch() = default;
  ~FileSearch() { FindClose(); }
  FileSearch(const FileSearch&) = delete;
  FileSearch& operator=(const FileSearch&) = delete;
  // The new search goes on with other's handle; other holds none.
  FileSearch(FileSearch&& other) noexcept : handle_(other.handle_), utc_(other.utc_) {
    other.handle_ = nullptr;
  }
  // Closes this search, then goes on with other's handle; other holds none.
  FileSearch& operator=(FileSearch&& other) noexcept {
    if (this != &other) {
      FindClose();
      handle_ = other.handle_;
      utc_ = other.utc_;
      other.handle_ = nullptr;
    }
    return *this;
  }

  // Starts a search and fills *info with the first entry; false when nothing matches. utc false
  // gives local times (for this and the following entries).
  bool FindFirst(const String& pattern, FileInfo* info, bool utc);
  // The next entry; false at the end.
  bool FindNext(FileInfo* info);
  // Closes the find handle, if any (keeping the last error).
  void FindClose();
  bool IsOpen() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
  bool utc_ = true;
};

enum : unsigned {
  FLIST_RECURSIVE = 0x2,          // also visit every subdirectory (or the pattern ends in " /s")
  FLIST_STRIP_DIRECTORY = 0x4,
  FLIST_STRIP_EXTENSION = 0x8,
  FLIST_APPEND = 0x10,            // keep what *out already holds
  FLIST_REVERSE = 0x20,
  FLIST_SORT_BY_TIME = 0x40,      // bits 6-7 = 1
  FLIST_SORT_BY_NAME = 0x80,      // bits 6-7 = 2
  FLIST_SORT_MASK = 0xC0,
  FLIST_DIRECTORIES = 0x10000,    // also list the directories
};
// The entries matching pattern as FileInfo, the pattern's directory put before each name; "." and
// ".." and names with any of "/\"<>|*?:;" are skipped. Returns the total size of the files added.
// Sorting (by last write time, or by name case-insensitively) covers the whole output.
int64_t ListFiles(const String& pattern, Vector<FileInfo>* out, unsigned options);

// --- disks ---

// The letter when the path begins with a letter and ':'; else 0.
char DriveOf(const String& path);
// Bytes free for the caller and total bytes of the drive; false on failure.
bool DiskFree(char drive, int64_t* free_bytes, int64_t* total_bytes);
// Sectors per cluster x bytes per sector; -1 on failure.
int ClusterSize(char drive);
// Bits of the drive type: removable 5, fixed 3, remote 33, CD-ROM 13, RAM disk 17, else 0.
enum : int {
  DRIVE_KIND_PRESENT = 0x1,
  DRIVE_KIND_FIXED_MEDIA = 0x2,
  DRIVE_KIND_REMOVABLE_MEDIA = 0x4,
  DRIVE_KIND_CD = 0x8,
  DRIVE_KIND_RAM = 0x10,
  DRIVE_KIND_NETWORK = 0x20,
};
int DriveKind(char drive);
bool IsNetworkDrive(char drive);
bool IsRemovableDrive(char drive);
struct VolumeInformation {
  String volume_name;
  uint32_t serial_number = 0;
  uint32_t max_component_length = 0;
  uint32_t file_system_flags = 0;
  String file_system_name;
};
// GetVolumeInformationA of the drive's root path.
bool VolumeInfo(char drive, VolumeInformation* info);
// True when the information cannot be had or the volume is read-only.
bool VolumeIsReadOnly(char drive);
// GetDriveTypeA is not DRIVE_NO_ROOT_DIR.
bool DriveExists(char letter);

}  // namespace core
