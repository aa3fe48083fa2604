// The uninstall record "Uninstall.DAT": what the installation collects for the uninstaller while
// it works (record lines and the section texts), the file built from it, and the reader that
// turns the file back into lists for the uninstall driver. Building and reading are pure; only
// WriteUninstallRecord and ReadUninstallRecord touch the file system (uninstall_record_win32.cpp).
#pragma once

#include "core/hash_table.h"
#include "core/string.h"
#include "core/vector.h"
#include "payload/settings_records.h"

namespace engine {

// The kinds of record line.
enum : int {
  kRecordFile = 0,      // the path: delete this file
  kRecordFolder = 1,    // "~" and the path: remove this folder when empty
  kRecordClassKey = 2,  // "!" and the path: delete this key under HKEY_CLASSES_ROOT
};

extern const char kUninstallRecordName[];  // "Uninstall.DAT"

// The language strings the uninstaller needs, in the order they are written, ended by -1.
extern const int kUninstallerStrings[];
// The "[Strings]" number of the wizard subtitle.
constexpr int kSubtitleEntry = 999;

// What the installation collects, process-wide, for the whole run.
struct RecordCollection {
  core::String record_text;       // the record lines, each ended by "\r\n"
  core::String association_text;  // "[Associations]" lines: "%s~!~%s~!~%s\r\n"
  core::String firewall_text;     // "[Firewall]" lines
  core::String inf_text;          // "[INF]" lines
  core::String registry_text;     // "[Registry]" lines
  // The upper-cased paths of the folder and class-key lines already recorded.
  core::List<core::Bucket<bool, core::String>> recorded_paths;
};

// The process-wide collection (a member of the state record, engine/state.h); empty when the
// process starts.
RecordCollection& Collection();

// Appends one record line of kind (kRecordFile, kRecordFolder, kRecordClassKey) for path. A path
// of three bytes or fewer is refused (false); so is a folder or class-key path that was recorded
// before, compared with its ASCII letters upper-cased. File lines are never de-duplicated.
bool AddRecordLine(const core::String& path, int kind);

// Appends one "[Associations]" line "%s~!~%s~!~%s\r\n" of extension, file type and verb.
void AddAssociationLine(const core::String& extension, const core::String& file_type,
                        const core::String& verb);

// Empties the record text and the set of recorded paths (the section texts stay).
void ClearRecord();

// One "[Strings]" entry as read.
struct RecordString {
  int number = 0;
  core::String text;
};

// The record as the reader returns it.
struct RecordContents {
  core::Array<core::String> lines;  // the record lines in file order, empty ones included
  core::Vector<payload::FileAssociation> associations;  // extension, file type, verb filled
  core::Vector<payload::AutoCloseEntry> auto_close;
  // Each trimmed; empty lines (the file puts two before every heading) are not kept.
  core::Array<core::String> firewall;
  core::Array<core::String> inf;
  core::Array<core::String> registry;
  core::Vector<RecordString> strings;  // every entry but the subtitle, in file order
  bool has_subtitle = false;
  core::String subtitle;
};

// The texts that go into the file beside the collection.
struct RecordTexts {
  // Text n for each number of kUninstallerStrings, in that order.
  const core::Array<core::String>* strings = nullptr;
  core::String subtitle;
  const core::Vector<payload::AutoCloseEntry>* auto_close = nullptr;  // may be null
};

// The whole file: the record text, "[Strings]" with the texts and the subtitle, then
// "[AutoClose]" (as CSV lines), "[Associations]", "[Firewall]", "[INF]" and "[Registry]", each
// only when it has content. Missing strings are written empty.
core::String BuildUninstallRecord(const RecordCollection& collection, const RecordTexts& texts);

// Reads the file's text into *out (replacing what it held). Never fails: malformed lines are
// skipped.
void ParseUninstallRecord(const core::String& text, RecordContents* out);

// The reader's result, process-wide (a member of the state record), for the uninstall driver.
RecordContents& LoadedRecord();

// The uninstall-data folder (UninstallDataFolder of path_variables.h) of the installation
// directory in use (Options().installation_directory, which the installation, the wizard and the
// uninstaller set) and the settings' UninstallSubdir; empty when the installation directory is
// blank.
core::String UninstallDataFolder();
// The file name in the uninstall-data folder; empty when there is no such folder, so that a
// writer fails (the file calls refuse an empty name) instead of writing into the current folder.
core::String UninstallDataPath(const core::String& name);

// Stores read contents where the uninstaller looks for them: the strings (and the subtitle as
// entry 999) become the language table's one and only language, the subtitle also the settings'
// wizard subtitle, and the window-closing list the settings' list. Their placeholders were
// filled when the record was written, so the lookup's own filling finds none left.
void ApplyRecordContents(const RecordContents& contents);

// The file for the current settings and language table, built by BuildUninstallRecord.
core::String BuildUninstallRecordFromSettings();

#ifdef _WIN32
// Builds the file and writes it to "Uninstall.DAT" in the uninstall-data folder, replacing any
// earlier file; true when the write succeeded (the caller reports a failure), false without an
// uninstall-data folder.
bool WriteUninstallRecord();
// The same to the given path.
bool WriteUninstallRecordTo(const core::String& path);
// Reads the whole file at path into LoadedRecord() and applies it (ApplyRecordContents). Returns
// the file error code (0 for success); on an error nothing is changed.
int ReadUninstallRecord(const core::String& path);
#endif

}  // namespace engine
