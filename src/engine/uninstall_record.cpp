/*
 * Collects the lines of the uninstall record, turns them into one text, and reads such a text
 * back. During an installation the lines gather in the process-wide Collection();
 * BuildUninstallRecordFromSettings adds the language strings, the subtitle and the auto-close
 * entries, and BuildUninstallRecord lays everything out under headings. In the other direction
 * ParseUninstallRecord splits the text into a RecordContents, and ApplyRecordContents then puts
 * its strings, subtitle and auto-close entries into the payload's settings and language table.
 * Writer and reader share the headings, the '~' entry marks and the field order, so a change to
 * one side needs the same change to the other.
 */
#include "engine/uninstall_record.h"

#include "core/path.h"
#include "engine/command_line.h"
#include "engine/csv.h"
#include "engine/path_variables.h"
#include "engine/state.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"

namespace engine {

const char kUninstallRecordName[] = "Uninstall.DAT";

// The strings that a record carries, ended by -1 because the loops over the list stop at the first
// negative number. The position matters as well as the number: BuildUninstallRecord pairs entry i
// with element i of the given strings.
const int kUninstallerStrings[] = {
    payload::kStringNotRemoved,
    payload::kStringUninstallCompleteCaption,
    payload::kStringQuestionCaption,
    payload::kStringDiskNotFound,
    payload::kStringRemoved,
    payload::kStringRemoveSharedFileCaption,
    payload::kStringInstallingPrompt,
    payload::kStringCancelButton,
    payload::kStringConfirmUninstall,
    payload::kStringUninstallingCaption,
    payload::kStringAskRemoveFont,
    payload::kStringRemoveFontCaption,
    payload::kStringCannotRemove,
    payload::kStringAskRemoveSharedFile,
    payload::kStringInstallerCaption,
    payload::kStringRemovingFonts,
    payload::kStringRemovingFiles,
    payload::kStringRemovingRegistryEntries,
    payload::kStringRemovingAssociations,
    payload::kStringUninstallingPrompt,
    payload::kStringAskRestartAfterUninstall,
    payload::kStringYesButton,
    payload::kStringNoButton,
    payload::kStringCloseRunningProgram,
    payload::kStringRetryButton,
    payload::kStringUninstallationCancelled,
    -1};

namespace {

// A heading must match exactly to be recognized. Otherwise its line and those after it are taken
// as content of the section before.
const char kStringsHeading[] = "[Strings]";
const char kAssociationsHeading[] = "[Associations]";
const char kAutoCloseHeading[] = "[AutoClose]";
const char kFirewallHeading[] = "[Firewall]";
const char kInfHeading[] = "[INF]";
const char kRegistryHeading[] = "[Registry]";
// Three characters long; ParseAssociation skips it with a literal 3.
const char kAssociationSeparator[] = "~!~";

// kRecord is the part before the first heading. It has no heading of its own, so the reader cannot
// return to it once it has left it.
enum class Section { kRecord, kStrings, kAssociations, kAutoClose, kFirewall, kInf, kRegistry };

// An empty section is left out together with its heading.
void AppendSection(core::String* out, const char* heading, const core::String& text) {
  if (text.IsEmpty()) return;
  out->Append("\r\n\r\n");
  out->Append(heading);
  out->Append("\r\n");
  out->Append(text);
}

// One line of the text: [start, end) without its line end; next is where the following line
// begins. A CR-LF or LF-CR pair is one line end.
struct LineSpan {
  int start = 0;
  int end = 0;
  int next = 0;
};

// For "ab\r\ncd" from 0 the span is start 0, end 2, next 4. next lies beyond start whenever start
// is inside the text, which is what lets the reading loops end.
LineSpan LineAt(const core::String& text, int start) {
  LineSpan span;
  span.start = start;
  int i = start;
  const int length = text.Length();
  while (i < length && text.At(i) != '\r' && text.At(i) != '\n') ++i;
  span.end = i;
  if (i < length) {
    const char first = text.At(i);
    ++i;
    // Only a different second character joins the pair, so "\n\n" remains two line ends and the
    // blank line between them is kept.
    if (i < length && (text.At(i) == '\r' || text.At(i) == '\n') && text.At(i) != first) ++i;
  }
  span.next = i;
  return span;
}

// *section changes only on a match, so the caller can pass its current section and keep it when
// the line is no heading.
bool HeadingOf(const core::String& line, Section* section) {
  if (line.Equals(kStringsHeading)) {
    *section = Section::kStrings;
  } else if (line.Equals(kAssociationsHeading)) {
    *section = Section::kAssociations;
  } else if (line.Equals(kAutoCloseHeading)) {
    *section = Section::kAutoClose;
  } else if (line.Equals(kFirewallHeading)) {
    *section = Section::kFirewall;
  } else if (line.Equals(kInfHeading)) {
    *section = Section::kInf;
  } else if (line.Equals(kRegistryHeading)) {
    *section = Section::kRegistry;
  } else {
    return false;
  }
  return true;
}

// Whether the raw line at start ends the text of a "[Strings]" entry.
bool EndsStringText(const core::String& text, int start) {
  // "[Strings]" is not among the stops, as the reader is already in that section.
  static const char* const kStops[] = {kAssociationsHeading, kAutoCloseHeading, kFirewallHeading,
                                       kInfHeading, kRegistryHeading};
  if (start < text.Length() && text.At(start) == '~') return true;
  const char* rest = text.Text() + start;
  const int left = text.Length() - start;
  for (const char* stop : kStops) {
    int n = 0;
    while (stop[n] != '\0') ++n;
    // The length test keeps the comparison inside the text. Only the start of the raw line is
    // compared, without trimming, so an indented heading does not stop the text here.
    if (left >= n && core::String(rest, n).Equals(stop)) return true;
  }
  return false;
}

// The number of an entry line: its first run of digits, or -1 when there is none or it is larger
// than any number the section allows.
int EntryNumber(const core::String& line) {
  int i = 0;
  while (i < line.Length() && !core::IsDigit(static_cast<unsigned char>(line.At(i)))) ++i;
  if (i == line.Length()) return -1;
  int number = 0;
  for (; i < line.Length() && core::IsDigit(static_cast<unsigned char>(line.At(i))); ++i) {
    number = number * 10 + (line.At(i) - '0');
    // Checked after each digit, so number never passes 1000009 and the int cannot overflow,
    // however long the run of digits is.
    if (number > 100000) return -1;
  }
  return number;
}

// ".txt~!~txtfile~!~open" splits at 4, the rest "txtfile~!~open" splits at 7, and the verb is
// "open". A line with a missing separator or a blank part is dropped silently.
void ParseAssociation(const core::String& line, RecordContents* out) {
  const int first = line.Find(kAssociationSeparator);
  if (first < 0) return;
  const core::String extension = line.Left(first);
  const core::String rest = line.Mid(first + 3);
  const int second = rest.Find(kAssociationSeparator);
  if (second < 0) return;
  payload::FileAssociation association;
  association.extension = extension;
  association.file_type = rest.Left(second);
  association.verb = rest.Mid(second + 3);
  if (association.extension.IsBlank() || association.file_type.IsBlank() ||
      association.verb.IsBlank()) {
    return;
  }
  out->associations.Append(association);
}

void ParseAutoClose(const core::String& line, RecordContents* out) {
  core::Array<core::String> fields;
  // Lines that do not split into exactly four fields are skipped.
  if (SplitCsvLine(line, &fields) != 4) return;
  payload::AutoCloseEntry entry;
  entry.window_class = fields[0];
  entry.window_title = fields[1];
  entry.display_name = fields[2];
  entry.action = static_cast<uint8_t>(fields[3].ParseInt(core::NUM_SKIP_LEADING_SPACE));
  // moments is not stored in the record; it is derived from the action here.
  entry.moments = entry.action == payload::kAutoCloseAskUser ? 4 : 2;
  out->auto_close.Append(entry);
}

}  // namespace

RecordCollection& Collection() { return CurrentState().record; }

// Adds one line to the main part of the record. Paths of up to three characters, such as "c:\",
// are refused. Folders are marked with '~' and class keys with '!'; other kinds are written bare
// and without consulting recorded_paths.
bool AddRecordLine(const core::String& path, int kind) {
  if (path.Length() <= 3) return false;
  RecordCollection& collection = Collection();
  if (kind == kRecordFolder || kind == kRecordClassKey) {
    // The key is in upper case so that spellings differing only in case count as one path, while
    // the line itself keeps the caller's spelling. Folders and class keys share the one set. The
    // text is touched only after Set has succeeded.
    core::String key = path;
    key.ToUpper();
    if (!collection.recorded_paths.Set(key, true)) return false;
    collection.record_text.AppendChar(kind == kRecordFolder ? '~' : '!');
  }
  collection.record_text.Append(path);
  collection.record_text.Append("\r\n");
  return true;
}

// Writes the form that ParseAssociation splits. Nothing is checked here; blank parts are dropped
// only when the record is read.
void AddAssociationLine(const core::String& extension, const core::String& file_type,
                        const core::String& verb) {
  Collection().association_text.AppendFormat("%s~!~%s~!~%s\r\n", extension.Text(), file_type.Text(),
                                             verb.Text());
}

// The text and the set of recorded paths are cleared together because the set describes lines of
// that text. The association, firewall, INF and registry texts stay.
void ClearRecord() {
  RecordCollection& collection = Collection();
  collection.record_text.Clear();
  collection.recorded_paths.Clear();
}

// The record lines must come first, since the reader takes everything before the first heading as
// such lines. "[Strings]" is always written; the later sections appear only when they have
// content, and the reader accepts them in any order.
core::String BuildUninstallRecord(const RecordCollection& collection, const RecordTexts& texts) {
  core::String out = collection.record_text;
  out.Append("\r\n\r\n");
  out.Append(kStringsHeading);
  out.Append("\r\n");
  for (int i = 0; kUninstallerStrings[i] >= 0; ++i) {
    out.AppendFormat("~%d\r\n", kUninstallerStrings[i]);
    // When strings are absent or too few, the number is still written, with an empty text below
    // it.
    if (texts.strings != nullptr && i < texts.strings->Count()) out.Append((*texts.strings)[i]);
    out.Append("\r\n");
  }
  out.AppendFormat("~%d\r\n", kSubtitleEntry);
  out.Append(texts.subtitle);
  out.Append("\r\n");
  if (texts.auto_close != nullptr && texts.auto_close->Count() > 0) {
    core::String lines;
    // The field order is the one ParseAutoClose reads by index: class, title, display name,
    // action.
    for (const payload::AutoCloseEntry& entry : *texts.auto_close) {
      core::Array<core::String> fields;
      fields.Append(entry.window_class);
      fields.Append(entry.window_title);
      fields.Append(entry.display_name);
      fields.Append(core::String::FromInt(entry.action));
      lines.Append(FormatCsvLine(fields));
    }
    AppendSection(&out, kAutoCloseHeading, lines);
  }
  AppendSection(&out, kAssociationsHeading, collection.association_text);
  AppendSection(&out, kFirewallHeading, collection.firewall_text);
  AppendSection(&out, kInfHeading, collection.inf_text);
  AppendSection(&out, kRegistryHeading, collection.registry_text);
  return out;
}

// Walks the text line by line with the current section as its only state. Earlier contents of *out
// are discarded first, and lines that fit no rule of their section are skipped, so no error is
// reported.
void ParseUninstallRecord(const core::String& text, RecordContents* out) {
  *out = RecordContents();
  Section section = Section::kRecord;
  int position = 0;
  while (position < text.Length()) {
    const LineSpan span = LineAt(text, position);
    // Advanced before the line is handled, so that a heading's continue moves on and the
    // "[Strings]" case can push position further over a text of several lines.
    position = span.next;
    core::String line = text.Mid(span.start, span.end - span.start);
    line.Trim();
    if (HeadingOf(line, &section)) continue;
    switch (section) {
      case Section::kRecord:
        // Blank lines are kept here, unlike in the other sections: the separator written before
        // "[Strings]" comes back as two empty lines at the end of the list.
        out->lines.Append(line);
        break;
      case Section::kAssociations:
        ParseAssociation(line, out);
        break;
      case Section::kAutoClose:
        ParseAutoClose(line, out);
        break;
      case Section::kFirewall:
        if (!line.IsEmpty()) out->firewall.Append(line);
        break;
      case Section::kInf:
        if (!line.IsEmpty()) out->inf.Append(line);
        break;
      case Section::kRegistry:
        if (!line.IsEmpty()) out->registry.Append(line);
        break;
      case Section::kStrings: {
        if (!line.StartsWith('~')) break;
        const int number = EntryNumber(line);
        // The text below a rejected number is then read as ordinary lines of this section and
        // skipped, unless one starts with '~' or is a heading.
        if (number < 1 || number > 1000) break;
        const int text_start = position;
        // The text is taken from the raw input, so its inner line ends and indentation survive. In
        // "~5\r\nYes\r\n~6" it starts at 4 and the loop stops at 9; TrimRight then leaves "Yes",
        // removing the writer's line end along with any trailing space of the string itself.
        while (position < text.Length() && !EndsStringText(text, position)) {
          position = LineAt(text, position).next;
        }
        core::String entry_text = text.Mid(text_start, position - text_start);
        entry_text.TrimRight();
        // The subtitle travels as one more numbered string, but is kept apart from the others.
        if (number == kSubtitleEntry) {
          out->has_subtitle = true;
          out->subtitle = entry_text;
        } else {
          RecordString entry;
          entry.number = number;
          entry.text = entry_text;
          out->strings.Append(entry);
        }
        break;
      }
    }
  }
}

RecordContents& LoadedRecord() { return CurrentState().loaded_record; }

core::String UninstallDataFolder() {
  return UninstallDataFolder(Options().installation_directory, payload::Settings().UninstallSubdir);
}

core::String UninstallDataPath(const core::String& name) {
  // An empty folder gives an empty path instead of a bare file name, so callers can test the
  // result for emptiness.
  const core::String folder = UninstallDataFolder();
  if (folder.IsEmpty()) return core::String();
  return core::JoinPath(folder, name);
}

// Replaces the payload's language table, subtitle and auto-close list with those of the record.
// The old languages are cleared before any string is set, so that none of their texts remain.
void ApplyRecordContents(const RecordContents& contents) {
  payload::ClearLanguages();
  payload::LanguageSet& languages = payload::Languages();
  // A record holds one set of strings and no language name, hence the single empty name.
  languages.names.Append(core::String());
  for (const RecordString& entry : contents.strings) {
    payload::SetLanguageString(entry.number, entry.text);
  }
  payload::InstallSettings& settings = payload::Settings();
  if (contents.has_subtitle) payload::SetLanguageString(kSubtitleEntry, contents.subtitle);
  // Assigned even when the record has no subtitle; the setting is then whatever contents.subtitle
  // holds, which is empty after parsing such a record.
  settings.wizard_subtitle = contents.subtitle;
  settings.auto_close = contents.auto_close;
}

core::String BuildUninstallRecordFromSettings() {
  core::Array<core::String> strings;
  // Follows the order of kUninstallerStrings, as BuildUninstallRecord matches the strings to their
  // numbers by position.
  for (int i = 0; kUninstallerStrings[i] >= 0; ++i) {
    strings.Append(payload::LanguageString(kUninstallerStrings[i]));
  }
  const payload::InstallSettings& settings = payload::Settings();
  RecordTexts texts;
  // texts only points at the local array and at the settings' list; both outlive the call below,
  // which returns the finished text by value.
  texts.strings = &strings;
  texts.subtitle = settings.wizard_subtitle;
  texts.auto_close = &settings.auto_close;
  return BuildUninstallRecord(Collection(), texts);
}

}  // namespace engine
