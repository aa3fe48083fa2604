// File: the open with its options and retries, byte-exact reads and writes with their texts,
// positions, times, in-memory working; and the whole-file and probe helpers.
#include "core/file.h"

#include <climits>
#include <cstring>

#include "core/fatal.h"
#include "core/file_internal.h"
#include "core/handles_win32.h"
#include "core/path.h"

namespace core {

namespace file_internal {

String SystemErrorText(uint32_t code) {
  String text;
  if (code == 0) return text;
  if (code == 1124) return String("Unknown");
  LocalMemory buffer;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
  // through the pointer passed as the buffer. Inserts are ignored because there are no arguments
  // to fill placeholders such as %1.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 1024, reinterpret_cast<char*>(buffer.Receive()), 0, nullptr);
  if (length > 0 && buffer.IsValid()) {
    text.Assign(static_cast<const char*>(buffer.Get()), static_cast<int>(length));
    text.TrimRight(" \t\r\n");
  }
  return text;
}

String WindowsDirectory() {
  char buffer[MAX_PATH + 1];
  const UINT length = GetWindowsDirectoryA(buffer, sizeof(buffer));
  String path;
  if (length > 0 && length < sizeof(buffer)) path.Assign(buffer, static_cast<int>(length));
  // A root such as "C:\" has 3 characters and keeps its backslash, since "C:" would mean something
  // else.
  if (path.Length() > 3 && path.EndsWith('\\')) path.DeleteLast(1);
  return path;
}

bool IsNtClass() { return (GetVersion() & 0x80000000u) == 0; }

bool WininitExists() {
  const DWORD attributes =
      GetFileAttributesA(JoinPath(WindowsDirectory(), "wininit.exe").Text());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace file_internal

namespace {

// Larger writes are split into pieces of 1 MiB: 2.5 MiB take three calls.
constexpr int kWritePiece = 1 << 20;
constexpr int kOpenAttempts = 6;
constexpr DWORD kRetryDelayMs = 100;

DWORD Disposition(uint32_t options) {
  switch (options & FOPEN_DISPOSITION) {
    case FOPEN_OPEN_EXISTING: return OPEN_EXISTING;
    case FOPEN_CREATE_NEW: return CREATE_NEW;
    case FOPEN_CREATE_ALWAYS: return CREATE_ALWAYS;
    default: return OPEN_ALWAYS;
  }
}

}  // namespace

File::~File() {
  // Declared before Close so that it is destroyed after it and spans the system calls made there.
  // CopyByReadWrite, for one, reads the reason of a failure after its files have been destroyed.
  KeepLastError keep;
  Close();
}

File::File(File&& other) noexcept { TakeFrom(other); }

File& File::operator=(File&& other) noexcept {
  // Without this test a self-assignment would close the file and then take over its cleared state.
  if (this != &other) {
    KeepLastError keep;
    Close();
    TakeFrom(other);
  }
  return *this;
}

// Doesn't close a handle this object may hold, so the assignment calls Close first. Afterwards
// `other` is a closed file: with its handle null, its destructor can't close the handle that now
// belongs here.
void File::TakeFrom(File& other) {
  handle_ = other.handle_;
  name_ = static_cast<String&&>(other.name_);
  memory_ = static_cast<MemoryStream&&>(other.memory_);
  last_error_ = static_cast<String&&>(other.last_error_);
  may_read_ = other.may_read_;
  may_write_ = other.may_write_;
  in_memory_ = other.in_memory_;
  memory_changed_ = other.memory_changed_;
  other.handle_ = nullptr;
  other.name_.Clear();
  other.memory_.Clear();
  other.last_error_.Clear();
  other.may_read_ = false;
  other.may_write_ = false;
  other.in_memory_ = false;
  other.memory_changed_ = false;
}

int File::Open(const String& name, uint32_t options, uint32_t attributes) {
  // An object can be opened again without a Close by the caller. Changes made in memory to the
  // previous file are written back at this point, even if the new open then fails.
  Close();
  const uint32_t name_kind = options & FOPEN_NAME_KIND;
  // FOPEN_TEMP is the one kind that doesn't use the name, so there an empty one is allowed.
  if (name.IsEmpty() && name_kind != FOPEN_TEMP) {
    name_.Clear();
    return FILE_ERROR_INVALID_NAME;
  }

  const bool may_write = (options & FOPEN_NO_WRITE) == 0;
  const bool may_read = (options & FOPEN_NO_READ) == 0;
  // Without read (write) access the file is shared for reading (writing) as well when it is
  // shared for the other kind: an object that does not use a kind of access does not lock it.
  uint32_t share_bits = options & (FOPEN_SHARE_READ | FOPEN_SHARE_WRITE);
  DWORD access = 0;
  if (may_read) {
    access |= GENERIC_READ;
  } else if (share_bits & FOPEN_SHARE_WRITE) {
    share_bits |= FOPEN_SHARE_READ;
  }
  if (may_write) {
    access |= GENERIC_WRITE;
  } else if (share_bits & FOPEN_SHARE_READ) {
    share_bits |= FOPEN_SHARE_WRITE;
  }
  const DWORD share = ((share_bits & FOPEN_SHARE_READ) ? FILE_SHARE_READ : 0) |
                      ((share_bits & FOPEN_SHARE_WRITE) ? FILE_SHARE_WRITE : 0) |
                      ((options & FOPEN_SHARE_DELETE) ? FILE_SHARE_DELETE : 0);

  DWORD disposition = Disposition(options);
  String path;
  switch (name_kind) {
    case FOPEN_TEMP:
      path = MakeTempFile(String(), String(), 0);
      // MakeTempFile has already created the file, so a disposition such as CREATE_NEW from the
      // options would fail on it.
      disposition = CREATE_ALWAYS;
      break;
    case FOPEN_TEMP_IN_DIR:
      path = MakeTempFile(name, String(), 0);
      disposition = CREATE_ALWAYS;
      break;
    case FOPEN_TEMP_BESIDE:
      path = MakeTempFile(DirectoryPart(name), String(), 0);
      disposition = CREATE_ALWAYS;
      break;
    case FOPEN_IN_TEMP_DIR:
      path = JoinPath(TempDirectory(), name);
      break;
    default:
      path = name;
      break;
  }
  // Stored before the open is tried, so that the actual path, including a generated temporary
  // name, is known for the message after a failure.
  name_ = path;

  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  for (int attempt = 1;; ++attempt) {
    handle = CreateFileA(path.Text(), access, share, nullptr, disposition, attributes, nullptr);
    if (handle != INVALID_HANDLE_VALUE) break;
    error = GetLastError();
    // Only a sharing violation is worth waiting for, as the other program may soon close the file.
    // A file that stays locked costs 6 attempts and 5 pauses, about half a second.
    if (error != ERROR_SHARING_VIOLATION || attempt == kOpenAttempts) break;
    Sleep(kRetryDelayMs);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    bool read_only = false;
    // The attribute matters only for telling a read-only file from other denied access, so it is
    // queried in that case alone.
    if (error == ERROR_ACCESS_DENIED && may_write) {
      const DWORD file_attributes = GetFileAttributesA(path.Text());
      read_only = file_attributes != INVALID_FILE_ATTRIBUTES &&
                  (file_attributes & FILE_ATTRIBUTE_READONLY) != 0;
    }
    // The attribute query may have replaced the error of the open, which callers read with
    // GetLastError.
    SetLastError(error);
    return FileErrorFromSystem(error, may_write, read_only);
  }

  // The members are set only after success; after a failed open the object stays closed, as Close
  // left it.
  handle_ = handle;
  may_read_ = may_read;
  may_write_ = may_write;
  // The position is moved to the end once, here. A later seek moves it away, and writes then go to
  // the new place.
  if (options & FOPEN_APPEND) SetFilePointer(handle_, 0, nullptr, FILE_END);
  // A probe only wants the result code: FILE_OK is returned, but the object is closed again.
  if (options & FOPEN_PROBE) Close();
  return FILE_OK;
}

int File::OpenRequired(const String& name, uint32_t options, uint32_t attributes) {
  const int code = Open(name, options, attributes);
  if (code != FILE_OK) {
    last_error_ = FileErrorText(code);
    if (options & FOPEN_REQUIRED) {
      // `name_` holds the path really tried, which can differ from `name` for temporary files. It
      // is empty if the open was refused for its empty name.
      const String& path = name_.IsEmpty() ? name : name_;
      Fatal("Failed to open required file:\r\n%s\r\n\r\n%s", path.Text(), last_error_.Text());
    }
  }
  return code;
}

// Writes changes made in memory back, releases the handle and resets the access flags. The name
// and the last error text stay readable. Calling it on a closed file does no harm, as the handle
// is then null.
void File::Close() {
  if (handle_ != nullptr) {
    if (in_memory_ && memory_changed_) {
      // The changed copy replaces the whole file.
      if (SetFilePointer(handle_, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) {
        // WriteToHandle is called directly because Write would go to the memory copy while
        // `in_memory_` is set. The file is cut to the new length only when all bytes have been
        // written.
        if (WriteToHandle(memory_.Data().Text(), memory_.Size())) SetEndOfFile(handle_);
      }
    }
    CloseHandle(handle_);
    handle_ = nullptr;
  }
  memory_.Clear();
  may_read_ = false;
  may_write_ = false;
  in_memory_ = false;
  memory_changed_ = false;
}

void File::SetSystemError(uint32_t code) { last_error_ = file_internal::SystemErrorText(code); }

// Succeeds only if all `n` bytes were read; a shorter rest is an error, though the position has
// then moved and the buffer may be partly filled. Zero bytes succeed even on a closed file.
// ReadSome is the call for blocks of unknown length.
bool File::Read(void* buffer, int n) {
  if (n == 0) return true;
  if (n < 0) {
    last_error_.Format("Illegal block size %d", n);
    return false;
  }
  if (buffer == nullptr) {
    SetError("read(NULL)");
    return false;
  }
  if (handle_ == nullptr) {
    SetError("File not open");
    return false;
  }
  if (!may_read_) {
    SetError("Read access denied");
    return false;
  }
  if (in_memory_) {
    if (memory_.Read(buffer, n)) return true;
    SetError("Read past end of file");
    return false;
  }
  DWORD got = 0;
  if (!ReadFile(handle_, buffer, static_cast<DWORD>(n), &got, nullptr)) {
    SetSystemError(GetLastError());
    return false;
  }
  if (got < static_cast<DWORD>(n)) {
    SetError("Read past end of file");
    return false;
  }
  return true;
}

// Returns the number of bytes read, which may be less than `max`. A result of 0 means either the
// end of the file or a failure, and only a failure on the handle sets the error text.
int File::ReadSome(void* buffer, int max) {
  if (max <= 0) {
    last_error_.Format("Illegal block size %d", max);
    return 0;
  }
  if (buffer == nullptr) {
    SetError("NULL block pointer");
    return 0;
  }
  if (handle_ == nullptr) {
    SetError("File not open");
    return 0;
  }
  if (!may_read_) {
    SetError("Read access denied");
    return 0;
  }
  if (in_memory_) return memory_.ReadSome(buffer, max);
  DWORD got = 0;
  if (!ReadFile(handle_, buffer, static_cast<DWORD>(max), &got, nullptr)) {
    SetSystemError(GetLastError());
    return 0;
  }
  return static_cast<int>(got);
}

bool File::WriteToHandle(const char* bytes, int n) {
  while (n > 0) {
    const int piece = n < kWritePiece ? n : kWritePiece;
    DWORD written = 0;
    if (!WriteFile(handle_, bytes, static_cast<DWORD>(piece), &written, nullptr)) {
      SetSystemError(GetLastError());
      return false;
    }
    // A short write (Wine's answer on a drive that fills up) goes on with the rest, so that the
    // next call fails with the system's own reason, the full drive, rather than none.
    if (written == 0) {
      SetError("Not all data could be written");
      return false;
    }
    // After a short write of 300 out of 1000 bytes, the pointer moves on by 300 and the loop
    // continues with the remaining 700.
    bytes += written;
    n -= static_cast<int>(written);
  }
  return true;
}

bool File::Write(const void* bytes, int n) {
  if (n == 0) return true;
  if (n < 0) {
    SetError("Illegal block size");
    return false;
  }
  // Close resets `may_write_`, so a write to a closed file normally ends here with this message.
  if (!may_write_) {
    SetError("Write access denied");
    return false;
  }
  if (bytes == nullptr) {
    SetError("NULL block pointer");
    return false;
  }
  if (in_memory_) {
    if (!memory_.Write(bytes, n)) {
      SetError("Not all data could be written");
      return false;
    }
    // Marks the copy for writing back. The change reaches the disk only in Close.
    memory_changed_ = true;
    return true;
  }
  if (handle_ == nullptr) return false;
  return WriteToHandle(static_cast<const char*>(bytes), n);
}

int File::Position() {
  if (handle_ == nullptr) return -1;
  if (in_memory_) return memory_.Position();
  LONG high = 0;
  // 0xFFFFFFFF is both the failure value and a possible low half of a position, and a successful
  // call need not clear the last error. Clearing it first makes the check below reliable; the seek
  // methods do the same.
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(handle_, 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
  return static_cast<int>(low);
}

bool File::SeekTo64(int64_t offset) {
  if (handle_ == nullptr) return false;
  if (in_memory_) {
    // The memory copy is addressed with int, so a larger offset is refused rather than cut off by
    // the cast.
    return offset >= 0 && offset <= INT_MAX && memory_.SeekTo(static_cast<int>(offset));
  }
  // The offset is passed in two halves: 0x100000010 gives high 1 and low 0x10.
  LONG high = static_cast<LONG>(offset >> 32);
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(handle_, static_cast<LONG>(offset & 0xFFFFFFFF), &high,
                                   FILE_BEGIN);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

bool File::SeekTo(int offset) {
  if (handle_ == nullptr) return false;
  if (in_memory_) return memory_.SeekTo(offset);
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(handle_, offset, nullptr, FILE_BEGIN);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

bool File::SeekBy(int delta) {
  if (handle_ == nullptr) return false;
  if (in_memory_) return memory_.SeekBy(delta);
  // The high half extends the sign of `delta` to 64 bits. For -10 the halves are 0xFFFFFFFF and
  // 0xFFFFFFF6; with a high half of 0 the system would see a large forward move.
  LONG high = delta < 0 ? -1 : 0;
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(handle_, delta, &high, FILE_CURRENT);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

bool File::SeekFromEnd(int delta) {
  if (handle_ == nullptr) return false;
  // The memory copy is positioned in two steps: first to its end, then by `delta`, which is
  // normally negative.
  if (in_memory_) return memory_.SeekTo(memory_.Size()) && memory_.SeekBy(delta);
  LONG high = delta < 0 ? -1 : 0;
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(handle_, delta, &high, FILE_END);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

// A closed file gives position -1 and therefore false.
bool File::HasMore() {
  const int position = Position();
  return position >= 0 && position < Size();
}

int File::Size() {
  if (handle_ == nullptr) return -1;
  if (in_memory_) return memory_.Size();
  LONG saved_high = 0;
  SetLastError(NO_ERROR);
  // The size is found by moving to the end, so the current position is saved in both halves and
  // restored afterwards.
  const DWORD saved_low = SetFilePointer(handle_, 0, &saved_high, FILE_CURRENT);
  if (saved_low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
  LONG end_high = 0;
  const DWORD end_low = SetFilePointer(handle_, 0, &end_high, FILE_END);
  SetFilePointer(handle_, static_cast<LONG>(saved_low), &saved_high, FILE_BEGIN);
  return static_cast<int>(end_low);
}

// Unlike Size, this asks the system for the file's data and never moves the position. It also
// covers files of 4 GiB and more: high 1 and low 0 give 4294967296.
int64_t File::Size64() {
  if (handle_ == nullptr) return -1;
  if (in_memory_) return memory_.Size();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle_, &info)) return -1;
  return (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

// Makes the current position the end of the file, so the caller seeks or writes to the wanted
// length first. For a file worked on in memory only the copy is cut, and Close carries that over
// to the disk.
bool File::SetEnd() {
  if (handle_ == nullptr) return false;
  if (in_memory_) {
    if (!may_write_) {
      SetError("Write access denied");
      return false;
    }
    memory_.Truncate();
    memory_changed_ = true;
    return true;
  }
  return SetEndOfFile(handle_) != 0;
}

bool File::Flush() {
  if (handle_ == nullptr) return false;
  return FlushFileBuffers(handle_) != 0;
}

bool File::SetTimes(const void* creation, const void* write) {
  if (handle_ == nullptr) return false;
  // A null pointer leaves that time as it is. The last access time is always passed as null and so
  // never set.
  return SetFileTime(handle_, static_cast<const FILETIME*>(creation), nullptr,
                     static_cast<const FILETIME*>(write)) != 0;
}

bool File::SetWriteTime(const FILETIME& utc) {
  if (handle_ == nullptr) return false;
  // Pending data is flushed before the time is set. The result is ignored, so a failed flush
  // doesn't prevent setting the time.
  Flush();
  return SetTimes(nullptr, &utc);
}

bool File::SetCreationTime(const FILETIME& utc) { return SetTimes(&utc, nullptr); }

bool File::SetWriteTime(const FileTimestamp& local_time) {
  FILETIME utc;
  // If the local time can't be converted, the file's time is not touched. The DateTime overload
  // goes through this one after turning its value into a FileTimestamp.
  return local_time.ToUtcFileTime(&utc) && SetWriteTime(utc);
}

bool File::SetWriteTime(const DateTime& local_time) {
  FileTimestamp time;
  time.Set(local_time);
  return SetWriteTime(time);
}

bool File::SetCreationTime(const FileTimestamp& local_time) {
  FILETIME utc;
  return local_time.ToUtcFileTime(&utc) && SetCreationTime(utc);
}

bool File::SetCreationTime(const DateTime& local_time) {
  FileTimestamp time;
  time.Set(local_time);
  return SetCreationTime(time);
}

bool File::ReadAt(void* buffer, int n, int offset) { return SeekTo(offset) && Read(buffer, n); }

bool File::ReadRange(String* out, int offset, int n) {
  out->Clear();
  if (offset < 0 || n < 0) return false;
  const int64_t size = Size64();
  // The sum is formed in 64 bits: offset 2147483000 plus 1000 bytes would overflow an int. A range
  // reaching past the end is refused as a whole, with `out` empty.
  if (size < 0 || static_cast<int64_t>(offset) + n > size) return false;
  if (!SeekTo(offset)) return false;
  return ReadBytes(*this, out, n);
}

bool File::ReadAll(String* out) {
  out->Clear();
  const int64_t size = Size64();
  if (size < 0) return false;
  if (size > INT_MAX - 4096) {
    SetError("The file is too large to load into memory.");
    return false;
  }
  // Reading starts at the beginning whatever the position was, and the old position is not
  // restored.
  if (!SeekTo(0)) return false;
  return ReadBytes(*this, out, static_cast<int>(size));
}

// Loads the whole file into `memory_`, after which reads, writes and seeks use the copy. The
// handle stays open, because Close needs it to write changes back. A second call succeeds at once
// and keeps changes already made.
bool File::WorkInMemory() {
  if (handle_ == nullptr) {
    SetError("File not open");
    return false;
  }
  if (in_memory_) return true;
  if (!may_read_) {
    SetError("Read access denied");
    return false;
  }
  // Taken before ReadAll, which moves the position. The copy then continues where the file stood.
  const int position = Position();
  String copy;
  if (!ReadAll(&copy)) return false;
  memory_.Assign(static_cast<String&&>(copy));
  memory_.SeekTo(position < 0 ? 0 : position);
  // Set only after the content has been loaded, since ReadAll must still read from the handle and
  // not from the empty copy.
  in_memory_ = true;
  memory_changed_ = false;
  return true;
}

// --- whole-file and probe helpers ---

int LoadFile(const String& name, String* out) {
  out->Clear();
  if (name.IsEmpty()) return FILE_ERROR_INVALID_NAME;
  File file;
  // Reading all of a file at once locks nothing against its deletion: a file that another
  // handle will delete when it closes (the installation's step log) can still be read.
  const int code = file.Open(name, FOPEN_FOR_READING | FOPEN_SHARE_DELETE, kSequentialScan);
  if (code != FILE_OK) return code;
  const int64_t size = file.Size64();
  if (size < 0) return FILE_ERROR_READ;
  // A String holds at most INT_MAX - 2 bytes (its two zero bytes follow the content).
  if (size > INT_MAX - 2) return FILE_ERROR_TOO_LARGE;
  // An empty file is a success with an empty `out`, with no need to allocate or read.
  if (size == 0) return FILE_OK;
  // A failed allocation is reported as a file too large for memory.
  if (!out->TrySetLength(static_cast<int>(size))) return FILE_ERROR_TOO_LARGE;
  if (!file.Read(out->Data(), static_cast<int>(size))) {
    // A partial read must not look like content, so the String is emptied before the error is
    // returned.
    out->Clear();
    return FILE_ERROR_READ;
  }
  return FILE_OK;
}

int SaveFile(const String& name, const void* bytes, int n) {
  if (name.IsEmpty()) return FILE_ERROR_INVALID_NAME;
  // With kToZero the bytes are a text that ends at its first zero byte, which is not written. A
  // null pointer then counts as an empty text.
  if (n == kToZero) {
    n = bytes == nullptr ? 0 : static_cast<int>(std::strlen(static_cast<const char*>(bytes)));
  }
  File file;
  const int code = file.Open(name, FOPEN_FOR_WRITING);
  if (code != FILE_OK) return code;
  // The file has been opened by now, so a refused or failed write can leave a new or incomplete
  // file behind.
  if (!file.Write(bytes, n)) return FILE_ERROR_WRITE;
  return FILE_OK;
}

bool FileEquals(const String& name, const void* bytes, int n) {
  if (n < 0 || (n > 0 && bytes == nullptr)) return false;
  File file;
  if (file.Open(name, FOPEN_FOR_READING, kSequentialScan) != FILE_OK) return false;
  // Files of different length can't be equal, so their content isn't read. For `n` of 0 the answer
  // is true exactly when the file exists, can be opened and is empty.
  if (file.Size64() != n) return false;
  constexpr int kBlock = 4096;
  char block[kBlock];
  const char* expected = static_cast<const char*>(bytes);
  for (int done = 0; done < n;) {
    const int piece = n - done < kBlock ? n - done : kBlock;
    if (!file.Read(block, piece) || std::memcmp(block, expected + done, piece) != 0) return false;
    done += piece;
  }
  return true;
}

bool FileExists(const String& name) {
  File file;
  const int code = file.Open(name, 0xB19);
  // A refusal because of a lock or missing rights still counts as existing. For a locked file the
  // answer takes about half a second, as Open goes through its retries first.
  return code == FILE_OK || code == FILE_ERROR_LOCKED || code == FILE_ERROR_ACCESS_DENIED;
}

bool FileInUse(const String& name) {
  File file;
  // True only if the file is still locked after all attempts of Open, so a short lock that ends in
  // the meantime isn't reported.
  return file.Open(name, 0xB01) == FILE_ERROR_LOCKED;
}

bool SetFileWriteTime(const String& name, const FileTimestamp& local_time) {
  File file;
  if (file.Open(name, FOPEN_FOR_SETTING_TIMES) != FILE_OK) return false;
  // The file is closed by the destructor on return.
  return file.SetWriteTime(local_time);
}

}  // namespace core
