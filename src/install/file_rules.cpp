// The pure decisions of the file installation rules.
#include "install/file_rules.h"

#include "core/path.h"
#include "core/version_compare.h"

namespace install {

// Kinds 9 to 12 are taken as one numeric range, so a new value placed inside it becomes an own
// kind with no change here. That changes both its default folder in ComputeDestination and its
// recording in RecordSkippedFile.
bool IsOwnKind(uint32_t kind) {
  return kind == kKindPlain || kind == kKindStartup ||
         (kind >= kKindVersioned && kind <= kKindApplet);
}

bool IsSharedListKind(uint32_t kind) {
  return kind == kKindShared || (kind >= kKindSystemShared && kind <= kKindTypeLibrary);
}

// --- deletion rules ---

bool ReadDeletionDate(const core::String& value, core::DateTime* out) {
  // Parsing goes into a local so that *out keeps its old value on failure. Only the date is
  // checked: a text without a valid time of day still succeeds, and DeletionConditionMet deals
  // with that case.
  core::DateTime read;
  read.Parse(value.Text());
  if (!read.date.IsValid()) return false;
  *out = read;
  return true;
}

bool DeletionConditionMet(uint8_t condition, const core::String& value, const core::DateTime& date,
                          const core::FileTimestamp& last_write, int64_t size) {
  if (IsDateCondition(condition)) {
    core::DateTime file_time;
    file_time.Set(last_write);
    // With no valid time in the rule only the dates are compared, so a file written at 15:30 on
    // the rule's day gives 0 and meets all three time conditions.
    const int order = file_time.Compare(date, date.IsTimeValid());
    if (condition == kDeleteTimeEquals) return order == 0;
    if (condition == kDeleteTimeNotBefore) return order >= 0;
    return order <= 0;
  }
  if (condition >= kDeleteSizeEquals && condition <= kDeleteSizeAtMost) {
    // Both bounds include the limit: with the value "1024", a file of 1024 bytes meets all three
    // size conditions, one of 1023 only kDeleteSizeAtMost.
    const int64_t limit = value.ParseInt64(core::NUM_SKIP_LEADING_SPACE);
    if (condition == kDeleteSizeEquals) return size == limit;
    if (condition == kDeleteSizeAtLeast) return size >= limit;
    return size <= limit;
  }
  return true;
}

core::Vector<DeletionPattern> DeletionPatterns(const core::String& specification,
                                               const core::String& installation_directory,
                                               bool (*expand_environment)(core::String*)) {
  core::Vector<DeletionPattern> patterns;
  int start = 0;
  const int n = specification.Length();
  while (start < n) {
    // CR and LF each end a line, so a CR LF pair yields an extra empty line, which the check after
    // Trim drops.
    int end = start;
    while (end < n && specification[end] != '\r' && specification[end] != '\n') ++end;
    core::String line = specification.Mid(start, end - start);
    start = end + 1;
    line.Trim();
    if (line.IsEmpty()) continue;

    // The suffix is taken off before the environment is expanded, so a " /s" that comes from a
    // variable's value does not make the search recursive. The flag applies to every entry of the
    // line.
    const bool recursive = line.RemoveSuffix(" /s");
    if (recursive) line.Trim();
    if (expand_environment != nullptr) expand_environment(&line);
    // Expansion can empty a line that passed the first check.
    if (line.IsEmpty()) continue;

    core::String base = installation_directory;
    core::String entries = line;
    // With the installation directory C:\App, the line "logs\*.log;*.tmp" splits into the base
    // C:\App\logs and the entries "*.log;*.tmp", so both patterns search the logs folder.
    const int separator = core::SeparatorIndex(line);
    if (separator >= 0) {
      base = core::DirectoryPartWithSlash(line);
      core::MakeAbsolute(&base, installation_directory, false);
      entries = line.Mid(separator + 1);
    }

    core::Vector<core::String> pieces;
    entries.Split(";", core::SPLIT_TRIM, pieces);
    for (int i = 0; i < pieces.Count(); ++i) {
      core::String entry = pieces[i];
      entry.TrimUnquote();
      // Doubled or trailing semicolons leave empty pieces, which must go before MakeAbsolute
      // combines them with the base.
      if (entry.IsEmpty()) continue;
      core::MakeAbsolute(&entry, base, false);
      DeletionPattern pattern;
      pattern.pattern = entry;
      pattern.recursive = recursive;
      patterns.Append(pattern);
    }
  }
  return patterns;
}

// --- destination ---

namespace {

// Both flags are set on every path. An unlisted kind, such as 2, is reported through known because
// an empty return value could also be a listed folder that is itself empty.
core::String DefaultFolder(uint32_t kind, const DestinationFolders& folders, bool* known,
                           bool* in_product_folders) {
  *known = true;
  *in_product_folders = false;
  switch (kind) {
    case kKindShared:
      return folders.shared_path;
    case kKindFont:
      return folders.fonts;
    case kKindSystemShared:
    case kKindComServer:
    case kKindTypeLibrary:
      return folders.system;
    default:
      break;
  }
  if (IsOwnKind(kind)) {
    *in_product_folders = true;
    return folders.installation_directory;
  }
  *known = false;
  return core::String();
}

}  // namespace

Destination ComputeDestination(const core::String& source_name, uint32_t kind, uint32_t options,
                               const core::String& destination_override,
                               const DestinationFolders& folders) {
  Destination destination;
  destination.source_name = source_name;
  if (!destination_override.IsBlank()) {
    // The test runs before path variables are expanded, so only a backslash written in the
    // override itself makes it a path.
    if (destination_override.FindChar('\\') < 0) {
      // Only the name changes; the folder is still chosen below. For kind 0 and C:\App, the
      // override "b.txt" gives C:\App\b.txt.
      destination.source_name = destination_override;
    } else {
      core::String path = destination_override;
      if (folders.expand_path_variables != nullptr) folders.expand_path_variables(&path);
      // A variable whose value ends with a backslash, followed by another in the override, gives
      // C:\Data\\, cut here to C:\Data\. The file name is appended further down, giving
      // C:\Data\readme.txt.
      if (path.EndsWith("\\\\")) path.DeleteLast(1);
      core::MakeAbsolute(
          &path, kind == kKindShared ? folders.shared_path : folders.installation_directory, false);
      if (path.EndsWith('\\')) path.Append(core::FileNamePart(source_name));
      destination.known = true;
      destination.path = path;
      // A path override returns before the kind's default is looked up, so the flag is set even
      // for shared kinds, and an unlisted kind still gets a known destination.
      destination.in_product_folders = true;
      return destination;
    }
  }
  if (options & kOptionUninstallDataFolder) {
    // Since known is set even without an uninstall data folder, a caller must also test the path
    // for being empty.
    destination.known = true;
    if (!folders.uninstall_data_folder.IsEmpty()) {
      destination.path = core::JoinPath(folders.uninstall_data_folder, destination.source_name);
    }
    return destination;
  }
  bool known = false;
  bool in_product_folders = false;
  const core::String folder = DefaultFolder(kind, folders, &known, &in_product_folders);
  if (!known) return destination;
  destination.known = true;
  destination.path = core::JoinPath(folder, destination.source_name);
  destination.in_product_folders = in_product_folders;
  return destination;
}

// The result is an int so that 0xA9 stays 169 and cannot be confused with -1, which is also
// returned for kinds that carry no mark, such as 0 and 4.
int SharedFileMark(uint32_t kind, uint32_t options) {
  const bool shared = (options & kOptionNotOwned) != 0;
  switch (kind) {
    case kKindSystemShared:
      return ' ';
    case kKindShared:
      return shared ? ' ' : -1;
    case kKindComServer:
      return shared ? ' ' : '^';
    case kKindTypeLibrary:
      return shared ? ' ' : 0xA9;
    default:
      return -1;
  }
}

// --- overwrite mode and kind checks ---

const char* DecisionText(FileDecision decision) {
  switch (decision) {
    case FileDecision::kReplaceOutOfDate:
      return " is out of date and will be replaced.\r\n";
    case FileDecision::kSkipExists:
      return " was not installed because it already exists.\r\n";
    case FileDecision::kSkipNewer:
      return " was not installed because the existing file is newer.\r\n";
    case FileDecision::kSkipUpToDate:
      return " is up to date.\r\n";
    case FileDecision::kSkipVersionNotNewer:
      return " was not installed because its version is not newer.\r\n";
    case FileDecision::kSkipDateNotNewer:
      return " was not installed because its date is not newer.\r\n";
    case FileDecision::kInstall:
    case FileDecision::kSkipSilently:
      break;
  }
  return "";
}

FileDecision DecideFile(uint32_t kind, uint32_t options, const core::String& kind_text,
                        const core::FileTimestamp& record_time, const ExistingFile& existing) {
  // The mask does not shift, so the mode is compared with in-place values such as 0x8.
  // kOverwriteAlways has no test of its own and still goes through the kind checks below.
  const uint32_t mode = options & kOptionOverwriteMode;
  if (mode == kOverwriteOnlyExisting && !existing.exists) return FileDecision::kSkipSilently;
  if (mode == kOverwriteOnlyMissing && existing.exists) return FileDecision::kSkipExists;
  // Equal times pass this strict test, but the kind can still skip the file: kind 1 then gives
  // kSkipUpToDate, while kind 0 is installed.
  if (mode == kOverwriteOnlyNotNewer && existing.exists && existing.time_known &&
      existing.last_write.IsValid() && record_time.IsValid() &&
      existing.last_write.Compare(record_time) > 0) {
    return FileDecision::kSkipNewer;
  }
  if (!existing.exists) return FileDecision::kInstall;

  if (kind == kKindShared || kind == kKindFont) {
    if (record_time.IsValid() && existing.time_known &&
        existing.last_write.Compare(record_time) >= 0) {
      return FileDecision::kSkipUpToDate;
    }
    return FileDecision::kReplaceOutOfDate;
  }
  if (kind >= kKindSystemShared && kind <= kKindVersioned) {
    // A newer version does not settle the matter: record 2.0 over existing 1.0 goes on to the date
    // test and is skipped there if the existing file's time is the same or later. Equal versions
    // are skipped here.
    if (!kind_text.IsBlank() && !existing.version.IsBlank() &&
        core::CompareVersions(kind_text, existing.version) <= 0) {
      return FileDecision::kSkipVersionNotNewer;
    }
    if (existing.time_known && existing.last_write.Compare(record_time) >= 0) {
      return FileDecision::kSkipDateNotNewer;
    }
    return FileDecision::kReplaceOutOfDate;
  }
  // The remaining kinds, such as 0 and 12, replace an existing file without comparing version or
  // date.
  return FileDecision::kInstall;
}

bool RecordSkippedFile(uint32_t kind, uint32_t options, FileDecision decision) {
  if (options & kOptionNotOwned) return false;
  // This covers kind 9 as well, since it is an own kind. A file skipped as kSkipNewer is not
  // recorded for any kind.
  if (decision == FileDecision::kSkipExists) return IsOwnKind(kind);
  if (kind == kKindVersioned) {
    return decision == FileDecision::kSkipVersionNotNewer ||
           decision == FileDecision::kSkipDateNotNewer;
  }
  return false;
}

}  // namespace install
