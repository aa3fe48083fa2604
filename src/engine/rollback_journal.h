// The rollback journal of an installation: what the run changed on the system before the point
// where Cancel stops being honoured (the end of the file phase), in the order it happened, so
// that a cancelled installation can put everything back in reverse order. The record itself is
// pure; the operations on the system are below under _WIN32 (rollback_journal_win32.cpp).
//
// An existing file that the run replaces or deletes is first kept aside in its own folder under
// an aside name ("~vrb" + four hex digits + ".tmp"): recognisable, never run or loaded by its
// name, and left by a killed process as a harmless temporary file. Once the installation passes
// the point of no return the aside copies are deleted.
#pragma once

#include <cstdint>

#include "core/string.h"
#ifdef _WIN32
#include "core/file.h"
#endif
#include "core/vector.h"

namespace engine {

enum class RollbackKind {
  kCreatedFile,     // path did not exist: rollback deletes it
  kReplacedFile,    // path existed; its old file is at aside: rollback puts it back
  kDeletedFile,     // path was deleted; its old file is at aside: rollback puts it back
  kCreatedFolder,   // path is a folder the run created: rollback removes it when empty
  kScheduledMove,   // aside (a temporary file) is to move over path at the next restart, or
                    // path is to be deleted then (aside empty): rollback drops the pending pair
  kRegistryValue,   // root\path value name was written; had_value/old_type/old_data tell
                    // what it held before: rollback writes that back, or deletes the value
  kFontResource,    // AddFontResource(path): rollback removes the font resource again
};

struct RollbackEntry {
  RollbackKind kind = RollbackKind::kCreatedFile;
  core::String path;
  core::String aside;
  // For kRegistryValue: the root key's handle value, the value's name and what it held.
  uintptr_t root = 0;
  core::String value_name;
  bool had_value = false;
  uint32_t old_type = 0;
  core::String old_data;
};

// The entries of one run. Closed until Open; entries are taken only while it is open.
class RollbackJournal {
 public:
  void Open() { open_ = true; }
  // Forgets every entry and takes no more (the point of no return, or after a rollback).
  void Close() {
    open_ = false;
    entries_.Clear();
    known_folder_.Clear();
  }
  bool IsOpen() const { return open_; }
  // Adds the entry when open; false (nothing kept) otherwise.
  bool Add(const RollbackEntry& entry);
  // Removes the latest entry of the kind that names path (a step undone at once, such as an
  // aside put back after a failed write) into *removed; false when there is none.
  bool DropLatest(RollbackKind kind, const core::String& path, RollbackEntry* removed);
  int Count() const { return entries_.Count(); }
  const RollbackEntry& At(int index) const { return entries_.At(index); }
  // The folder that the last journaled folder creation left in place (empty: none); forgotten
  // when the journal closes.
  const core::String& known_folder() const { return known_folder_; }
  void set_known_folder(const core::String& folder) { known_folder_ = folder; }

 private:
  bool open_ = false;
  core::Vector<RollbackEntry> entries_;
  core::String known_folder_;
};

// The aside name number n (0..65535) in folder: folder\~vrbNNNN.tmp with four upper-case hex
// digits.
core::String AsideName(const core::String& folder, int number);
// True for a file name (without folder) of AsideName's form, in any case.
bool IsAsideName(const core::String& file_name);

// The folders that creating directory would create, outermost first, given exists (a test of
// one folder path): every ancestor of directory that is missing, down to directory itself.
// Empty when directory exists. Drive roots ("C:\") and UNC shares are never listed.
core::Vector<core::String> MissingFolders(const core::String& directory,
                                          bool (*exists)(const core::String& folder));

#ifdef _WIN32
// The installation's journal (process-wide; closed until the sequence opens it).
RollbackJournal& InstallationJournal();

// Whether the progress page's Cancel was confirmed: the installation stops at its next safe
// point and rolls back. Set by RequestCancel, never cleared.
bool CancelRequested();
void RequestCancel();

// Keeps an existing file aside before it is replaced: a rename to an aside name in its folder
// when the file can be opened for writing and carries no read-only, hidden or system bit (so the
// write that follows meets a free name, as it would meet a writable file), otherwise a copy (so
// that a protected or busy file meets the write exactly as it is). Journals kReplacedFile; false
// (nothing journaled) when the journal is closed or the file could be neither moved nor copied.
bool KeepAside(const core::String& path);
// Puts back at once the file that KeepAside kept for path (the new contents could not be
// written); drops its entry.
void PutBackAside(const core::String& path);
// Deletes an existing file so that rollback can restore it: renamed to an aside name. False when
// the journal is closed or the rename failed (the caller then deletes as it would otherwise).
bool DeleteKeepingAside(const core::String& path);
// Journals a new file before it is written (kCreatedFile).
void JournalCreatedFile(const core::String& path);
// Journals a pending restart operation: the temporary file that replaces path, or (temporary
// empty) the deletion of path.
void JournalScheduledMove(const core::String& temporary, const core::String& path);
// Journals the registry value about to be written with what it holds now.
void JournalRegistryValue(void* root, const char* key_path, const char* value_name);
// Journals a font resource just added.
void JournalFontResource(const core::String& file_name);
// CreateDirectories with every folder it creates journaled (kCreatedFolder); its result.
bool CreateDirectoriesJournaled(const core::String& directory);

// Undoes the journal's entries in reverse order, then closes it. Every step is best effort: a
// step that fails is passed over (an aside that cannot be put back stays where it is).
void RollBackJournal(RollbackJournal& journal);
// The point of no return: deletes the aside copies (one in use is deleted at the next restart)
// and closes the journal.
void CommitJournal(RollbackJournal& journal);
// The file a write of the file phase holds open (null: none). A rollback that comes while it is
// open (the volume question's Cancel in the middle of a file read in pieces) closes it first, so
// that the new file can be deleted or the kept one put back over it.
void SetFileBeingWritten(core::File* file);

// A confirmed cancel of the installation: rolls the installation's journal back, then removes
// the folders that the wizard created for the installation directory when they are empty.
void RollBackInstallation();
#endif

}  // namespace engine
