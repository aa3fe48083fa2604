// Directories, directory searches and listings, and the directory lookups of one name.
#include <cstdlib>

#include "core/file.h"
#include "core/file_internal.h"
#include "core/path.h"

namespace core {

namespace {

// Bytes that never stand in a name a listing returns.
constexpr char kBadNameBytes[] = "/\\\"<>|*?:;";

bool IsDotEntry(const String& name) { return name.Equals(".") || name.Equals(".."); }

void FillInfo(const WIN32_FIND_DATAA& data, bool utc, FileInfo* info) {
  *info = FileInfo();
  info->attributes = data.dwFileAttributes;
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined. A
  // high half of 1 and a low half of 5 give 4,294,967,301 bytes.
  info->size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info->name = data.cFileName;
  info->short_name = data.cAlternateFileName;
  if (utc) {
    info->last_access_time.SetFromFileTime(data.ftLastAccessTime);
    info->last_write_time.SetFromFileTime(data.ftLastWriteTime);
    info->creation_time.SetFromFileTime(data.ftCreationTime);
  } else {
    info->last_access_time.SetLocalFromFileTime(data.ftLastAccessTime);
    info->last_write_time.SetLocalFromFileTime(data.ftLastWriteTime);
    info->creation_time.SetLocalFromFileTime(data.ftCreationTime);
  }
}

// Lists the entries of one directory matching name_part, and its subdirectories when recursive.
int64_t ListInto(const String& directory, const String& name_part, bool recursive,
                 bool with_directories, Vector<FileInfo>* out) {
  // Two passes are needed because a pattern such as "*.txt" would miss subdirectories whose own
  // names don't match: the first collects the matches, the second walks "*" for directories to
  // descend into. A directory's own matches therefore come before those of its subdirectories.
  int64_t total = 0;
  FileSearch search;
  FileInfo info;
  if (search.FindFirst(JoinPath(directory, name_part), &info, false)) {
    do {
      // In a do-while loop, continue still evaluates the condition, so a skipped entry moves the
      // search on.
      if (IsDotEntry(info.name) || info.name.FindAnyOf(kBadNameBytes) >= 0) continue;
      if (info.IsDirectory() && !with_directories) continue;
      if (!info.IsDirectory()) total += info.size;
      // The path is joined only after the byte check, because the backslash and colon of a full
      // path would fail it.
      info.name = JoinPath(directory, info.name);
      out->Append(info);
    } while (search.FindNext(&info));
  }
  search.FindClose();
  if (!recursive) return total;
  if (search.FindFirst(JoinPath(directory, "*"), &info, false)) {
    do {
      if (!info.IsDirectory() || IsDotEntry(info.name) ||
          info.name.FindAnyOf(kBadNameBytes) >= 0) {
        continue;
      }
      // This search stays open during the recursion, so one find handle is held per level of
      // depth.
      total += ListInto(JoinPath(directory, info.name), name_part, true, with_directories, out);
    } while (search.FindNext(&info));
  }
  return total;
}

// True when path names a directory that DirectoryExists would find, learnt from its attributes
// alone: a lookup that opens nothing, where DirectoryExists opens the directory and the current one
// again. A path too long to become the current directory is left to DirectoryExists.
bool IsEnterableDirectory(const String& path) {
  // False here doesn't prove that the directory is missing, so callers ask DirectoryExists next.
  if (path.Length() >= MAX_PATH - 2) return false;
  const DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesA(path.Text());
  SetLastError(error);
  // A linked directory may point nowhere: only entering it tells.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Names that differ only in case, such as "A.txt" and "a.txt", are ordered by the exact
// comparison, which keeps their order definite.
int CompareByName(const FileInfo& a, const FileInfo& b) {
  const int no_case = a.name.CompareNoCase(b.name);
  return no_case != 0 ? no_case : a.name.Compare(b.name);
}

int CompareByWriteTime(const FileInfo& a, const FileInfo& b) {
  return a.last_write_time.Compare(b.last_write_time);
}

}  // namespace

// --- directory searches ---

bool FileSearch::FindFirst(const String& pattern, FileInfo* info, bool utc) {
  // A reused search gives up its old handle first. If nothing matches, handle_ stays null, so
  // FindNext returns false and *info is untouched.
  FindClose();
  WIN32_FIND_DATAA data;
  const HANDLE handle = FindFirstFileA(pattern.Text(), &data);
  // The system reports failure as INVALID_HANDLE_VALUE, while this class marks "closed" with null,
  // so that value must not reach handle_.
  if (handle == INVALID_HANDLE_VALUE) return false;
  handle_ = handle;
  utc_ = utc;
  FillInfo(data, utc_, info);
  return true;
}

bool FileSearch::FindNext(FileInfo* info) {
  if (handle_ == nullptr) return false;
  WIN32_FIND_DATAA data;
  // The end of the listing and a real error both give false; the thread's last error tells them
  // apart. The handle stays open until FindClose.
  if (!FindNextFileA(handle_, &data)) return false;
  FillInfo(data, utc_, info);
  return true;
}

void FileSearch::FindClose() {
  if (handle_ == nullptr) return;
  // The destructor runs this on return paths, where the closing call could otherwise overwrite the
  // error the caller is about to read.
  const DWORD error = GetLastError();
  ::FindClose(handle_);
  handle_ = nullptr;
  SetLastError(error);
}

bool GetFileInfo(const String& name, FileInfo* info, bool utc) {
  FileSearch search;
  return search.FindFirst(name, info, utc);
}

int64_t FileSize(const String& name) {
  FileInfo info;
  // An empty file gives 0, so -1 stands for a failed lookup alone.
  return GetFileInfo(name, &info, true) ? info.size : -1;
}

int64_t ListFiles(const String& pattern_in, Vector<FileInfo>* out, unsigned options) {
  if ((options & FLIST_APPEND) == 0) out->Clear();
  String pattern = pattern_in;
  bool recursive = (options & FLIST_RECURSIVE) != 0;
  // "C:\data\*.txt /s" becomes a recursive search for "C:\data\*.txt". The suffix must go before
  // the pattern is split into directory and name.
  if (pattern.EndsWith(" /s")) {
    pattern.DeleteLast(3);
    recursive = true;
  }
  const int first_new = out->Count();
  const int64_t total = ListInto(DirectoryPart(pattern), FileNamePart(pattern), recursive,
                                 (options & FLIST_DIRECTORIES) != 0, out);

  // Sorting precedes stripping, so name order compares names with their directories. With both
  // sort bits set, or neither, the entries stay in the order found and FLIST_REVERSE has no
  // effect.
  const unsigned sort = options & FLIST_SORT_MASK;
  if (sort == FLIST_SORT_BY_TIME || sort == FLIST_SORT_BY_NAME) {
    int (*compare)(const FileInfo&, const FileInfo&) =
        sort == FLIST_SORT_BY_TIME ? CompareByWriteTime : CompareByName;
    if (options & FLIST_REVERSE) {
      out->Sort([compare](const FileInfo& a, const FileInfo& b) { return compare(b, a); });
    } else {
      out->Sort(compare);
    }
  }
  if (options & (FLIST_STRIP_DIRECTORY | FLIST_STRIP_EXTENSION)) {
    for (int i = first_new; i < out->Count(); ++i) {
      String& name = out->At(i).name;
      if (options & FLIST_STRIP_DIRECTORY) name = FileNamePart(name);
      if (options & FLIST_STRIP_EXTENSION) RemoveExtension(&name);
    }
  }
  return total;
}

// --- directories ---

String CurrentDirectory() {
  String path;
  // The first call counts the ending null, the second doesn't: "C:\Temp" gives 8, then 7. A second
  // result of 8 or more means that the directory changed to a longer one in between, and the path
  // is returned empty.
  const DWORD needed = GetCurrentDirectoryA(0, nullptr);
  if (needed == 0) return path;
  path.SetLength(static_cast<int>(needed));
  const DWORD length = GetCurrentDirectoryA(needed, path.Data());
  path.SetLength(length < needed ? static_cast<int>(length) : 0);
  return path;
}

bool SetCurrentDirectory(const String& path) { return SetCurrentDirectoryA(path.Text()) != 0; }

bool DirectoryExists(const String& path) {
  // The current directory belongs to the whole process, so it is put back after a successful
  // entry. A failed attempt leaves it unchanged.
  const String saved = CurrentDirectory();
  if (SetCurrentDirectoryA(path.Text())) {
    SetCurrentDirectoryA(saved.Text());
    return true;
  }
  return GetLastError() == ERROR_ACCESS_DENIED;
}

bool CreateDirectories(const String& path) {
  if (path.IsEmpty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The attribute lookup comes first because it usually spares the change of current directory.
  if (IsEnterableDirectory(path) || DirectoryExists(path)) return true;
  const String parent = DirectoryPart(path);
  if (parent.Equals(path)) return true;
  // Missing parents are made from the top down. For "C:\a\b\c" with only "C:\a" present, the
  // recursive call creates "C:\a\b" before this one creates "c". A parent of at most 3 characters,
  // such as "C:\", is not created.
  if (parent.Length() > 3 && !IsEnterableDirectory(parent) && !DirectoryExists(parent) &&
      !CreateDirectories(parent)) {
    return false;
  }
  // The result is ignored because another process may have created the directory meanwhile; the
  // check below decides.
  CreateDirectoryA(path.Text(), nullptr);
  return IsEnterableDirectory(path) || DirectoryExists(path);
}

bool RemoveDirectory(const String& path_in) {
  if (path_in.Length() <= 3) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  String path = path_in;
  if (path.EndsWith('\\')) path.DeleteLast(1);
  return RemoveDirectoryA(path.Text()) != 0;
}

bool DeleteTree(const String& path_in, unsigned delete_options) {
  if (path_in.Length() <= 3) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The recursion passes through these checks again, so a Windows directory deeper in the tree is
  // refused too.
  if (SamePath(path_in, file_internal::WindowsDirectory())) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  String path = path_in;
  if (path.EndsWith('\\')) path.DeleteLast(1);

  // Every entry is collected first, so that the walk never reads a directory it is changing.
  Vector<FileInfo> entries;
  FileSearch search;
  FileInfo info;
  if (search.FindFirst(JoinPath(path, "*"), &info, true)) {
    do {
      // Unlike ListInto, this loop filters no odd names, since anything left behind would keep the
      // directory from being removed.
      if (IsDotEntry(info.name)) continue;
      info.name = JoinPath(path, info.name);
      entries.Append(info);
    } while (search.FindNext(&info));
  }
  // An open search handle would keep the directory itself from disappearing.
  search.FindClose();
  DWORD first_error = NO_ERROR;
  for (int i = 0; i < entries.Count(); ++i) {
    const FileInfo& entry = entries.At(i);
    bool removed;
    if (entry.IsDirectory() && (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // A linked directory is removed as a link; what it points to is not part of the tree.
      removed = RemoveDirectoryA(entry.name.Text()) != 0;
    } else if (entry.IsDirectory()) {
      removed = DeleteTree(entry.name, delete_options);
    } else {
      removed = DeleteFile(entry.name, delete_options);
    }
    if (!removed && first_error == NO_ERROR) {
      first_error = GetLastError();
      // NO_ERROR marks "no failure so far", so a failure that left no code needs a substitute.
      if (first_error == NO_ERROR) first_error = ERROR_ACCESS_DENIED;
    }
  }
  // This is tried even after a failure, but its own error, typically "not empty", must not hide
  // the first cause, which is therefore set again below.
  const bool removed = RemoveDirectory(path);
  if (first_error != NO_ERROR) {
    SetLastError(first_error);
    return false;
  }
  return removed;
}

String CommandInterpreter() {
  const char* const kVariable = "%comspec%";
  char buffer[MAX_PATH + 1];
  const DWORD length = ExpandEnvironmentStringsA(kVariable, buffer, sizeof(buffer));
  String result;
  // The length includes the ending null and exceeds the buffer size when the text doesn't fit; the
  // result then stays empty and falls back to "cmd.exe".
  if (length > 0 && length <= sizeof(buffer)) result = buffer;
  // An unset variable comes back unexpanded.
  if (result.IsBlank() || result.EqualsNoCase(kVariable)) result = "cmd.exe";
  return result;
}

}  // namespace core
