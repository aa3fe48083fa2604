// The decisions of the file installation rules that need no system: the version comparison, the
// deletion-rule conditions and the expansion of a deletion specification into search patterns,
// the destination of an archived file, its shared-files mark, and the overwrite-mode and kind
// checks over what is known of the existing file. install/file_install_win32.cpp carries them out.
#pragma once

#include <cstdint>

#include "core/date.h"
#include "core/string.h"
#include "core/vector.h"

namespace install {

// --- the record's kinds and options ---

enum : uint32_t {
  kKindPlain = 0,
  kKindShared = 1,
  kKindFont = 4,
  kKindStartup = 5,
  kKindSystemShared = 6,
  kKindComServer = 7,
  kKindTypeLibrary = 8,
  kKindVersioned = 9,
  kKindDriverPackage = 10,
  kKindInstallerPackage = 11,
  kKindApplet = 12,
};

enum : uint32_t {
  kOptionDesktopShortcut = 0x1,
  kOptionStartMenuShortcut = 0x2,
  kOptionShortcuts = 0x3,
  kOptionOverwriteMode = 0x1C,
  kOptionNotOwned = 0x20,
  kOptionUninstallDataFolder = 0x40,
};

// The overwrite modes of the record's 3-bit field (options & kOptionOverwriteMode).
enum : uint32_t {
  kOverwriteAlways = 0x4,
  kOverwriteOnlyExisting = 0x8,
  kOverwriteOnlyMissing = 0xC,
  kOverwriteOnlyNotNewer = 0x10,
};

// The corrupt-installer codes of the file rules.
constexpr int kCorruptNegativeSize = 5;
constexpr int kCorruptDeletionDate = 65;
constexpr int kCorruptUnknownKind = 110;

// Kinds 0, 5, 9, 10, 11 and 12: the product's own files, entered in the uninstall record.
bool IsOwnKind(uint32_t kind);
// Kinds 1, 6, 7 and 8 go on the shared-files list.
bool IsSharedListKind(uint32_t kind);

// --- deletion rules ---

// The conditions of a deletion rule.
enum : uint8_t {
  kDeleteAlways = 0,
  kDeleteTimeEquals = 1,
  kDeleteTimeNotBefore = 2,
  kDeleteTimeNotAfter = 3,
  kDeleteSizeEquals = 4,
  kDeleteSizeAtLeast = 5,
  kDeleteSizeAtMost = 6,
};
// Deletion at the next restart is allowed (a rule's option bit).
constexpr uint32_t kDeletionAtRestart = 0x2;

// Conditions 1 to 3 compare times.
inline bool IsDateCondition(uint8_t condition) {
  return condition >= kDeleteTimeEquals && condition <= kDeleteTimeNotAfter;
}
// Reads a condition value as a date with an optional time of day; false when the text holds no
// valid date (the caller stops the installation with kCorruptDeletionDate).
bool ReadDeletionDate(const core::String& value, core::DateTime* out);
// Whether a file with this last write time (local) and size meets the condition. For 1 to 3
// date is the value read by ReadDeletionDate: its time of day takes part only when it is valid.
// For 4 to 6 the value is a decimal integer. Every other condition is always met.
bool DeletionConditionMet(uint8_t condition, const core::String& value, const core::DateTime& date,
                          const core::FileTimestamp& last_write, int64_t size);

// One search of a deletion specification: an absolute pattern with '*' and '?', and whether
// every subfolder is searched too.
struct DeletionPattern {
  core::String pattern;
  bool recursive = false;
};
// Expands a specification (path variables already replaced) into its searches: every line,
// trimmed and not empty; a final " /s" makes it recursive and is removed; the environment is
// expanded by expand_environment (may be null); a line's leading directory, made absolute against
// the installation directory, is the base of its ';'-separated entries (otherwise the
// installation directory is), each entry made absolute against that base.
core::Vector<DeletionPattern> DeletionPatterns(const core::String& specification,
                                               const core::String& installation_directory,
                                               bool (*expand_environment)(core::String*));

// --- destination ---

// The folders a destination may be built from.
struct DestinationFolders {
  core::String installation_directory;
  core::String shared_path;  // the settings' SharedPath
  core::String fonts;        // the system's Fonts folder
  core::String system;       // the system folder
  core::String uninstall_data_folder;
  // Expands the path variables of an override in place; may be null (nothing expanded).
  bool (*expand_path_variables)(core::String*) = nullptr;
};
struct Destination {
  bool known = false;  // false: the kind has no default and nothing else gave a destination
  core::String path;
  bool in_product_folders = false;  // the folder is created and recorded for the uninstaller
  // The source name after an override without a backslash renamed the file (the name that the
  // file's log line shows); the record's source name otherwise.
  core::String source_name;
};
// Where an archived file goes: a destination override without a backslash renames the file; one
// with a backslash is the destination (path variables expanded, a final doubled backslash made
// single, made absolute against the shared path for kind 1 and the installation directory
// otherwise, the source's file name appended when it ends with a backslash); else option 0x40
// puts it in the uninstall data folder (the path stays empty when there is none); else the kind's
// default folder.
Destination ComputeDestination(const core::String& source_name, uint32_t kind, uint32_t options,
                               const core::String& destination_override,
                               const DestinationFolders& folders);

// The mark that follows a destination on the shared-files list: ' ' for a shared file (kind 6
// always, kinds 1, 7 and 8 with option 0x20), '^' for kind 7, 0xA9 for kind 8, and -1 for no
// mark (kind 1 without option 0x20).
int SharedFileMark(uint32_t kind, uint32_t options);

// --- overwrite mode and kind checks ---

// What is known of the destination before it is written.
struct ExistingFile {
  bool exists = false;
  bool time_known = false;
  core::FileTimestamp last_write;  // local time; valid when time_known
  core::String version;            // "FileVersion" with commas read as dots; empty when none
};

enum class FileDecision {
  kInstall,              // write it
  kReplaceOutOfDate,     // write it, logging " is out of date and will be replaced.\r\n"
  kSkipSilently,         // overwrite mode 0x8 without a destination: nothing is logged
  kSkipExists,           // " was not installed because it already exists.\r\n"
  kSkipNewer,            // " was not installed because the existing file is newer.\r\n"
  kSkipUpToDate,         // " is up to date.\r\n"
  kSkipVersionNotNewer,  // " was not installed because its version is not newer.\r\n"
  kSkipDateNotNewer,     // " was not installed because its date is not newer.\r\n"
};
// The text logged after the destination for a decision; empty for kInstall and kSkipSilently.
const char* DecisionText(FileDecision decision);
inline bool IsSkip(FileDecision d) {
  return d != FileDecision::kInstall && d != FileDecision::kReplaceOutOfDate;
}

// The overwrite mode's test, then the kind's: kinds 1 and 4 are up to date when the record's time
// is valid and the existing file's is not before it; kinds 6 to 9 are kept when the kind text
// (the record's version) is not blank, the existing file has a version and the record's is not
// newer, or else when the existing file's time is known and not before the record's.
FileDecision DecideFile(uint32_t kind, uint32_t options, const core::String& kind_text,
                        const core::FileTimestamp& record_time, const ExistingFile& existing);

// Whether a skipped file is still entered in the uninstall record as a file: an existing file
// skipped by mode 0xC for the product's own kinds, or a skipped kind 9 file, without option 0x20.
bool RecordSkippedFile(uint32_t kind, uint32_t options, FileDecision decision);

}  // namespace install
