// Attributes, delete, move and copy with their option bits, temporary names and short paths.
#include "core/file.h"
#include "core/win32.h"

#include <shellapi.h>

#include <cstring>

#include "core/date_win32.h"
#include "core/deferred.h"
#include "core/file_internal.h"
#include "core/path.h"

namespace core {

namespace {

constexpr int kCopyAttempts = 10;
constexpr DWORD kRetryDelayMs = 100;
constexpr int kCopyBlock = 64 * 1024;
constexpr int kTempNameAttempts = 100;

// Copies through two Files in 64 KiB blocks; the thread's last error tells why it failed.
bool CopyByReadWrite(const String& source, const String& destination, bool fail_if_exists) {
  // Both files are locals, so each early return closes whatever has been opened by then.
  File in;
  if (in.Open(source, FOPEN_FOR_READING, kSequentialScan) != FILE_OK) return false;
  File out;
  if (out.Open(destination, fail_if_exists ? FOPEN_CREATE_NEW : FOPEN_OPEN_ALWAYS) != FILE_OK) {
    return false;
  }
  // The size is read once, before the loop. Bytes appended to the source during the copy are not
  // included, and a source that shrinks ends in a failed read.
  int64_t left = in.Size64();
  if (left < 0) return false;
  String block;
  block.SetLength(kCopyBlock);
  while (left > 0) {
    // A source of 150000 bytes is copied in pieces of 65536, 65536 and 18928.
    const int piece = left < kCopyBlock ? static_cast<int>(left) : kCopyBlock;
    if (!in.Read(block.Data(), piece)) {
      // Reading past the end is a successful ReadFile with too few bytes, so the system may have
      // set no error. The caller still needs a reason for the failure.
      if (GetLastError() == NO_ERROR) SetLastError(ERROR_HANDLE_EOF);
      return false;
    }
    if (!out.Write(block.Data(), piece)) return false;
    left -= piece;
  }
  // FOPEN_OPEN_ALWAYS keeps the old content of an existing destination. Without cutting the file
  // here, the tail of a longer old file would remain after the new bytes.
  return out.SetEnd() && out.Flush();
}

// The deferred move or deletion (an empty destination) at the next restart: MoveFileExA on
// Windows NT class systems; wininit.ini where that is missing or fails and wininit.exe exists,
// and on other systems.
bool MoveAtRestart(const String& source, const String& destination) {
  const bool nt = file_internal::IsNtClass();
  if (nt) {
    const MoveFileExAFn move_file_ex = OptionalKernel().move_file_ex;
    if (move_file_ex != nullptr) {
      DWORD flags = MOVEFILE_DELAY_UNTIL_REBOOT;
      if (!destination.IsEmpty()) flags |= MOVEFILE_REPLACE_EXISTING;
      // A null destination asks MoveFileExA to delete the source at the restart.
      if (move_file_ex(source.Text(), destination.IsEmpty() ? nullptr : destination.Text(),
                       flags)) {
        return true;
      }
    } else {
      SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    }
  }
  // The error is saved because the probe for wininit.exe makes system calls of its own that can
  // replace it. The caller gets the reason why MoveFileExA failed or was not available.
  const DWORD error = GetLastError();
  if (nt && !file_internal::WininitExists()) {
    SetLastError(error);
    return false;
  }
  // In wininit.ini the target "NUL" means deletion, and names must be in short form. ShortPath
  // returns a path it can't convert unchanged, as happens for a destination that doesn't exist
  // yet.
  const String target = destination.IsEmpty() ? String("NUL") : ShortPath(destination);
  return AddWininitRename(target, ShortPath(source));
}

}  // namespace

// --- attributes ---

uint32_t GetAttributes(const String& name) { return GetFileAttributesA(name.Text()); }

bool SetAttributes(const String& name, uint32_t value) {
  return SetFileAttributesA(name.Text(), value) != 0;
}

// Only the bits in `mask` change, and they take their value from `value`. With old attributes
// 0x21, value 0 and mask 0x01 the new attributes are 0x20. If nothing would change, the file is
// not touched and the result is true.
bool ChangeAttributes(const String& name, uint32_t value, uint32_t mask) {
  const uint32_t old_value = GetAttributes(name);
  if (old_value == kNoAttributes) return false;
  const uint32_t new_value = (old_value & ~mask) | (value & mask);
  if (new_value == old_value) return true;
  return SetAttributes(name, new_value);
}

bool SetReadOnly(const String& name, bool on) {
  return ChangeAttributes(name, on ? FILE_ATTRIBUTE_READONLY : 0, FILE_ATTRIBUTE_READONLY);
}

bool ClearAttributes(const String& name, uint32_t bits) { return ChangeAttributes(name, 0, bits); }

bool IsReadOnly(const String& name) {
  const uint32_t attributes = GetAttributes(name);
  // The test for kNoAttributes is needed because a failed query returns a value with all bits set,
  // which would otherwise look like a read-only file.
  return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// --- delete, move, copy ---

bool DeleteFile(const String& name, unsigned options) {
  if (name.IsEmpty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The system refuses to delete a read-only file, so the attribute is removed first unless the
  // caller wants such files kept. A failure here is ignored, since the deletion then reports its
  // own result.
  if ((options & FDEL_KEEP_READ_ONLY) == 0) ClearAttributes(name, FILE_ATTRIBUTE_READONLY);
  // When both options are given, the deletion at restart takes precedence over the recycle bin.
  if (options & FDEL_AT_RESTART) return MoveAtRestart(name, String());
  if (options & FDEL_TO_RECYCLE_BIN) {
    // The String's two zero bytes end the list of names that pFrom expects.
    SHFILEOPSTRUCTA operation;
    std::memset(&operation, 0, sizeof(operation));
    operation.wFunc = FO_DELETE;
    operation.pFrom = name.Text();
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOERRORUI;
    return SHFileOperationA(&operation) == 0;
  }
  return DeleteFileA(name.Text()) != 0;
}

bool MoveFile(const String& source, const String& destination_in, unsigned options) {
  if (source.IsEmpty() || destination_in.IsEmpty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!FileExists(source)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // The comparison is made with the name as passed in, before a directory option can extend it.
  if (source.Equals(destination_in)) return true;

  String destination = destination_in;
  if (options & FMOVE_INTO_DIRECTORY) destination = JoinPath(destination, FileNamePart(source));
  // This check must come before the deletions below, because DeleteFile with options 0 removes the
  // read-only attribute and would delete the protected file.
  if ((options & FMOVE_FAIL_IF_READ_ONLY) && IsReadOnly(destination)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // A change of case only is a rename of the same file: nothing to delete then.
  if (!source.EqualsNoCase(destination)) {
    // FMOVE_REPLACE demands an existing destination, while FMOVE_FAIL_IF_EXISTS demands that there
    // is none. With neither, an existing destination is deleted, except for a move by copy, which
    // overwrites it in place.
    if (options & FMOVE_REPLACE) {
      if (!FileExists(destination)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
      }
      DeleteFile(destination, 0);
    } else if (options & FMOVE_FAIL_IF_EXISTS) {
      if (FileExists(destination)) {
        SetLastError(ERROR_FILE_EXISTS);
        return false;
      }
    } else if ((options & FMOVE_BY_COPY) == 0) {
      DeleteFile(destination, 0);
    }
  }
  if (options & FMOVE_CREATE_DIRECTORIES) CreateDirectories(DirectoryPart(destination));
  if (options & FMOVE_AT_RESTART) {
    if (!MoveAtRestart(source, destination)) return false;
    SetLastError(ERROR_BUSY);  // tells the caller that the move is pending
    return true;
  }
  if (options & FMOVE_BY_COPY) {
    // The source is deleted only after the copy has succeeded, so a failed copy never costs the
    // original.
    return CopyFile(source, destination, FCOPY_BY_READ_WRITE) && DeleteFile(source, 0);
  }
  if (MoveFileA(source.Text(), destination.Text())) return true;
  // The error is taken before FileInUse, whose own open changes the thread's last error. A locked
  // destination is then reported as a sharing violation, whatever MoveFileA gave as its reason.
  DWORD error = GetLastError();
  if (FileInUse(destination)) error = ERROR_SHARING_VIOLATION;
  SetLastError(error);
  return false;
}

bool CopyFile(const String& source, const String& destination_in, unsigned options) {
  if (source.IsEmpty() || destination_in.IsEmpty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  String destination = destination_in;
  // The steps that can change the destination come first, so that the size check, the directory
  // creation and the copy all work with the final name.
  if (options & FCOPY_INTO_DIRECTORY) destination = JoinPath(destination, FileNamePart(source));
  if (options & FCOPY_FREE_NAME) {
    while (FileExists(destination)) destination = NextNumberedName(destination);
  }
  if ((options & FCOPY_SKIP_NON_EMPTY) && FileSize(destination) > 0) {
    SetLastError(ERROR_FILE_EXISTS);
    return false;
  }
  if (options & FCOPY_CREATE_DIRECTORIES) CreateDirectories(DirectoryPart(destination));

  const bool fail_if_exists = (options & FCOPY_FAIL_IF_EXISTS) != 0;
  // With FCOPY_RETRY a copy that keeps failing is tried 10 times with 9 pauses of 100 ms, so about
  // 0.9 seconds of waiting are added. Any kind of failure is retried, not just a locked file.
  const int attempts = (options & FCOPY_RETRY) ? kCopyAttempts : 1;
  for (int attempt = 1;; ++attempt) {
    const bool copied = (options & FCOPY_BY_READ_WRITE)
                            ? CopyByReadWrite(source, destination, fail_if_exists)
                            : CopyFileA(source.Text(), destination.Text(), fail_if_exists) != 0;
    if (copied) return true;
    if (attempt >= attempts) return false;
    const DWORD error = GetLastError();
    Sleep(kRetryDelayMs);
    // The reason of the failed attempt is put back after the pause.
    SetLastError(error);
  }
}

// --- temporary names ---

String TempDirectory() {
  String path;
  char buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof(buffer), buffer);
  // When the buffer is too small, GetTempPathA returns the size it needs and no usable path. Such
  // a length is rejected here and leads to the fixed fallback directory.
  if (length > 0 && length < sizeof(buffer)) path.Assign(buffer, static_cast<int>(length));
  if (path.EndsWith('\\')) path.DeleteLast(1);
  if (path.IsEmpty()) path = "c:\\temp";
  return path;
}

// Returns the name of a file that already exists and is empty, or an empty String if none could be
// created. The caller owns the file and has to delete it. If no free name with the wanted
// extension is found, the result keeps the system's extension.
String MakeTempFile(const String& directory, const String& extension, unsigned options) {
  const String folder = directory.IsEmpty() ? TempDirectory() : directory;
  auto create = [&](String* out) {
    char buffer[MAX_PATH + 1];
    // The number 0 makes the system choose a unique name and create the file, which reserves the
    // name against other programs.
    if (GetTempFileNameA(folder.Text(), "KWT", 0, buffer) != 0) {
      *out = buffer;
      return true;
    }
    if (options & FTEMP_NO_FALLBACK) return false;
    if (GetTempFileNameA(TempDirectory().Text(), "KWT", 0, buffer) != 0) {
      *out = buffer;
      return true;
    }
    return false;
  };

  String created;
  if (!create(&created)) return String();
  if (extension.IsEmpty()) return created;
  for (int attempt = 1;; ++attempt) {
    String renamed = created;
    ChangeExtension(&renamed, extension);
    // A file that already carries the new name belongs to someone else: it is not replaced.
    if (MoveFile(created, renamed, FMOVE_FAIL_IF_EXISTS)) return renamed;
    if (attempt >= kTempNameAttempts) return created;
    String next;
    // The next file is created while the last one still exists, so the system can't hand out the
    // same name again. Only then is the old one deleted.
    if (!create(&next)) return created;
    DeleteFileA(created.Text());
    created = next;
  }
}

String ShortPath(const String& path) {
  const int size = path.Length() * 2 > MAX_PATH ? path.Length() * 2 : MAX_PATH;
  String buffer;
  buffer.SetLength(size);
  const DWORD length = GetShortPathNameA(path.Text(), buffer.Data(), static_cast<DWORD>(size));
  // A length of at least the buffer size is the size required, not a result. In that case and on
  // failure, for example for a missing file, the path comes back unchanged.
  if (length == 0 || length >= static_cast<DWORD>(size)) return path;
  buffer.SetLength(static_cast<int>(length));
  return buffer;
}

}  // namespace core
