/*
 * Checks the rules that decide which files are deleted, where a file is installed and whether an
 * existing file is replaced. The rules get everything as arguments, such as times, sizes, folders
 * and expansion callbacks, so the tests need no real files and use made-up paths. Most tests are
 * tables whose rows each make one call, with the row's inputs added to the failure message. For an
 * installed file the rules build on each other: the destination comes from kind, options and
 * override, the decision from the state of the existing file, and the record rule from that
 * decision.
 */
#include "install/file_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace install {
namespace {

// Copies by length, so the comparison covers the whole string and a failure prints readable text.
std::string S(const core::String& s) { return std::string(s.Text(), s.Length()); }

// The time defaults to noon, so tests that care about dates alone can leave it out.
core::FileTimestamp Time(int year, int month, int day, int hour = 12, int minute = 0,
                         int second = 0) {
  return {year, month, day, hour, minute, second};
}

// --- deletion rules ---

TEST(FileRulesDeletion, DateValuesReadWithAndWithoutTime) {
  // The same object is reused for the next read on purpose: it still holds 10:30 then, and the
  // date without a time must leave the time invalid.
  core::DateTime date;
  ASSERT_TRUE(ReadDeletionDate("2013-12-07 10:30:00", &date));
  EXPECT_EQ(date.date.year, 2013);
  EXPECT_EQ(date.date.month, 12);
  EXPECT_EQ(date.date.day, 7);
  EXPECT_TRUE(date.IsTimeValid());
  EXPECT_EQ(date.hour, 10);
  EXPECT_EQ(date.minute, 30);

  ASSERT_TRUE(ReadDeletionDate("7-Dec-2013", &date));
  EXPECT_EQ(date.date.day, 7);
  EXPECT_FALSE(date.IsTimeValid());

  EXPECT_FALSE(ReadDeletionDate("yesterday", &date));
  EXPECT_FALSE(ReadDeletionDate("", &date));
  EXPECT_FALSE(ReadDeletionDate("10:30", &date));  // a time without a date is no DateTime
}

// For date conditions the value is a date with or without a time, for size conditions a decimal
// byte count. The size is 0 in the date rows, where it plays no part.
struct ConditionCase {
  uint8_t condition;
  const char* value;
  core::FileTimestamp last_write;
  int64_t size;
  bool met;
};

// Each comparison includes its limit: "at least 100" takes 100, "not before 12:00" takes 12:00
// itself. Whether the value has a time of day selects the comparison. With "2013-12-07" a file
// written at 09:00 that day counts as equal, while "2013-12-07 12:00:00" rejects it.
TEST(FileRulesDeletion, ConditionsOnSizeAndLastWriteTime) {
  const core::FileTimestamp noon = Time(2013, 12, 7, 12, 0, 0);
  const core::FileTimestamp morning = Time(2013, 12, 7, 9, 0, 0);
  // The last second of the day before and the first second of the day after sit directly at the
  // edges of the date, where a date-only comparison must change its answer.
  const core::FileTimestamp day_before = Time(2013, 12, 6, 23, 59, 59);
  const core::FileTimestamp day_after = Time(2013, 12, 8, 0, 0, 0);
  const ConditionCase cases[] = {
      // Sizes: condition 5 with 100 takes files of 100 bytes and more.
      {kDeleteSizeAtLeast, "100", noon, 99, false},
      {kDeleteSizeAtLeast, "100", noon, 100, true},
      {kDeleteSizeAtLeast, "100", noon, 101, true},
      {kDeleteSizeEquals, "100", noon, 100, true},
      {kDeleteSizeEquals, "100", noon, 101, false},
      {kDeleteSizeAtMost, "100", noon, 100, true},
      {kDeleteSizeAtMost, "100", noon, 101, false},
      {kDeleteSizeAtLeast, "5000000000", noon, 4999999999LL, false},  // 64-bit sizes
      {kDeleteSizeAtLeast, "5000000000", noon, 5000000000LL, true},
      // A value with a time of day compares the times.
      {kDeleteTimeEquals, "2013-12-07 12:00:00", noon, 0, true},
      {kDeleteTimeEquals, "2013-12-07 12:00:00", morning, 0, false},
      {kDeleteTimeNotBefore, "2013-12-07 12:00:00", noon, 0, true},
      {kDeleteTimeNotBefore, "2013-12-07 12:00:00", morning, 0, false},
      {kDeleteTimeNotAfter, "2013-12-07 12:00:00", morning, 0, true},
      {kDeleteTimeNotAfter, "2013-12-07 12:00:00", day_after, 0, false},
      // A value without a time compares the dates only.
      {kDeleteTimeEquals, "2013-12-07", morning, 0, true},
      {kDeleteTimeEquals, "2013-12-07", day_before, 0, false},
      {kDeleteTimeNotBefore, "2013-12-07", morning, 0, true},
      {kDeleteTimeNotBefore, "2013-12-07", day_before, 0, false},
      {kDeleteTimeNotAfter, "2013-12-07", noon, 0, true},
      {kDeleteTimeNotAfter, "2013-12-07", day_after, 0, false},
      // 0 and unknown conditions always delete.
      {kDeleteAlways, "", noon, 1, true},
      {7, "whatever", noon, 1, true},
      {200, "", noon, 1, true},
  };
  for (const ConditionCase& c : cases) {
    core::DateTime date;
    // Reading the value as a date would fail for "100" or an empty value, so it is done just for
    // date conditions. The others get the default date, which their result must not depend on.
    if (IsDateCondition(c.condition)) {
      ASSERT_TRUE(ReadDeletionDate(c.value, &date)) << c.value;
    }
    EXPECT_EQ(DeletionConditionMet(c.condition, c.value, date, c.last_write, c.size), c.met)
        << "condition " << int{c.condition} << " value " << c.value << " size " << c.size
        << " time " << c.last_write.day << " " << c.last_write.hour;
  }
}

// Stands in for the environment, so the expected path does not depend on the machine.
bool FakeEnvironment(core::String* text) {
  text->Replace("%LOGS%", "C:\\Logs", core::FIND_NOCASE);
  return true;
}

// The text mixes CR LF, a lone LF, a lone CR and an empty line, each of which ends a line.
// Semicolons separate entries, and blanks around an entry are dropped. In the third line,
// "cache\*.dat;*.idx /s", the switch at the end makes both entries recursive, and the second takes
// over the cache folder. The relative "..\Shared\x.dll" climbs out of C:\App and becomes
// C:\Shared\x.dll.
TEST(FileRulesDeletion, SpecificationLinesBecomeAbsolutePatterns) {
  const core::String specification(
      "  *.tmp ; old\\*.bak \r\n"
      "\r\n"
      "cache\\*.dat;*.idx /s\n"
      "D:\\Other\\a?.txt;b.txt\r"
      "%LOGS%\\*.log\n"
      "..\\Shared\\x.dll");
  const core::Vector<DeletionPattern> patterns =
      DeletionPatterns(specification, "C:\\App", &FakeEnvironment);
  struct Expected {
    const char* pattern;
    bool recursive;
  };
  const Expected expected[] = {
      {"C:\\App\\*.tmp", false},
      {"C:\\App\\old\\*.bak", false},
      {"C:\\App\\cache\\*.dat", true},  // the line's directory is the base of every entry
      {"C:\\App\\cache\\*.idx", true},
      {"D:\\Other\\a?.txt", false},
      {"D:\\Other\\b.txt", false},
      {"C:\\Logs\\*.log", false},       // the environment is expanded
      {"C:\\Shared\\x.dll", false},     // made absolute against the installation directory
  };
  // An assertion that stops the test, because the loop below runs to the number of patterns and
  // would otherwise index past the expected rows.
  ASSERT_EQ(patterns.Count(), static_cast<int>(sizeof(expected) / sizeof(expected[0])));
  for (int i = 0; i < patterns.Count(); ++i) {
    EXPECT_EQ(S(patterns[i].pattern), expected[i].pattern) << i;
    EXPECT_EQ(patterns[i].recursive, expected[i].recursive) << i;
  }
}

// Lines holding just blanks and tabs count as empty. No expansion callback is passed, and a blank
// specification has to work without one.
TEST(FileRulesDeletion, BlankSpecificationGivesNoPattern) {
  EXPECT_EQ(DeletionPatterns(" \r\n\t\n", "C:\\App", nullptr).Count(), 0);
  EXPECT_EQ(DeletionPatterns("", "C:\\App", nullptr).Count(), 0);
}

// --- destination ---

bool FakePathVariables(core::String* text) {
  text->Replace("%CommonFiles%", "C:\\Common", core::FIND_NOCASE);
  return true;
}

// The folders all differ, so the resulting path shows which one was chosen. The uninstall data
// folder lies below the installation directory, which lets the 0x40 rows be told apart from
// ordinary product files.
DestinationFolders Folders() {
  DestinationFolders folders;
  folders.installation_directory = "C:\\App";
  folders.shared_path = "C:\\Shared";
  folders.fonts = "C:\\Windows\\Fonts";
  folders.system = "C:\\Windows\\system32";
  folders.uninstall_data_folder = "C:\\App\\Uninstall";
  folders.expand_path_variables = &FakePathVariables;
  return folders;
}

// When known is false the path and the folder flag are placeholders, which the loop does not
// compare.
struct DestinationCase {
  const char* source;
  uint32_t kind;
  uint32_t options;
  const char* override_text;
  bool known;
  const char* path;
  bool in_product_folders;
};

// The kind picks the default folder, and the backslash in the override decides how far it changes
// that. For lib.dll of kind 1, "lib2.dll" gives C:\Shared\lib2.dll, while "Sub\" gives
// C:\Shared\Sub\lib.dll. For other kinds a relative folder starts at the installation directory.
// An override with a backslash sets in_product_folders even for D:\Elsewhere, whereas a mere new
// name leaves the flag as the kind gives it.
TEST(FileRulesDestination, DefaultsOverridesAndTheUninstallFolder) {
  const DestinationCase cases[] = {
      {"bin\\app.exe", 0, 0, "", true, "C:\\App\\bin\\app.exe", true},
      {"app.exe", 5, 0, "", true, "C:\\App\\app.exe", true},
      {"lib.dll", 1, 0, "", true, "C:\\Shared\\lib.dll", false},
      {"font.ttf", 4, 0, "", true, "C:\\Windows\\Fonts\\font.ttf", false},
      {"a.dll", 6, 0, "", true, "C:\\Windows\\system32\\a.dll", false},
      {"a.ocx", 7, 0, "", true, "C:\\Windows\\system32\\a.ocx", false},
      {"a.tlb", 8, 0, "", true, "C:\\Windows\\system32\\a.tlb", false},
      {"v.dll", 9, 0, "", true, "C:\\App\\v.dll", true},
      {"d.inf", 10, 0, "", true, "C:\\App\\d.inf", true},
      {"p.msi", 11, 0, "", true, "C:\\App\\p.msi", true},
      {"c.cpl", 12, 0, "", true, "C:\\App\\c.cpl", true},
      // No backslash: a new name, the defaults apply.
      {"readme.txt", 0, 0, "liesmich.txt", true, "C:\\App\\liesmich.txt", true},
      {"lib.dll", 1, 0, "lib2.dll", true, "C:\\Shared\\lib2.dll", false},
      // A folder with a final backslash: the file keeps its own name there.
      {"docs\\a.txt", 0, 0, "Manual\\", true, "C:\\App\\Manual\\a.txt", true},
      {"a.txt", 0, 0, "Manual\\\\", true, "C:\\App\\Manual\\a.txt", true},
      {"a.txt", 0, 0, "Manual\\b.txt", true, "C:\\App\\Manual\\b.txt", true},
      {"lib.dll", 1, 0, "Sub\\", true, "C:\\Shared\\Sub\\lib.dll", true},
      {"a.dll", 6, 0, "D:\\Elsewhere\\", true, "D:\\Elsewhere\\a.dll", true},
      {"a.dll", 0, 0, "%CommonFiles%\\Maker\\", true, "C:\\Common\\Maker\\a.dll", true},
      // Option 0x40: the uninstall data folder, also under a new name.
      {"u.ico", 0, 0x40, "", true, "C:\\App\\Uninstall\\u.ico", false},
      {"u.ico", 0, 0x40, "icon.ico", true, "C:\\App\\Uninstall\\icon.ico", false},
      // Kinds without a default need a destination from elsewhere.
      {"x.bin", 3, 0, "", false, "", false},
      {"x.bin", 13, 0, "renamed.bin", false, "", false},
      {"x.bin", 3, 0, "Data\\", true, "C:\\App\\Data\\x.bin", true},
      {"x.bin", 2, 0x40, "", true, "C:\\App\\Uninstall\\x.bin", false},
  };
  for (const DestinationCase& c : cases) {
    const Destination d = ComputeDestination(c.source, c.kind, c.options, c.override_text,
                                             Folders());
    EXPECT_EQ(d.known, c.known) << c.source << " kind " << c.kind << " " << c.override_text;
    // An unknown destination has no path worth comparing, so the row ends here.
    if (!c.known) continue;
    EXPECT_EQ(S(d.path), c.path) << c.source << " kind " << c.kind << " " << c.override_text;
    EXPECT_EQ(d.in_product_folders, c.in_product_folders) << c.source << " " << c.override_text;
  }
}

// Without an uninstall data folder (no installation directory) option 0x40 leaves the path empty
// instead of the bare source name, which would be a file in the current folder.
TEST(FileRulesDestination, UninstallFolderOptionWithoutAFolderHasNoPath) {
  // The rest of the folders stay set, so an empty path cannot come from a missing installation
  // directory; falling back to C:\App would show up as a failure.
  DestinationFolders folders = Folders();
  folders.uninstall_data_folder.Clear();
  for (const char* override_text : {"", "icon.ico"}) {
    // The destination still counts as known, so a caller has to test the path for being empty as
    // well.
    const Destination d = ComputeDestination("u.ico", 0, 0x40, override_text, folders);
    EXPECT_TRUE(d.known) << override_text;
    EXPECT_EQ(S(d.path), "") << override_text;
  }
  // An override with a backslash still names its own destination.
  const Destination d = ComputeDestination("u.ico", 0, 0x40, "D:\\Icons\\", folders);
  EXPECT_EQ(S(d.path), "D:\\Icons\\u.ico");
}

// The file's log line shows the source name; an override without a backslash replaces it.
TEST(FileRulesDestination, RenamingOverrideBecomesTheSourceName) {
  const struct {
    const char* source;
    uint32_t options;
    const char* override_text;
    const char* name;
  } cases[] = {
      {"docs\\readme.txt", 0, "", "docs\\readme.txt"},
      {"docs\\readme.txt", 0, "liesmich.txt", "liesmich.txt"},
      {"u.ico", 0x40, "icon.ico", "icon.ico"},
      {"docs\\a.txt", 0, "Manual\\", "docs\\a.txt"},  // a folder: the name stays
      {"docs\\a.txt", 0, "Manual\\b.txt", "docs\\a.txt"},
  };
  // The kind is 0 throughout, as the name depends here on the override alone. In the renaming row
  // the folder part goes too: "docs\readme.txt" becomes "liesmich.txt".
  for (const auto& c : cases) {
    const Destination d = ComputeDestination(c.source, 0, c.options, c.override_text, Folders());
    EXPECT_EQ(S(d.source_name), c.name) << c.source << " " << c.override_text;
  }
}

// Option 0x20 turns the mark into a blank for each of these kinds. Without it, kind 1 gives -1,
// which is no character at all, and kind 8 gives 0xA9, which is compared as an int so that the
// sign of char does not matter.
TEST(FileRulesDestination, SharedFileMarksAndKinds) {
  struct MarkCase {
    uint32_t kind;
    uint32_t options;
    int mark;
  };
  const MarkCase cases[] = {
      {1, 0, -1},   {1, 0x20, ' '}, {6, 0, ' '},    {6, 0x20, ' '},
      {7, 0, '^'},  {7, 0x20, ' '}, {8, 0, 0xA9},   {8, 0x20, ' '},
  };
  for (const MarkCase& c : cases) {
    EXPECT_EQ(SharedFileMark(c.kind, c.options), c.mark) << c.kind << " " << c.options;
  }
  // Runs through every kind from 0 to 13 to show that the two groups do not overlap. Kinds 2, 3, 4
  // and 13 belong to neither.
  for (uint32_t kind = 0; kind <= 13; ++kind) {
    const bool own = kind == 0 || kind == 5 || (kind >= 9 && kind <= 12);
    EXPECT_EQ(IsOwnKind(kind), own) << kind;
    EXPECT_EQ(IsSharedListKind(kind), kind == 1 || (kind >= 6 && kind <= 8)) << kind;
  }
}

// --- overwrite mode and kind checks ---

ExistingFile Absent() { return ExistingFile(); }
// An empty version describes a file that carries none. The time is marked as known, because the
// date checks count on that flag; a test for an unknown time clears it afterwards.
ExistingFile Present(const core::FileTimestamp& time, const char* version = "") {
  ExistingFile existing;
  existing.exists = true;
  existing.time_known = true;
  existing.last_write = time;
  existing.version = version;
  return existing;
}

// For kinds 6 to 9 kind_text holds the version of the file to install, to be compared with
// existing.version. In the rows for kind 4 it is a font text and has no influence on the result.
struct DecisionCase {
  const char* what;
  uint32_t kind;
  uint32_t options;
  const char* kind_text;
  core::FileTimestamp record_time;
  ExistingFile existing;
  FileDecision expected;
};

// The mode is one value within the option bits, not a set of flags: 0xC means "only missing" and
// is not 0x4 and 0x8 combined. The values 0x14 and 0x1C act as if no mode were given. A mode that
// lets the file through still leaves the kind's own check to be passed, which is where kinds 1, 4
// and 6 to 9 differ from the plain ones.
TEST(FileRulesDecision, OverwriteModesAndKindChecks) {
  // Relative to each other these two dates make the existing file earlier, equal or later than the
  // record. The default time, none, stands for a record without a time: mode 0x10 then installs,
  // and kind 1 replaces the file.
  const core::FileTimestamp older = Time(2010, 1, 1);
  const core::FileTimestamp newer = Time(2012, 1, 1);
  const core::FileTimestamp none;
  ExistingFile unknown_time = Present(older);
  unknown_time.time_known = false;
  // For kinds 6 to 9 a version that is equal or lower ends the check at once, so 1.9 over 1.9 is
  // skipped for its version. A higher one must still have a later date: 2.0 over 1.9 with an older
  // date is skipped for its date. If either side has no version, the date alone decides. Note that
  // equal dates install under mode 0x10 but count as up to date for kinds 1 and 4.
  const DecisionCase cases[] = {
      {"no mode, absent", 0, 0, "", newer, Absent(), FileDecision::kInstall},
      {"no mode, present", 0, 0, "", newer, Present(newer), FileDecision::kInstall},
      {"always", 0, 0x4, "", older, Present(newer), FileDecision::kInstall},
      {"only existing, absent", 0, 0x8, "", newer, Absent(), FileDecision::kSkipSilently},
      {"only existing, present", 0, 0x8, "", newer, Present(older), FileDecision::kInstall},
      {"only missing, present", 0, 0xC, "", newer, Present(older), FileDecision::kSkipExists},
      {"only missing, absent", 0, 0xC, "", newer, Absent(), FileDecision::kInstall},
      {"not newer, existing newer", 0, 0x10, "", older, Present(newer), FileDecision::kSkipNewer},
      {"not newer, same time", 0, 0x10, "", newer, Present(newer), FileDecision::kInstall},
      {"not newer, existing older", 0, 0x10, "", newer, Present(older), FileDecision::kInstall},
      {"not newer, no record time", 0, 0x10, "", none, Present(newer), FileDecision::kInstall},
      {"other mode value", 0, 0x14, "", older, Present(newer), FileDecision::kInstall},
      {"other mode value 0x1C", 0, 0x1C, "", older, Present(newer), FileDecision::kInstall},
      // Kinds 1 and 4: an existing file not older than the record is up to date.
      {"shared, same time", 1, 0, "", newer, Present(newer), FileDecision::kSkipUpToDate},
      {"shared, later", 1, 0, "", older, Present(newer), FileDecision::kSkipUpToDate},
      {"shared, earlier", 1, 0, "", newer, Present(older), FileDecision::kReplaceOutOfDate},
      {"shared, no record time", 1, 0, "", none, Present(newer),
       FileDecision::kReplaceOutOfDate},
      {"font, same time", 4, 0, "Font", newer, Present(newer), FileDecision::kSkipUpToDate},
      {"font, absent", 4, 0, "Font", newer, Absent(), FileDecision::kInstall},
      // Kinds 6 to 9: the version first, then the date.
      {"version not newer", 6, 0, "1.9", older, Present(older, "1.9"),
       FileDecision::kSkipVersionNotNewer},
      {"version older", 7, 0, "1.8", newer, Present(older, "1.9"),
       FileDecision::kSkipVersionNotNewer},
      {"version newer, date not newer", 6, 0, "2.0", older, Present(newer, "1.9"),
       FileDecision::kSkipDateNotNewer},
      {"version newer, date newer", 8, 0, "2.0", newer, Present(older, "1.9"),
       FileDecision::kReplaceOutOfDate},
      {"no record version, same date", 9, 0, "", newer, Present(newer, "1.0"),
       FileDecision::kSkipDateNotNewer},
      {"existing without version", 9, 0, "5.0", newer, Present(older),
       FileDecision::kReplaceOutOfDate},
      {"existing without version, later", 9, 0, "5.0", older, Present(newer),
       FileDecision::kSkipDateNotNewer},
      {"existing time unknown", 6, 0, "2.0", newer, unknown_time,
       FileDecision::kReplaceOutOfDate},
      {"system file absent", 6, 0, "2.0", newer, Absent(), FileDecision::kInstall},
      // The mode's test comes first.
      {"only missing beats kind check", 6, 0xC, "2.0", newer, Present(older, "1.0"),
       FileDecision::kSkipExists},
      {"plain kind ignores versions", 0, 0, "1.0", older, Present(newer, "9.0"),
       FileDecision::kInstall},
  };
  for (const DecisionCase& c : cases) {
    // The row's description is printed on failure, since several rows differ in a single field.
    EXPECT_EQ(DecideFile(c.kind, c.options, c.kind_text, c.record_time, c.existing), c.expected)
        << c.what;
  }
}

// A skipped file stays in the record when its kind is one of the product's own, option 0x20 is not
// set and the reason is that it exists or that its version or date is not newer. Kinds 1 and 6
// fail the first condition. The decisions kSkipSilently and kSkipNewer keep nothing, even for kind
// 0.
TEST(FileRulesDecision, SkippedFilesThatStayInTheRecordAndTheTexts) {
  EXPECT_TRUE(RecordSkippedFile(0, 0xC, FileDecision::kSkipExists));
  EXPECT_TRUE(RecordSkippedFile(12, 0xC, FileDecision::kSkipExists));
  EXPECT_FALSE(RecordSkippedFile(0, 0xC | 0x20, FileDecision::kSkipExists));
  EXPECT_FALSE(RecordSkippedFile(1, 0xC, FileDecision::kSkipExists));
  EXPECT_FALSE(RecordSkippedFile(6, 0xC, FileDecision::kSkipExists));
  EXPECT_TRUE(RecordSkippedFile(9, 0, FileDecision::kSkipVersionNotNewer));
  EXPECT_TRUE(RecordSkippedFile(9, 0, FileDecision::kSkipDateNotNewer));
  EXPECT_FALSE(RecordSkippedFile(9, 0x20, FileDecision::kSkipDateNotNewer));
  EXPECT_FALSE(RecordSkippedFile(6, 0, FileDecision::kSkipDateNotNewer));
  EXPECT_FALSE(RecordSkippedFile(0, 0x8, FileDecision::kSkipSilently));
  EXPECT_FALSE(RecordSkippedFile(0, 0x10, FileDecision::kSkipNewer));

  // The texts start with a blank and bring their own line end, so they can directly follow a file
  // name.
  EXPECT_STREQ(DecisionText(FileDecision::kSkipVersionNotNewer),
               " was not installed because its version is not newer.\r\n");
  EXPECT_STREQ(DecisionText(FileDecision::kSkipDateNotNewer),
               " was not installed because its date is not newer.\r\n");
  // An empty text means that there is no reason to report: neither a silent skip nor a normal
  // installation has one.
  EXPECT_STREQ(DecisionText(FileDecision::kSkipSilently), "");
  EXPECT_STREQ(DecisionText(FileDecision::kInstall), "");
}

}  // namespace
}  // namespace install
