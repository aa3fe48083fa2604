// The file installation rules on the running system: the deletion rules before the files, then
// per archived file its destination, checks, records and the write with its fallbacks.
#include "install/file_install.h"

#include <climits>
#include <cstring>

#include "core/file.h"
#include "core/hash_table.h"
#include "core/path.h"
#include "core/security.h"
#include "core/system_message.h"
#include "core/win32.h"
#include "engine/command_line.h"
#include "engine/install_log.h"
#include "engine/installation_state.h"
#include "engine/path_variables.h"
#include "engine/progress.h"
#include "engine/rollback_journal.h"
#include "engine/system_folders.h"
#include "engine/uninstall_record.h"
#include "install/component_registration.h"
#include "install/component_texts.h"
#include "install/file_rules.h"
#include "install/replacement_texts.h"
#include "install/version_resource_win32.h"
#include "payload/corrupt.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"

namespace install {

namespace {

using payload::kStringCannotCreateFolder;
using payload::kStringCannotWriteFile;
using payload::kStringInstallingFiles;

constexpr uint32_t kProtectingAttributes = 0x7;  // read-only, hidden, system
// Read-only, hidden, system, archive, temporary and offline: the bits a record may set.
constexpr uint32_t kRecordAttributeMask = 0x1127;
constexpr int kWriteAttempts = 3;
constexpr DWORD kRetryWaitMs = 50;
// The largest piece handed to one File::Write call.
constexpr int64_t kWritePiece = 0x40000000;

bool ExpandEnvironment(core::String* text) {
  const DWORD needed = ExpandEnvironmentStringsA(text->Text(), nullptr, 0);
  if (needed == 0) return false;
  core::String expanded;
  expanded.SetLength(static_cast<int>(needed));
  const DWORD length = ExpandEnvironmentStringsA(text->Text(), expanded.Data(), needed);
  if (length == 0 || length > needed) return false;
  expanded.SetLength(lstrlenA(expanded.Text()));
  *text = expanded;
  return true;
}

bool ExpandVariables(core::String* text) { return engine::ExpandPathVariables(text); }

// --- deletion rules ---

void DeleteListedFile(const core::String& path, uint32_t rule_options) {
  // Before the point of no return a deleted file is only renamed aside, attributes and all, so
  // that a cancelled installation can bring it back.
  if (engine::DeleteKeepingAside(path)) {
    engine::WriteFormat("Deleted file: %s\r\n", path.Text());
    return;
  }
  core::ClearAttributes(path, kProtectingAttributes);
  if (core::DeleteFile(path, 0)) {
    engine::WriteFormat("Deleted file: %s\r\n", path.Text());
    return;
  }
  const core::String reason = core::LastErrorMessage();
  if ((rule_options & kDeletionAtRestart) == 0) {
    engine::WriteFormat("Failed to delete file '%s': %s\r\n\r\n", path.Text(), reason.Text());
    return;
  }
  engine::WriteFormat("File '%s' will be deleted after rebooting: %s\r\n\r\n", path.Text(), reason.Text());
  if (core::DeleteFile(path, core::FDEL_AT_RESTART)) {
    payload::Settings().F1 |= payload::kF1RestartRequired;
    engine::JournalScheduledMove(core::String(), path);
  } else {
    engine::AddFailure("Failed to register '%s' for deletion: %s\r\n\r\n", path.Text(),
               core::LastErrorMessage().Text());
  }
}

// The existing files a rule's specification names, each once, in the order found.
core::Array<core::String> ListRuleFiles(const payload::FileDeletion& rule,
                                        const core::String& installation_directory) {
  core::String specification = rule.file_specification;
  engine::ExpandPathVariables(&specification);
  const core::Vector<DeletionPattern> patterns =
      DeletionPatterns(specification, installation_directory, &ExpandEnvironment);
  core::Array<core::String> files;
  core::List<core::Bucket<bool, core::String>> seen;
  for (int i = 0; i < patterns.Count(); ++i) {
    core::Vector<core::FileInfo> found;
    const unsigned options = patterns[i].recursive ? unsigned{core::FLIST_RECURSIVE} : 0u;
    core::ListFiles(patterns[i].pattern, &found, options);
    for (int j = 0; j < found.Count(); ++j) {
      core::String key = found[j].name;
      key.ToUpper();
      if (seen.Contains(key)) continue;
      seen.Set(key, true);
      files.Append(found[j].name);
    }
  }
  return files;
}

// --- writing ---

// Where the pieces go, and whether a confirmed Cancel may stop the write between two of them
// (the delivery dispatches the window messages between pieces): only when the rollback can
// remove or put back what was written. A file that could not be kept aside is written whole.
struct WriteSink {
  core::File* file;
  bool may_stop;
};

bool StoppedByCancel(bool may_stop) {
  return may_stop && engine::CancelRequested() && engine::InstallationJournal().IsOpen();
}

bool WriteToFile(void* context, const char* piece, int length) {
  const WriteSink* sink = static_cast<const WriteSink*>(context);
  if (StoppedByCancel(sink->may_stop)) return false;
  return sink->file->Write(piece, length);
}

// Writes the contents piece by piece. A delivery whose bytes no longer match the checksum that
// was tested before writing began (the installer changed on its medium) leaves nothing behind:
// the partial file is removed and the installation stops as for any damaged file (100).
bool WriteContents(core::File* file, payload::FileContents& contents, bool may_stop) {
  WriteSink sink{file, may_stop};
  const payload::FileContents::Delivery delivery = contents.Deliver(&WriteToFile, &sink);
  if (delivery == payload::FileContents::Delivery::kChecksumFailed) {
    const core::String name = file->Name();
    file->Close();
    core::DeleteFile(name, 0);
    payload::ReportCorrupt(payload::kCorruptFileChecksum);
  }
  return delivery == payload::FileContents::Delivery::kDelivered;
}

// Reads a written file back against the contents, piece by piece.
struct ReadBack {
  core::File file;
  core::String buffer;
};

bool CompareWithFile(void* context, const char* piece, int length) {
  ReadBack* back = static_cast<ReadBack*>(context);
  constexpr int kCompareStep = 1 << 20;
  for (int done = 0; done < length;) {
    const int n = length - done < kCompareStep ? length - done : kCompareStep;
    if (back->buffer.Length() < n) back->buffer.SetLengthExact(n);
    if (!back->file.Read(back->buffer.Data(), n) ||
        std::memcmp(back->buffer.Text(), piece + done, n) != 0) {
      return false;
    }
    done += n;
  }
  return true;
}

bool ContentsMatch(const core::String& path, payload::FileContents& contents, int64_t size) {
  ReadBack back;
  if (back.file.Open(path, core::FOPEN_FOR_READING) != core::FILE_OK) return false;
  if (back.file.Size64() != size) return false;
  const payload::FileContents::Delivery delivery = contents.Deliver(&CompareWithFile, &back);
  if (delivery == payload::FileContents::Delivery::kChecksumFailed) {
    back.file.Close();
    core::DeleteFile(path, 0);
    payload::ReportCorrupt(payload::kCorruptFileChecksum);
  }
  return delivery == payload::FileContents::Delivery::kDelivered;
}

// Sets the creation and last write time of an open file from a valid local time, through its
// own handle: the same times as a second open for setting them, without that open.
void SetTimesThroughHandle(const core::File& file, const core::FileTimestamp& time) {
  FILETIME utc;
  if (!time.IsValid() || !time.ToUtcFileTime(&utc)) return;
  const DWORD error = GetLastError();
  SetFileTime(static_cast<HANDLE>(file.Handle()), &utc, nullptr, &utc);
  SetLastError(error);
}

void ApplyAttributes(const core::String& destination, uint32_t attributes) {
  if (attributes != core::kNoAttributes) {
    core::ChangeAttributes(destination, attributes, kRecordAttributeMask);
  }
}

void ApplyTimesAndAttributes(const core::String& destination, const core::FileTimestamp& time,
                             uint32_t attributes) {
  if (time.IsValid()) {
    core::File file;
    if (file.Open(destination, core::FOPEN_FOR_SETTING_TIMES) == core::FILE_OK) {
      file.SetCreationTime(time);
      file.SetWriteTime(time);
      file.Close();
    }
  }
  ApplyAttributes(destination, attributes);
}

// Saves the contents beside the destination and registers the move over it at the next restart.
// True when registered (the log then holds text and the report); otherwise text has the reason.
bool ReplaceAtRestart(const core::String& destination, payload::FileContents& contents,
                      core::String* text) {
  // Only in the destination's folder, never the temporary folder: a rename at the restart cannot
  // cross volumes, so a temporary file elsewhere would be registered and then never moved.
  const core::String temporary =
      core::MakeTempFile(core::DirectoryPart(destination), core::String(), core::FTEMP_NO_FALLBACK);
  bool saved = false;
  if (!temporary.IsEmpty()) {
    core::File file;
    saved = file.Open(temporary, core::FOPEN_FOR_WRITING) == core::FILE_OK &&
            WriteContents(&file, contents, true);
    const DWORD error = GetLastError();
    file.Close();
    SetLastError(error);
  }
  if (!saved) {
    const DWORD error = GetLastError();
    if (!temporary.IsEmpty()) core::DeleteFile(temporary, 0);
    text->AppendFormat(kNoTemporaryFileForReplacement, destination.Text(),
                       core::SystemMessage(error).Text());
    return false;
  }
  core::GrantFileFullAccess(temporary);
  const core::String short_temporary = core::ShortPath(temporary);
  if (core::MoveFile(short_temporary, destination, core::FMOVE_AT_RESTART)) {
    payload::Settings().F1 |= payload::kF1RestartRequired;
    engine::JournalScheduledMove(temporary, destination);
    text->AppendFormat(kRegisteredForReplacement, destination.Text(), temporary.Text());
    engine::WriteString(*text);
    return true;
  }
  const DWORD error = GetLastError();
  text->AppendFormat(kReplacementNotRegistered, destination.Text(), temporary.Text(),
                     core::SystemMessage(error).Text());
  core::DeleteFile(temporary, 0);
  return false;
}

// What one attempt at writing a file came to.
enum class WriteOutcome {
  kWritten,   // the contents are in the file (and, when verified, read back equal)
  kMismatch,  // written, but what was read back differs
  kFailed,    // not opened or not fully written
};

// One attempt: opens the destination for writing (create or truncate), writes the contents and
// closes it. Unverified contents are final once written, so their times go on through the write
// handle before it closes; verified ones are read back after the close. A file that a full drive
// cut short is deleted. *error is the last error after the failing open or write, or after
// the comparison when the contents differ.
WriteOutcome WriteOnce(const core::String& destination, payload::FileContents& contents,
                       int64_t size, const core::FileTimestamp& time, bool verify,
                       bool may_stop, DWORD* error) {
  core::File file;
  if (file.Open(destination, core::FOPEN_FOR_WRITING) != core::FILE_OK) {
    *error = GetLastError();
    return WriteOutcome::kFailed;
  }
  engine::SetFileBeingWritten(&file);
  const bool written = WriteContents(&file, contents, may_stop);
  engine::SetFileBeingWritten(nullptr);
  *error = GetLastError();
  if (written && !verify) SetTimesThroughHandle(file, time);
  file.Close();
  if (!written) {
    // A file cut short by a full drive holds neither the old contents nor the new ones, and it
    // keeps the space that the files after it, the uninstaller and its record need: it goes.
    // (Other write failures leave the file alone: under Wine an open for writing can succeed on
    // a read-only file whose write then fails, and that file still holds its old contents.)
    if (*error == ERROR_DISK_FULL || *error == ERROR_HANDLE_DISK_FULL) {
      core::DeleteFile(destination, 0);
      SetLastError(*error);
    }
    return WriteOutcome::kFailed;
  }
  if (verify && !ContentsMatch(destination, contents, size)) {
    *error = GetLastError();
    return WriteOutcome::kMismatch;
  }
  return WriteOutcome::kWritten;
}

// Finishes a file whose contents are in place: the record's attribute bits, and for verified
// contents also the times (unverified ones got theirs through the write handle).
void FinishWrittenFile(const core::String& destination, const core::FileTimestamp& time,
                       uint32_t attributes, bool verified) {
  if (verified) {
    ApplyTimesAndAttributes(destination, time, attributes);
  } else {
    ApplyAttributes(destination, attributes);
  }
}

// After a failed open or write: the first failure creates a missing folder and, with
// clear_attributes, clears the protecting attributes; the first and second wait before the next
// attempt. error is the failure's last error.
void PrepareNextAttempt(const core::String& destination, int attempt, DWORD error,
                        bool clear_attributes) {
  if (attempt == 1) {
    if (error == ERROR_PATH_NOT_FOUND) {
      engine::CreateDirectoriesJournaled(core::DirectoryPart(destination));
    }
    if (clear_attributes) core::ClearAttributes(destination, kProtectingAttributes);
    Sleep(kRetryWaitMs);
  } else if (attempt == 2) {
    Sleep(kRetryWaitMs);
  }
}

// A file that every attempt failed to write, error being the last failure's last error: on a
// present drive, with may_replace, it is registered for replacement at the next restart (true
// then); otherwise the failure summary gets the write-failure text with the missing drive or the
// error's text, and any reason the replacement failed.
bool ReplaceOrReportUnwritable(const core::String& destination, payload::FileContents& contents,
                               DWORD error, bool may_replace) {
  core::String text("\r\n");
  text.Append(payload::LanguageString(kStringCannotWriteFile));
  text.AppendChar(' ');
  text.Append(destination);
  text.Append("\r\n");
  const char drive = core::DriveOf(destination);
  if (drive != 0 && !core::DriveExists(drive)) {
    text.AppendFormat("Drive %c: is not present.\r\n", drive);
  } else {
    text.Append(core::SystemMessage(error));
    text.Append("\r\n\r\n");
    if (may_replace && ReplaceAtRestart(destination, contents, &text)) return true;
  }
  engine::AddFailure("%s", text.Text());
  return false;
}

// Before the point of no return the run journals what it writes: an existing file is kept
// aside first (*kept_aside; put back if no attempt succeeds), a new one is journaled to be
// deleted. True when a rollback can undo the write (the journal holds it).
bool JournalBeforeWrite(const core::String& destination, bool existed_before, bool* kept_aside) {
  if (!engine::InstallationJournal().IsOpen()) return false;
  if (existed_before) {
    *kept_aside = engine::KeepAside(destination);
    if (*kept_aside) return true;
    // Gone since the caller looked: it is a new file after all.
    if (core::GetAttributes(destination) != core::kNoAttributes) return false;
  }
  engine::JournalCreatedFile(destination);
  return true;
}

// --- one record ---

DestinationFolders FoldersFor(uint32_t kind) {
  const payload::InstallSettings& settings = payload::Settings();
  DestinationFolders folders;
  folders.installation_directory = engine::Options().installation_directory;
  folders.shared_path = settings.SharedPath;
  if (kind == kKindFont) folders.fonts = engine::FolderPath(engine::SystemFolder::Fonts);
  if (kind >= kKindSystemShared && kind <= kKindTypeLibrary) {
    folders.system = engine::FolderPath(engine::SystemFolder::System);
  }
  folders.uninstall_data_folder =
      engine::UninstallDataFolder(engine::Options().installation_directory, settings.UninstallSubdir);
  folders.expand_path_variables = &ExpandVariables;
  return folders;
}

void ListSharedFile(const payload::FileRecord& record, const core::String& destination) {
  if (!IsSharedListKind(record.kind)) return;
  engine::InstallationState& state = engine::Installation();
  if (record.kind == kKindComServer) state.com_servers.Append(destination);
  if (record.kind == kKindTypeLibrary) state.type_libraries.Append(destination);
  core::String entry = destination;
  const int mark = SharedFileMark(record.kind, record.options);
  if (mark >= 0) entry.AppendChar(static_cast<char>(mark));
  state.shared_file_entries.Append(entry);
}

// Whether the destination exists and its last write time (local), as FileExists and GetFileInfo
// tell them. One attribute lookup, which opens nothing, answers both for a present file and for a
// missing one; any other answer is left to the two calls themselves.
void LookUpPresent(const core::String& destination, ExistingFile* existing) {
  const DWORD saved_error = GetLastError();
  WIN32_FILE_ATTRIBUTE_DATA data;
  const bool found = GetFileAttributesExA(destination.Text(), GetFileExInfoStandard, &data) != 0;
  const DWORD error = found ? NO_ERROR : GetLastError();
  SetLastError(saved_error);
  if (found) {
    existing->exists = true;
    core::FileTimestamp last_write;
    last_write.SetLocalFromFileTime(data.ftLastWriteTime);
    if (last_write.IsValid()) {
      existing->time_known = true;
      existing->last_write = last_write;
    }
    return;
  }
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
  existing->exists = core::FileExists(destination);
  if (!existing->exists) return;
  core::FileInfo info;
  if (core::GetFileInfo(destination, &info, false) && info.last_write_time.IsValid()) {
    existing->time_known = true;
    existing->last_write = info.last_write_time;
  }
}

ExistingFile ExaminePresent(const payload::FileRecord& record, const core::String& destination) {
  ExistingFile existing;
  LookUpPresent(destination, &existing);
  if (!existing.exists) return existing;
  if (record.kind >= kKindSystemShared && record.kind <= kKindVersioned &&
      !record.kind_text.IsBlank()) {
    existing.version = FileVersionText(destination);
  }
  return existing;
}

void AddShortcutEntry(const payload::FileRecord& record, const core::String& destination) {
  const bool plain_with_shortcut =
      record.kind == kKindPlain && (record.options & kOptionShortcuts) != 0;
  if (!plain_with_shortcut && record.kind != kKindStartup) return;
  payload::ShortcutEntry entry;
  entry.desktop = (record.options & kOptionDesktopShortcut) != 0;
  entry.start_menu = (record.options & kOptionStartMenuShortcut) != 0;
  entry.startup = record.kind == kKindStartup;
  entry.not_recorded = (record.options & kOptionNotOwned) != 0;
  entry.target = destination;
  entry.name = record.kind_text;
  entry.icon = record.shortcut_icon;
  entry.arguments = record.shortcut_arguments;
  entry.working_folder = record.shortcut_working_folder;
  entry.expand_target = false;
  payload::Settings().shortcuts.Append(entry);
}

// Creates and records the destination's folder; false (with the failure reported) when it
// cannot be created.
bool PrepareFolder(const payload::FileRecord& record, const Destination& destination) {
  if (!destination.in_product_folders) return true;
  const core::String folder = core::DirectoryPart(destination.path);
  if (core::SamePath(folder, engine::Options().installation_directory)) return true;
  if (!engine::CreateDirectoriesJournaled(folder)) {
    const core::String reason = core::LastErrorMessage();
    engine::AddFailure("%s %s\r\n%s\r\n\r\nNot installed: %s\r\n\r\n",
               payload::LanguageString(kStringCannotCreateFolder).Text(), folder.Text(),
               reason.Text(), destination.path.Text());
    return false;
  }
  if ((IsOwnKind(record.kind) || record.kind == kKindShared) &&
      (record.options & kOptionNotOwned) == 0) {
    engine::AddRecordLine(folder, engine::kRecordFolder);
  }
  return true;
}

}  // namespace

void ApplyDeletionRules() {
  const core::Vector<payload::FileDeletion>& rules = payload::Settings().deletion_rules;
  const core::String installation_directory = engine::Options().installation_directory;
  bool any_met = false;
  for (int r = 0; r < rules.Count(); ++r) {
    const payload::FileDeletion& rule = rules[r];
    // The date value is read when the first listed file is tested: a rule that lists nothing
    // does not stop the installation.
    core::DateTime date;
    bool date_read = false;
    const core::Array<core::String> files = ListRuleFiles(rule, installation_directory);
    for (int i = 0; i < files.Count(); ++i) {
      core::FileInfo info;
      if (!core::GetFileInfo(files[i], &info, false)) continue;
      if (IsDateCondition(rule.condition) && !date_read) {
        if (!ReadDeletionDate(rule.condition_value, &date)) {
          payload::ReportCorrupt(kCorruptDeletionDate);
        }
        date_read = true;
      }
      if (!DeletionConditionMet(rule.condition, rule.condition_value, date, info.last_write_time,
                                info.size)) {
        continue;
      }
      any_met = true;
      DeleteListedFile(files[i], rule.options);
    }
  }
  if (any_met) engine::Write("\r\n");
}

void InstallFileRecord(const payload::FileRecord& record) {
  payload::InstallSettings& settings = payload::Settings();
  const Destination destination =
      ComputeDestination(record.source_name, record.kind, record.options,
                         record.destination_override, FoldersFor(record.kind));
  if (!destination.known) payload::ReportCorrupt(kCorruptUnknownKind);
  const core::String& path = destination.path;
  // Option 0x40 without an uninstall-data folder (no installation directory): the file is
  // reported and skipped rather than written under its bare name into the current folder.
  if (path.IsEmpty()) {
    engine::AddFailure("%s %s\r\n\r\n", payload::LanguageString(kStringCannotWriteFile).Text(),
                       destination.source_name.Text());
    return;
  }

  const core::String log_line =
      core::FileNamePart(destination.source_name) + " >>> " + path + "\r\n";
  if (settings.F2 & payload::kF2QuietStatus) {
    engine::SetStatusPaced(kStringInstallingFiles);
  } else {
    engine::SetStatusTextPaced(path);
  }
  ListSharedFile(record, path);

  const ExistingFile existing = ExaminePresent(record, path);
  const FileDecision decision =
      DecideFile(record.kind, record.options, record.kind_text, record.file_time, existing);
  if (decision != FileDecision::kInstall && decision != FileDecision::kSkipSilently) {
    engine::WritePieces(path, DecisionText(decision));
  }
  if (IsSkip(decision)) {
    if (RecordSkippedFile(record.kind, record.options, decision)) {
      engine::AddRecordLine(path, engine::kRecordFile);
    }
    // A reinstallation finds the font that the earlier installation put in place up to date: it
    // stays in the new "ProductFonts", or the uninstaller would leave it behind for good. A font
    // that was there before any installation of the product stays out of it.
    const core::String file_name = core::FileNamePart(path);
    if (record.kind == kKindFont && decision == FileDecision::kSkipUpToDate &&
        (record.options & kOptionNotOwned) == 0 &&
        ProductFontsName(engine::Installation().earlier_product_fonts, file_name)) {
      AppendProductFont(&engine::Installation().ProductFonts, record.kind_text, file_name);
    }
    return;
  }

  AddShortcutEntry(record, path);
  if (!PrepareFolder(record, destination)) return;
  if (IsOwnKind(record.kind) && (record.options & kOptionNotOwned) == 0) {
    engine::AddRecordLine(path, engine::kRecordFile);
  }

  // A record made by hand (not by the archive reader) carries its contents in memory only.
  payload::MemoryContents whole(record.contents, record.size);
  payload::FileContents& contents = record.data != nullptr ? *record.data : whole;
  const FileDataResult result = InstallFileData(path, contents, record.size, record.file_time,
                                                record.attributes, existing.exists);
  if (!result.installed && !result.replaced_at_restart) return;
  if (settings.F1 & payload::kF1LogSourceNames) engine::WriteString(log_line);
  // A file only scheduled for the restart still holds its old contents: the registrations that
  // name the path (font, applet) hold after the restart, but a driver package, an installer
  // package or a binding would act on the old file now, so they are left out.
  if (result.installed || record.kind == kKindFont || record.kind == kKindApplet) {
    RegisterFileAfterWrite(record, path);
  }
  if (!result.replaced_at_restart) {
    core::String lower = path;
    lower.ToLower();
    engine::Installation().installed_files.Set(lower, true);
  }
}

FileDataResult InstallFileData(const core::String& destination, const char* contents, int64_t size,
                               const core::FileTimestamp& time, uint32_t attributes,
                               bool existed_before) {
  if (size < 0) payload::ReportCorrupt(kCorruptNegativeSize);
  payload::MemoryContents whole(contents, size);
  return InstallFileData(destination, whole, size, time, attributes, existed_before);
}

FileDataResult InstallFileData(const core::String& destination, payload::FileContents& contents,
                               int64_t size, const core::FileTimestamp& time, uint32_t attributes,
                               bool existed_before) {
  if (size < 0) payload::ReportCorrupt(kCorruptNegativeSize);
  const uint32_t F1 = payload::Settings().F1;
  const bool verify = (F1 & payload::kF1VerifyWrites) != 0;
  FileDataResult result;
  bool kept_aside = false;
  const bool journaled = JournalBeforeWrite(destination, existed_before, &kept_aside);
  DWORD error = 0;
  for (int attempt = 1; attempt <= kWriteAttempts; ++attempt) {
    const WriteOutcome outcome =
        WriteOnce(destination, contents, size, time, verify, journaled, &error);
    // A write stopped by a confirmed Cancel is neither retried nor reported: the installation
    // rolls back at the next safe point.
    if (outcome != WriteOutcome::kWritten && StoppedByCancel(journaled)) return result;
    if (outcome == WriteOutcome::kWritten) {
      FinishWrittenFile(destination, time, attributes, verify);
      result.installed = true;
      return result;
    }
    if (outcome == WriteOutcome::kMismatch) {
      // A mismatch is tried again at once; after the last attempt it is reported as it is.
      // The file stays as written, as it would without the journal; its aside goes at the
      // point of no return.
      if (attempt < kWriteAttempts) continue;
      engine::AddFailure("%s %s\r\n%s\r\n\r\n",
                 payload::LanguageString(kStringCannotWriteFile).Text(), destination.Text(),
                 core::SystemMessage(error).Text());
      return result;
    }
    PrepareNextAttempt(destination, attempt, error, (F1 & payload::kF1ClearAttributes) != 0);
  }
  if (kept_aside) engine::PutBackAside(destination);
  const bool may_replace = existed_before || (F1 & payload::kF1ReplaceNewAtRestart) != 0;
  result.replaced_at_restart =
      ReplaceOrReportUnwritable(destination, contents, error, may_replace);
  return result;
}

}  // namespace install
