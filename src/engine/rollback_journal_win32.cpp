// The rollback journal on the running system: keeping files aside, journaling what the run
// creates and registers, and undoing it in reverse order or committing it.
#include "engine/rollback_journal.h"

#include "core/file.h"
#include "core/path.h"
#include "core/registry.h"
#include "core/win32.h"
#include "engine/command_line.h"
#include "engine/installation_state.h"
#include "engine/pending_operations.h"
#include "engine/restore_point.h"
#include "engine/state.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"

namespace engine {
namespace {

constexpr uint32_t kProtectingAttributes = 0x7;  // read-only, hidden, system
constexpr int kAsideNames = 0x10000;
constexpr char kSessionManagerKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr char kPendingValue[] = "PendingFileRenameOperations";

// One attribute lookup: the file phase asks this for every file's folder, and changing into the
// folder (as core::DirectoryExists does) costs far more under load.
bool FolderExists(const core::String& folder) {
  const DWORD saved_error = GetLastError();
  const DWORD attributes = GetFileAttributesA(folder.Text());
  SetLastError(saved_error);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A free aside name in the file's folder, starting at a number drawn from the tick count so that
// a folder with a few leftovers is not probed name by name. Empty when none is free.
core::String FreeAsideName(const core::String& path, int* start) {
  const core::String folder = core::DirectoryPart(path);
  for (int i = 0; i < kAsideNames; ++i) {
    const int number = (*start + i) & 0xFFFF;
    const core::String aside = AsideName(folder, number);
    if (core::GetAttributes(aside) == core::kNoAttributes) {
      *start = number + 1;
      return aside;
    }
  }
  return core::String();
}

// Whether the file can take the write that follows as a new file would: openable for writing
// by us now and without protecting attributes.
bool MayMoveAside(const core::String& path) {
  const uint32_t attributes = core::GetAttributes(path);
  if (attributes == core::kNoAttributes || (attributes & kProtectingAttributes) != 0) return false;
  HANDLE handle = CreateFileA(path.Text(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

bool RenameFile(const core::String& from, const core::String& to) {
  return MoveFileExA(from.Text(), to.Text(), 0) != 0;
}

// Puts the kept file back at path: whatever the run left there goes first. False when the kept
// file is still aside (path could not be freed).
bool Restore(const RollbackEntry& entry) {
  if (core::GetAttributes(entry.aside) == core::kNoAttributes) return true;
  if (core::GetAttributes(entry.path) != core::kNoAttributes) {
    core::ClearAttributes(entry.path, kProtectingAttributes);
    if (MoveFileExA(entry.aside.Text(), entry.path.Text(), MOVEFILE_REPLACE_EXISTING) != 0) {
      return true;
    }
    core::DeleteFile(entry.path, 0);
  }
  return RenameFile(entry.aside, entry.path);
}

bool SameStrippedPath(const core::String& listed, const core::String& lower_path) {
  return !lower_path.IsEmpty() && StripPendingPrefix(listed, true).Equals(lower_path);
}

core::String Lower(const core::String& path) {
  core::String lower = path;
  lower.ToLower();
  return lower;
}

// Drops the pending pair that the run registered: (temporary -> path) for a replacement, (path ->
// nothing) for a deletion; removes the temporary file. A list left empty is removed.
void DropScheduledMove(const RollbackEntry& entry) {
  core::RegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kSessionManagerKey, core::REGKEY_OPEN_ONLY,
               core::kRegistryReadWrite) != 0) {
    core::Vector<core::String> items;
    if (key.ReadMultiString(kPendingValue, &items, 0) && items.Count() > 0) {
      if (items.Count() % 2 != 0) items.Append(core::String());
      const core::String lower_path = Lower(entry.path);
      const core::String lower_long = Lower(entry.aside);
      const core::String lower_short =
          entry.aside.IsEmpty() ? core::String() : Lower(core::ShortPath(entry.aside));
      core::Vector<core::String> kept;
      bool dropped = false;
      for (int i = 0; i + 1 < items.Count(); i += 2) {
        const core::String& source = items[i];
        const core::String& target = items[i + 1];
        const bool ours =
            entry.aside.IsEmpty()
                ? target.IsEmpty() && SameStrippedPath(source, lower_path)
                : SameStrippedPath(target, lower_path) &&
                      (SameStrippedPath(source, lower_long) || SameStrippedPath(source, lower_short));
        if (ours && !dropped) {
          dropped = true;  // one pair per entry: an identical earlier pair stays
          continue;
        }
        kept.Append(source);
        kept.Append(target);
      }
      if (dropped) {
        if (kept.Count() == 0) {
          key.DeleteValue(kPendingValue);
        } else {
          key.WriteMultiString(kPendingValue, kept, 0);
        }
      }
    }
  }
  if (!entry.aside.IsEmpty()) core::DeleteFile(entry.aside, 0);
}

void RestoreRegistryValue(const RollbackEntry& entry) {
  HKEY key = nullptr;
  HKEY root = reinterpret_cast<HKEY>(entry.root);
  if (RegOpenKeyExA(root, entry.path.Text(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  if (entry.had_value) {
    RegSetValueExA(key, entry.value_name.Text(), 0, entry.old_type,
                   reinterpret_cast<const BYTE*>(entry.old_data.Text()),
                   static_cast<DWORD>(entry.old_data.Length()));
  } else {
    RegDeleteValueA(key, entry.value_name.Text());
  }
  RegCloseKey(key);
}

void Undo(const RollbackEntry& entry) {
  switch (entry.kind) {
    case RollbackKind::kCreatedFile:
      if (core::GetAttributes(entry.path) != core::kNoAttributes) {
        core::ClearAttributes(entry.path, kProtectingAttributes);
        core::DeleteFile(entry.path, 0);
      }
      break;
    case RollbackKind::kReplacedFile:
    case RollbackKind::kDeletedFile:
      Restore(entry);
      break;
    case RollbackKind::kCreatedFolder:
      core::RemoveDirectory(entry.path);
      break;
    case RollbackKind::kScheduledMove:
      DropScheduledMove(entry);
      break;
    case RollbackKind::kRegistryValue:
      RestoreRegistryValue(entry);
      break;
    case RollbackKind::kFontResource:
      RemoveFontResourceA(entry.path.Text());
      break;
  }
}

int& AsideStart() {
  static int start = static_cast<int>(GetTickCount() & 0xFFFF);
  return start;
}

}  // namespace

RollbackJournal& InstallationJournal() { return CurrentState().rollback; }

bool CancelRequested() { return CurrentState().cancel_requested; }
void RequestCancel() { CurrentState().cancel_requested = true; }

bool KeepAside(const core::String& path) {
  RollbackJournal& journal = InstallationJournal();
  if (!journal.IsOpen()) return false;
  const DWORD saved_error = GetLastError();
  const core::String aside = FreeAsideName(path, &AsideStart());
  bool kept = false;
  if (!aside.IsEmpty()) {
    kept = MayMoveAside(path) && RenameFile(path, aside);
    if (!kept) kept = CopyFileA(path.Text(), aside.Text(), TRUE) != 0;
  }
  if (kept) {
    RollbackEntry entry;
    entry.kind = RollbackKind::kReplacedFile;
    entry.path = path;
    entry.aside = aside;
    journal.Add(entry);
  }
  SetLastError(saved_error);
  return kept;
}

void PutBackAside(const core::String& path) {
  RollbackEntry kept;
  if (!InstallationJournal().DropLatest(RollbackKind::kReplacedFile, path, &kept)) return;
  const DWORD saved_error = GetLastError();
  // A copy that cannot go back over a file still in use is not needed: the file was not
  // written, so it holds what the copy holds.
  if (!Restore(kept)) {
    core::ClearAttributes(kept.aside, kProtectingAttributes);
    core::DeleteFile(kept.aside, 0);
  }
  SetLastError(saved_error);
}

bool DeleteKeepingAside(const core::String& path) {
  RollbackJournal& journal = InstallationJournal();
  if (!journal.IsOpen()) return false;
  const core::String aside = FreeAsideName(path, &AsideStart());
  if (aside.IsEmpty() || !RenameFile(path, aside)) return false;
  RollbackEntry entry;
  entry.kind = RollbackKind::kDeletedFile;
  entry.path = path;
  entry.aside = aside;
  journal.Add(entry);
  return true;
}

void JournalCreatedFile(const core::String& path) {
  RollbackEntry entry;
  entry.kind = RollbackKind::kCreatedFile;
  entry.path = path;
  InstallationJournal().Add(entry);
}

void JournalScheduledMove(const core::String& temporary, const core::String& path) {
  RollbackEntry entry;
  entry.kind = RollbackKind::kScheduledMove;
  entry.path = path;
  entry.aside = temporary;
  InstallationJournal().Add(entry);
}

void JournalRegistryValue(void* root, const char* key_path, const char* value_name) {
  RollbackJournal& journal = InstallationJournal();
  if (!journal.IsOpen()) return;
  const DWORD saved_error = GetLastError();
  RollbackEntry entry;
  entry.kind = RollbackKind::kRegistryValue;
  entry.root = reinterpret_cast<uintptr_t>(root);
  entry.path = core::String(key_path);
  entry.value_name = core::String(value_name);
  HKEY key = nullptr;
  if (RegOpenKeyExA(static_cast<HKEY>(root), key_path, 0, KEY_QUERY_VALUE, &key) ==
      ERROR_SUCCESS) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, value_name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      entry.old_data.SetLength(static_cast<int>(size));
      if (RegQueryValueExA(key, value_name, nullptr, &type,
                           reinterpret_cast<BYTE*>(entry.old_data.Data()), &size) ==
          ERROR_SUCCESS) {
        entry.had_value = true;
        entry.old_type = type;
        entry.old_data.SetLength(static_cast<int>(size));
      }
    }
    RegCloseKey(key);
  }
  journal.Add(entry);
  SetLastError(saved_error);
}

void JournalFontResource(const core::String& file_name) {
  RollbackEntry entry;
  entry.kind = RollbackKind::kFontResource;
  entry.path = file_name;
  InstallationJournal().Add(entry);
}

bool CreateDirectoriesJournaled(const core::String& directory) {
  RollbackJournal& journal = InstallationJournal();
  if (!journal.IsOpen()) return core::CreateDirectories(directory);
  // Files come folder by folder: the folder of the file before needs no second look.
  if (!journal.known_folder().IsEmpty() && journal.known_folder().EqualsNoCase(directory)) {
    return core::CreateDirectories(directory);
  }
  const core::Vector<core::String> missing = MissingFolders(directory, &FolderExists);
  const bool created = core::CreateDirectories(directory);
  const DWORD error = GetLastError();
  for (int i = 0; i < missing.Count(); ++i) {
    if (!FolderExists(missing[i])) break;
    RollbackEntry entry;
    entry.kind = RollbackKind::kCreatedFolder;
    entry.path = missing[i];
    journal.Add(entry);
  }
  journal.set_known_folder(created ? directory : core::String());
  SetLastError(error);
  return created;
}

void RollBackJournal(RollbackJournal& journal) {
  for (int i = journal.Count() - 1; i >= 0; --i) Undo(journal.At(i));
  journal.Close();
}

void CommitJournal(RollbackJournal& journal) {
  for (int i = 0; i < journal.Count(); ++i) {
    const RollbackEntry& entry = journal.At(i);
    if (entry.kind != RollbackKind::kReplacedFile && entry.kind != RollbackKind::kDeletedFile) {
      continue;
    }
    if (core::GetAttributes(entry.aside) == core::kNoAttributes) continue;
    core::ClearAttributes(entry.aside, kProtectingAttributes);
    if (!core::DeleteFile(entry.aside, 0)) core::DeleteFile(entry.aside, core::FDEL_AT_RESTART);
  }
  journal.Close();
}

namespace {
core::File* g_file_being_written = nullptr;
}  // namespace

void SetFileBeingWritten(core::File* file) { g_file_being_written = file; }

void RollBackInstallation() {
  if (g_file_being_written != nullptr) {
    g_file_being_written->Close();
    g_file_being_written = nullptr;
  }
  RollBackJournal(InstallationJournal());
  // A restore point begun for this run is dropped rather than kept as an installation.
  if ((payload::Settings().F3 & payload::kF3RestorePoint) != 0) {
    InstallationRestorePoint().Cancel();
    payload::Settings().F3 &= ~payload::kF3RestorePoint;
  }
  // The directory loop created the installation folder (and any missing parents) before the
  // journal opened: they go when the rollback left them empty.
  const core::String root = Installation().created_folder_root;
  if (root.IsEmpty()) return;
  core::String folder = Options().installation_directory;
  while (folder.Length() > root.Length() && folder[folder.Length() - 1] == '\\') {
    folder.SetLength(folder.Length() - 1);
  }
  while (folder.Length() >= root.Length() && folder.Length() > 3) {
    if (!core::RemoveDirectory(folder)) break;
    const core::String parent = core::DirectoryPart(folder);
    if (parent.Length() >= folder.Length()) break;
    folder = parent;
  }
}

}  // namespace engine
