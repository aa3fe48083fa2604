// The file installation rules on real files under Wine: the deletion rules, the destination
// forms, the overwrite modes and kind checks (with real version resources), what is recorded for
// the uninstaller and the later steps, and the writer with its retries, verification, missing
// drives and the replacement of a file in use at the next restart.
#include "install/file_install.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/registry.h"
#include "core/system_message.h"
#include "core/version_compare.h"
#include "engine/command_line.h"
#include "engine/install_log.h"
#include "engine/installation_state.h"
#include "engine/process_state_win32.h"
#include "engine/progress.h"
#include "engine/uninstall_record.h"
#include "file_test_support.h"
#include "pending_renames.h"
#include "install/component_texts.h"
#include "install/file_rules.h"
#include "install/uninstall_registration.h"
#include "install/version_resource_win32.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"
#include "support/scoped_state_reset.h"

namespace install {
namespace {

using payload::kStringCannotCreateFolder;
using payload::kStringCannotWriteFile;
using payload::kStringInstallingFiles;

using core::String;

// Copies by length instead of stopping at a zero byte, so a String with embedded zeros is compared
// in full, and gtest prints both sides as readable text when an expectation fails.
std::string S(const String& s) { return std::string(s.Text(), static_cast<size_t>(s.Length())); }

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The size test has to come first: text.size() - end.size() is unsigned and would wrap for a text
// shorter than its ending, and compare would then throw std::out_of_range.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The search goes on one character after each hit, so overlapping matches count as well: "aaa"
// holds "aa" twice. Pass a non-empty part, since an empty one matches at every position.
size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Folds just A to Z, independent of the locale. The tests use it on both sides when they look for
// a path in the pending renames, where the letter case may differ from the test's own spelling.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The time of day defaults to noon, so two calls with the same date give equal timestamps, which
// the "up to date" tests rely on.
core::FileTimestamp Time(int year, int month, int day, int hour = 12, int minute = 0,
                         int second = 0) {
  return {year, month, day, hour, minute, second};
}

// --- the pending renames of the next restart ---

using pending_renames::ClearPendingRenames;
using pending_renames::PendingRenames;

// --- version-resource fixtures ---

// One node of a version resource: header (length, value length, type), key, value, children,
// each part aligned to 4 bytes.
struct VersionNode {
  // Held without its terminator; Serialize writes each character low byte first and adds the two
  // zero bytes itself.
  std::u16string key;
  std::string value;       // the value's bytes
  uint16_t value_length;   // in bytes for binary values, in characters for texts
  uint16_t type;           // 0 binary, 1 text
  // A vector of the type still being defined is allowed from C++17 on. Serialize writes the
  // children in this order, after the value.
  std::vector<VersionNode> children;
};

// Alignment is measured from the start of the string being built. This also holds for nested
// nodes, because Serialize appends each child at a multiple of 4, so offsets inside the child keep
// the same alignment in the parent.
void Pad(std::string* out) {
  while (out->size() % 4 != 0) out->push_back('\0');
}

// Reserves the six header bytes, appends key, value and children, and fills in the header last,
// when the total length is known. The "Translation" node for example takes 6 + 22 + 2 = 30 bytes,
// is padded to 32, and its 4 value bytes bring it to 36, so its first two bytes become 0x24 and
// 0x00.
std::string Serialize(const VersionNode& node) {
  std::string out(6, '\0');
  for (char16_t c : node.key) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  out.append(2, '\0');
  Pad(&out);
  out += node.value;
  for (const VersionNode& child : node.children) {
    // The padding goes before a child and belongs to the parent. A node's own length therefore
    // leaves out the gap between it and its next sibling, and no padding follows the last child.
    Pad(&out);
    out += Serialize(child);
  }
  // Counts the header and all inner padding. The field has 16 bits, so a node must stay below
  // 65536 bytes.
  const uint16_t length = static_cast<uint16_t>(out.size());
  out[0] = static_cast<char>(length & 0xFF);
  out[1] = static_cast<char>(length >> 8);
  out[2] = static_cast<char>(node.value_length & 0xFF);
  out[3] = static_cast<char>(node.value_length >> 8);
  // One byte is enough for the types 0 and 1; the high byte keeps the zero it was created with.
  out[4] = static_cast<char>(node.type);
  return out;
}

// Widens each byte by a zero high byte, which is right for ASCII text. The two zero bytes at the
// end are part of the value and are counted in value_length as one character.
std::string Utf16Z(const std::string& text) {
  std::string out;
  for (char c : text) {
    out.push_back(c);
    out.push_back('\0');
  }
  out.append(2, '\0');
  return out;
}

// A VS_VERSIONINFO whose US-English string table holds FileVersion = file_version.
std::string VersionResource(const std::string& file_version) {
  uint32_t fixed[13] = {0xFEEF04BD, 0x00010000};
  // The length of a text value counts characters with the terminator, not bytes: "1, 9" gives 5,
  // although its value takes 10 bytes.
  VersionNode text{u"FileVersion", Utf16Z(file_version),
                   static_cast<uint16_t>(file_version.size() + 1), 1, {}};
  // The key spells language 0409 and code page 04b0 in hexadecimal. It has to agree with the
  // translation below, because readers commonly build the string table's name from that value.
  VersionNode table{u"040904b0", "", 0, 1, {text}};
  VersionNode strings{u"StringFileInfo", "", 0, 1, {table}};
  // The low word is the language, 0x0409, and the high word the code page, 0x04B0. On a
  // little-endian machine the bytes are 09 04 B0 04, the order the resource format expects.
  const uint32_t translation = 0x04B00409;
  VersionNode var{u"Translation", std::string(reinterpret_cast<const char*>(&translation), 4), 4,
                  0, {}};
  VersionNode vars{u"VarFileInfo", "", 0, 1, {var}};
  VersionNode root{u"VS_VERSION_INFO",
                   std::string(reinterpret_cast<const char*>(fixed), sizeof(fixed)),
                   sizeof(fixed), 0, {strings, vars}};
  return Serialize(root);
}

// Copies this test program to path and gives the copy a version resource with that text.
bool MakeVersionedFile(const String& path, const std::string& file_version) {
  // The resource update functions work on executable images, so a real program is needed as the
  // base, and the running test is one that surely exists. The buffer is one byte larger than the
  // size passed and starts zeroed, so it stays terminated.
  char self[MAX_PATH + 1] = {};
  if (GetModuleFileNameA(nullptr, self, MAX_PATH) == 0) return false;
  if (!CopyFileA(self, path.Text(), FALSE)) return false;
  // TRUE drops the resources the copy brought along, leaving the version resource added here as
  // its only one.
  HANDLE update = BeginUpdateResourceA(path.Text(), TRUE);
  if (update == nullptr) return false;
  std::string data = VersionResource(file_version);
  const bool added = UpdateResourceA(update, RT_VERSION, MAKEINTRESOURCEA(1),
                                     MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), data.data(),
                                     static_cast<DWORD>(data.size())) != 0;
  // The second argument discards the update, so a failed UpdateResourceA leaves the copy without
  // changes while the update handle is still closed. Success needs both the adding and the final
  // write.
  return EndUpdateResourceA(update, !added) != 0 && added;
}

// --- the fixture ---

class FileInstallTest : public core::file_test::ScratchTest {
 protected:
  // The base class is set up before dir_ and Path() are used. Fixed texts stand in for the
  // language strings, so the expectations can spell out whole messages. The step log is opened
  // last, and a failure there ends the test before its body runs.
  void SetUp() override {
    ScratchTest::SetUp();
    // Automatic mode: no status delay, and no box may wait for a person.
    engine::Options().automatic_mode = true;
    engine::Options().installation_directory = dir_;
    payload::Settings().SharedPath = Path("Shared");
    payload::SetLanguageString(kStringCannotCreateFolder, "Could not create the folder");
    payload::SetLanguageString(kStringCannotWriteFile, "Could not write");
    payload::SetLanguageString(kStringInstallingFiles, "Installing files");
    // Windows keeps these renames for the whole machine, outside the state that reset_ restores.
    // They are cleared here so that a test can expect an empty list, and again in TearDown so that
    // no scratch file stays scheduled.
    ClearPendingRenames();
    ASSERT_TRUE(engine::OpenStepLog());
  }
  void TearDown() override {
    engine::CloseStepLog();
    ClearPendingRenames();
    ScratchTest::TearDown();
  }

  // The log is still open for writing while it is read back through its name. Without the flush,
  // lines waiting in the buffer would be missing from the text.
  std::string LogText() const {
    engine::Process().temporary_log.Flush();
    String text;
    core::LoadFile(engine::Process().temporary_log.Name(), &text);
    return S(text);
  }
  std::string Failures() const { return S(engine::FailureSummary()); }
  std::string RecordText() const { return S(engine::Collection().record_text); }
  std::string Contents(const char* name) const { return S(Load(name)); }
  // The installed-files list is looked up by lower-case path, so the copy is lowered first; a path
  // in its original case could be reported as missing.
  bool Installed(const String& path) const {
    String lower = path;
    lower.ToLower();
    return engine::Installation().installed_files.Contains(lower);
  }

  // A record with the given contents; the other fields as the archive leaves them by default.
  payload::FileRecord Record(const char* source, uint32_t kind, const char* contents) {
    payload::FileRecord record;
    record.source_name = source;
    record.kind = kind;
    // Kept in a member because record.contents is set from a pointer into it, which must outlive
    // this function. The next call reassigns the buffer, so install one record before building the
    // next. The contents end at the first zero byte, as they arrive as a C string.
    contents_ = contents;
    record.contents = contents_.data();
    record.size = static_cast<int32_t>(contents_.size());
    return record;
  }

  std::string contents_;
  // Every process-wide record the file rules read or fill, as a new process has them.
  engine::ScopedStateReset reset_;
};

// A handle that keeps a file open without any sharing, as a running program keeps its file.
class LockedFile {
 public:
  // Share mode 0 makes further attempts to open the file for reading, writing or deleting fail
  // until the handle is closed. The file must exist already, so each test makes it first and then
  // asserts ok(); with no lock held, the test would check the ordinary case.
  explicit LockedFile(const String& path)
      : handle_(CreateFileA(path.Text(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~LockedFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  // Owned by this object and closed in its destructor. Declare each lock in place and do not copy
  // it, or two objects would close the same handle.
  HANDLE handle_;
};

// --- deletion rules ---

void AddRule(const String& specification, uint8_t condition, const char* value,
             uint32_t options = 0) {
  // Rules pile up in the process-wide settings, and ApplyDeletionRules works through the whole
  // list. A test that wants a fresh set has to clear the list itself. A specification without a
  // full path is looked up below the installation directory, here the scratch folder.
  payload::FileDeletion rule;
  rule.file_specification = specification;
  rule.condition = condition;
  rule.condition_value = value;
  rule.options = options;
  payload::Settings().deletion_rules.Append(rule);
}

TEST_F(FileInstallTest, DeletionBySizeDeletesFilesOfAtLeastTheValue) {
  // The sizes sit around the limit of 100: 99 is kept, while exactly 100 and 150 are deleted.
  // other.txt is large enough too, but the pattern *.bin does not list it.
  Make("del\\small.bin", std::string(99, 'x').c_str());
  Make("del\\exact.bin", std::string(100, 'x').c_str());
  Make("del\\large.bin", std::string(150, 'x').c_str());
  Make("del\\other.txt", std::string(150, 'x').c_str());
  AddRule("del\\*.bin", kDeleteSizeAtLeast, "100");
  ApplyDeletionRules();

  EXPECT_TRUE(core::FileExists(Path("del\\small.bin")));
  EXPECT_FALSE(core::FileExists(Path("del\\exact.bin")));
  EXPECT_FALSE(core::FileExists(Path("del\\large.bin")));
  EXPECT_TRUE(core::FileExists(Path("del\\other.txt")));
  const std::string log = LogText();
  EXPECT_TRUE(Has(log, "Deleted file: " + S(Path("del\\exact.bin")) + "\r\n")) << log;
  EXPECT_TRUE(Has(log, "Deleted file: " + S(Path("del\\large.bin")) + "\r\n")) << log;
  EXPECT_EQ(CountOf(log, "Deleted file: "), 2u);
  // Two lines and the blank line after all rules.
  EXPECT_EQ(log.size(), S(Path("del\\exact.bin")).size() + S(Path("del\\large.bin")).size() +
                            2 * (sizeof("Deleted file: ") - 1 + 2) + 2);
  EXPECT_TRUE(EndsWith(log, "\r\n\r\n")) << log;
  EXPECT_EQ(Failures(), "");
}

TEST_F(FileInstallTest, DeletionByDateComparesTimesOnlyWhenTheValueHasOne) {
  Make("d\\before.log", "a");
  Make("d\\morning.log", "b");
  Make("d\\noon.log", "c");
  // The three times lie around the start of 1 January 2020: one hour before it, nine hours after
  // it and twelve hours after it. The last two differ in time alone, the first in its date.
  ASSERT_TRUE(core::SetFileWriteTime(Path("d\\before.log"), Time(2019, 12, 31, 23, 0, 0)));
  ASSERT_TRUE(core::SetFileWriteTime(Path("d\\morning.log"), Time(2020, 1, 1, 9, 0, 0)));
  ASSERT_TRUE(core::SetFileWriteTime(Path("d\\noon.log"), Time(2020, 1, 1, 12, 0, 0)));
  // The exact time: only the noon file.
  AddRule(Path("d\\*.log"), kDeleteTimeEquals, "2020-01-01 12:00:00");
  ApplyDeletionRules();
  EXPECT_TRUE(core::FileExists(Path("d\\morning.log")));
  EXPECT_FALSE(core::FileExists(Path("d\\noon.log")));
  // The date alone: everything from that day on.
  Make("d\\noon.log", "c");
  ASSERT_TRUE(core::SetFileWriteTime(Path("d\\noon.log"), Time(2020, 1, 1, 12, 0, 0)));
  // The earlier rule would otherwise run again. The new value has no time of day and uses another
  // spelling of the date: 9:00 and 12:00 on that day both count as "not before", while 23:00 on
  // the day before does not.
  payload::Settings().deletion_rules.Clear();
  AddRule(Path("d\\*.log"), kDeleteTimeNotBefore, "1-Jan-2020");
  ApplyDeletionRules();
  EXPECT_TRUE(core::FileExists(Path("d\\before.log")));
  EXPECT_FALSE(core::FileExists(Path("d\\morning.log")));
  EXPECT_FALSE(core::FileExists(Path("d\\noon.log")));
}

TEST_F(FileInstallTest, DeletionSearchesSubfoldersWithSlashSAndTakesEachFileOnce) {
  Make("tree\\a.log", "1");
  Make("tree\\sub\\deeper\\b.log", "2");
  Make("tree\\c.txt", "3");
  Make("flat\\a.log", "4");
  Make("flat\\sub\\b.log", "5");
  // Three lines with their own rules: the first searches subfolders, the second gives two patterns
  // separated by a semicolon that both list flat\a.log, and the third names a folder that does not
  // exist. That makes three deletions, two under tree and one under flat, and the missing folder
  // is no failure.
  AddRule(String("tree\\*.log /s\r\nflat\\*.log;a*.log\r\nnothing\\*.zzz"), kDeleteAlways, "");
  ApplyDeletionRules();
  EXPECT_FALSE(core::FileExists(Path("tree\\a.log")));
  EXPECT_FALSE(core::FileExists(Path("tree\\sub\\deeper\\b.log")));
  EXPECT_TRUE(core::FileExists(Path("tree\\c.txt")));
  EXPECT_FALSE(core::FileExists(Path("flat\\a.log")));
  EXPECT_TRUE(core::FileExists(Path("flat\\sub\\b.log")));  // no " /s" on that line
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "Deleted file: "), 3u) << log;
  EXPECT_EQ(CountOf(log, "flat\\a.log"), 1u) << log;  // found twice, taken once
  EXPECT_FALSE(Has(log, "Failed")) << log;
}

TEST_F(FileInstallTest, DeletionWithoutMatchesLogsNothing) {
  AddRule("none\\*.*", kDeleteAlways, "");
  ApplyDeletionRules();
  // Even the blank line that closes the deletion entries is left out when nothing was deleted.
  EXPECT_EQ(LogText(), "");
}

TEST_F(FileInstallTest, FileInUseIsDeletedAtRestartOnlyWithTheRuleOption) {
  Make("busy\\a.dat", "a");
  Make("busy\\b.dat", "b");
  // Both files are locked in the same way, so the rule option alone decides between a failure and
  // a deletion at the restart. The locks end with the test body, before TearDown works on the
  // scratch folder.
  LockedFile lock_a(Path("busy\\a.dat"));
  LockedFile lock_b(Path("busy\\b.dat"));
  ASSERT_TRUE(lock_a.ok() && lock_b.ok());
  AddRule("busy\\a.dat", kDeleteAlways, "", 0);
  AddRule("busy\\b.dat", kDeleteAlways, "", kDeletionAtRestart);
  ApplyDeletionRules();

  const std::string log = LogText();
  EXPECT_TRUE(Has(log, "Failed to delete file '" + S(Path("busy\\a.dat")) + "': ")) << log;
  EXPECT_TRUE(Has(log, "File '" + S(Path("busy\\b.dat")) + "' will be deleted after rebooting: "))
      << log;
  EXPECT_NE(payload::Settings().F1 & payload::kF1RestartRequired, 0u);
  const std::string pending = Lower(PendingRenames());
  EXPECT_TRUE(Has(pending, Lower(S(Path("busy\\b.dat"))))) << pending;
  EXPECT_FALSE(Has(pending, Lower(S(Path("busy\\a.dat"))))) << pending;
  // A deletion that fails is reported in the step log and not in the failure summary.
  EXPECT_EQ(Failures(), "");
}

// --- destinations and records ---

TEST_F(FileInstallTest, PlainFileWithShortcutsIsRecordedListedAndLogged) {
  // Without this bit the "source >>> destination" line is not written, as the empty log in the
  // next test shows.
  payload::Settings().F1 |= payload::kF1LogSourceNames;
  payload::FileRecord record = Record("docs\\readme.txt", kKindPlain, "hello");
  record.options = kOptionDesktopShortcut | kOptionStartMenuShortcut;
  record.kind_text = "Read Me";
  record.shortcut_icon = "%InstallDir%\\app.ico";
  record.shortcut_arguments = "/show";
  record.shortcut_working_folder = "C:\\Work";
  InstallFileRecord(record);

  const String destination = Path("docs\\readme.txt");
  EXPECT_EQ(Contents("docs\\readme.txt"), "hello");
  // The folder comes first, marked with "~", and then the file. The order is part of the expected
  // text, so a folder recorded after its file would fail here.
  EXPECT_EQ(RecordText(), "~" + S(Path("docs")) + "\r\n" + S(destination) + "\r\n");
  EXPECT_EQ(LogText(), "readme.txt >>> " + S(destination) + "\r\n");
  EXPECT_TRUE(Installed(destination));
  ASSERT_EQ(payload::Settings().shortcuts.Count(), 1);
  const payload::ShortcutEntry& entry = payload::Settings().shortcuts[0];
  EXPECT_EQ(S(entry.target), S(destination));
  EXPECT_EQ(S(entry.name), "Read Me");
  // The placeholder is still in the entry: this step copies the icon text as it stands and does
  // not expand it.
  EXPECT_EQ(S(entry.icon), "%InstallDir%\\app.ico");
  EXPECT_EQ(S(entry.arguments), "/show");
  EXPECT_EQ(S(entry.working_folder), "C:\\Work");
  EXPECT_TRUE(entry.desktop);
  EXPECT_TRUE(entry.start_menu);
  EXPECT_FALSE(entry.startup);
  EXPECT_FALSE(entry.not_recorded);
  EXPECT_FALSE(entry.expand_target);
  EXPECT_EQ(engine::Installation().shared_file_entries.Count(), 0);
}

TEST_F(FileInstallTest, StartupKindAndNotOwnedFiles) {
  // No shortcut option is set here; the startup kind by itself is enough to add a shortcut entry.
  payload::FileRecord startup = Record("tray.exe", kKindStartup, "exe");
  InstallFileRecord(startup);
  payload::FileRecord shared = Record("common\\part.dll", kKindPlain, "dll");
  // kOptionNotOwned keeps both the file and its folder "common" out of the uninstall record. The
  // file is still written and still gets its shortcut, whose entry is marked not_recorded.
  shared.options = kOptionNotOwned | kOptionDesktopShortcut;
  InstallFileRecord(shared);

  EXPECT_EQ(Contents("common\\part.dll"), "dll");
  // Only the startup program is the product's own; it lies in the installation directory itself.
  EXPECT_EQ(RecordText(), S(Path("tray.exe")) + "\r\n");
  ASSERT_EQ(payload::Settings().shortcuts.Count(), 2);
  EXPECT_TRUE(payload::Settings().shortcuts[0].startup);
  EXPECT_FALSE(payload::Settings().shortcuts[0].desktop);
  EXPECT_TRUE(payload::Settings().shortcuts[1].desktop);
  EXPECT_TRUE(payload::Settings().shortcuts[1].not_recorded);
  EXPECT_EQ(LogText(), "");  // the source names are logged only with their F1 bit
}

// The status line of the progress page: a plain static control stands in for the page's.
TEST_F(FileInstallTest, StatusShowsTheDestinationOrTheQuietText) {
  // The window lacks WS_VISIBLE, so nothing appears on the screen; its text can be set and read
  // all the same.
  HWND status = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(status, nullptr);
  engine::ProgressPage().status_text = status;
  char text[MAX_PATH + 1] = {};
  InstallFileRecord(Record("shown.txt", kKindPlain, "a"));
  GetWindowTextA(status, text, sizeof(text));
  EXPECT_EQ(std::string(text), S(Path("shown.txt")));

  payload::Settings().F2 |= payload::kF2QuietStatus;
  InstallFileRecord(Record("quiet.txt", kKindPlain, "b"));
  engine::PumpMessages();  // a text that follows another closely goes on by the next dispatch
  GetWindowTextA(status, text, sizeof(text));
  EXPECT_EQ(std::string(text), "Installing files");
  // Detached before the window is destroyed, so that a later status text is not sent to a dead
  // handle.
  engine::ProgressPage().status_text = nullptr;
  DestroyWindow(status);
}

TEST_F(FileInstallTest, DestinationOverrideForms) {
  payload::Settings().F1 |= payload::kF1LogSourceNames;
  InstallFileRecord([&] {
    payload::FileRecord r = Record("docs\\a.txt", kKindPlain, "folder");
    // A trailing backslash marks a folder: the file keeps its own name but loses its source
    // folder, so docs\a.txt becomes Manual\a.txt below the installation directory.
    r.destination_override = "Manual\\";
    return r;
  }());
  InstallFileRecord([&] {
    payload::FileRecord r = Record("b.txt", kKindPlain, "renamed");
    // Without a trailing backslash the last part is the file's new name.
    r.destination_override = "c.txt";
    return r;
  }());
  InstallFileRecord([&] {
    payload::FileRecord r = Record("d.txt", kKindPlain, "absolute");
    // The literal adds two backslashes to a full path. Both are taken as the end of the folder,
    // and the recorded path has a single separator before d.txt.
    r.destination_override = Path("Elsewhere\\Deep") + "\\\\";
    return r;
  }());
  InstallFileRecord([&] {
    payload::FileRecord r = Record("e.txt", kKindPlain, "uninstall folder");
    r.options = kOptionUninstallDataFolder;
    return r;
  }());

  EXPECT_EQ(Contents("Manual\\a.txt"), "folder");
  EXPECT_FALSE(core::FileExists(Path("docs\\a.txt")));
  EXPECT_EQ(Contents("c.txt"), "renamed");
  EXPECT_FALSE(core::FileExists(Path("b.txt")));
  EXPECT_EQ(Contents("Elsewhere\\Deep\\d.txt"), "absolute");
  EXPECT_EQ(Contents("e.txt"), "uninstall folder");  // no uninstall subfolder in the settings
  // c.txt and e.txt have no "~" line before them because they lie in the installation directory
  // itself. The two created folders are listed just before their files.
  EXPECT_EQ(RecordText(), "~" + S(Path("Manual")) + "\r\n" + S(Path("Manual\\a.txt")) + "\r\n" +
                              S(Path("c.txt")) + "\r\n" + "~" + S(Path("Elsewhere\\Deep")) +
                              "\r\n" + S(Path("Elsewhere\\Deep\\d.txt")) + "\r\n" +
                              S(Path("e.txt")) + "\r\n");
  // The log line names the file by its source name, which a renaming override replaces.
  EXPECT_EQ(LogText(), "a.txt >>> " + S(Path("Manual\\a.txt")) + "\r\nc.txt >>> " +
                           S(Path("c.txt")) + "\r\nd.txt >>> " +
                           S(Path("Elsewhere\\Deep\\d.txt")) + "\r\ne.txt >>> " +
                           S(Path("e.txt")) + "\r\n");
}

// Without an installation directory there is no uninstall data folder: the file of option 0x40,
// Uninstall.DAT, Install.LOG and the uninstaller are refused, none of them lands under its bare
// name in the current folder (or in a bare "Uninstall" folder below it).
TEST_F(FileInstallTest, NoInstallationDirectoryWritesNothingIntoTheCurrentFolder) {
  char saved_current[MAX_PATH + 1] = {};
  ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, saved_current), 0u);
  // The scratch folder becomes the current folder, so a file written under a bare name would land
  // where the checks below look for it.
  ASSERT_TRUE(SetCurrentDirectoryA(dir_.Text()));
  engine::Options().installation_directory.Clear();
  payload::Settings().UninstallSubdir = "Uninstall";
  payload::Settings().uninstaller_file_name = "Uninstall.exe";
  payload::Settings().F1 |= payload::kF1ReplaceNewAtRestart;  // no replacement at restart either

  InstallFileRecord([&] {
    payload::FileRecord r = Record("e.txt", kKindPlain, "uninstall folder");
    r.options = kOptionUninstallDataFolder;
    return r;
  }());
  // This refusal has neither the leading line break nor the system's error text that a failed
  // write in InstallFileData produces.
  EXPECT_EQ(S(engine::FailureSummary()), "Could not write e.txt\r\n\r\n");
  EXPECT_FALSE(engine::WriteUninstallRecord());
  EXPECT_EQ(S(engine::InstallLogPath()), "");
  EXPECT_EQ(S(PlaceUninstaller()), "");
  // Put back before the checks and before TearDown, because Windows does not remove a folder that
  // is a process's current folder.
  ASSERT_TRUE(SetCurrentDirectoryA(saved_current));

  for (const char* name : {"e.txt", "Uninstall.DAT", "Install.LOG", "Uninstall.exe", "Uninstall"}) {
    // The attributes are asked for instead of opening a file, so one call covers the four file
    // names and the "Uninstall" folder alike.
    EXPECT_EQ(GetFileAttributesA(S(Path(name)).c_str()), INVALID_FILE_ATTRIBUTES) << name;
  }
  EXPECT_EQ(RecordText(), "");
  EXPECT_EQ(payload::Settings().F1 & payload::kF1RestartRequired, 0u);
}

TEST_F(FileInstallTest, SharedListMarksAndRegistrationLists) {
  const String shared_dir = Path("Sys") + "\\";
  struct {
    const char* name;
    uint32_t kind;
    uint32_t options;
    // The character put after the path in the shared list: nothing for an owned shared file, a
    // space for one that is not owned and for the system kind, "^" for an owned COM server and
    // 0xA9 for a type library.
    std::string mark;
  } cases[] = {
      {"s1.dll", kKindShared, 0, ""},
      {"s2.dll", kKindShared, kOptionNotOwned, " "},
      {"s6.dll", kKindSystemShared, 0, " "},
      {"s7.ocx", kKindComServer, 0, "^"},
      {"s7b.ocx", kKindComServer, kOptionNotOwned, " "},
      {"s8.tlb", kKindTypeLibrary, 0, "\xA9"},
  };
  for (const auto& c : cases) {
    payload::FileRecord record = Record(c.name, c.kind, "x");
    record.options = c.options;
    record.destination_override = shared_dir;
    InstallFileRecord(record);
  }
  const core::Array<String>& entries = engine::Installation().shared_file_entries;
  ASSERT_EQ(entries.Count(), 6);
  // Entries keep the order of installation, so the index finds the case. For s7b.ocx the not-owned
  // option outweighs its kind: it gets the space and not "^".
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(S(entries[i]), S(Path("Sys\\") + cases[i].name) + cases[i].mark) << i;
  }
  // The second entry is s7b.ocx. Being not owned changes its mark in the shared list, yet it is
  // still put forward for registration.
  ASSERT_EQ(engine::Installation().com_servers.Count(), 2);
  EXPECT_EQ(S(engine::Installation().com_servers[0]), S(Path("Sys\\s7.ocx")));
  ASSERT_EQ(engine::Installation().type_libraries.Count(), 1);
  EXPECT_EQ(S(engine::Installation().type_libraries[0]), S(Path("Sys\\s8.tlb")));
  // None of them is the product's own file; only the kind 1 file without 0x20 records its folder.
  EXPECT_EQ(RecordText(), "~" + S(Path("Sys")) + "\r\n");
}

TEST_F(FileInstallTest, FolderThatCannotBeCreatedSkipsTheFile) {
  // A plain file has the name of the needed parent folder, so creating blocker\sub must fail
  // whatever rights the test runs with.
  Make("blocker", "a file where the folder should be");
  payload::FileRecord record = Record("x.txt", kKindPlain, "x");
  record.destination_override = "blocker\\sub\\";
  InstallFileRecord(record);
  const std::string failures = Failures();
  // Compared piece by piece, at the start and then around the destination, because the system's
  // own error text stands between the two and can differ between systems.
  EXPECT_EQ(failures.find("Could not create the folder " + S(Path("blocker\\sub")) + "\r\n"), 0u)
      << failures;
  EXPECT_TRUE(Has(failures, "\r\n\r\nNot installed: " + S(Path("blocker\\sub\\x.txt")) +
                                "\r\n\r\n"))
      << failures;
  EXPECT_EQ(RecordText(), "");
  EXPECT_FALSE(Installed(Path("blocker\\sub\\x.txt")));
}

// --- overwrite modes and kind checks ---

TEST_F(FileInstallTest, OverwriteModes) {
  struct {
    // Passed as the record's options; here no other option bits are combined with it.
    uint32_t mode;
    bool present;
    bool written;
    const char* logged;  // after the destination; null: nothing
    // Whether the uninstall record grew. This is independent of written: a file that is kept
    // because it already exists is still recorded, while one kept because it is newer is not.
    bool recorded;
  } cases[] = {
      {0, true, true, nullptr, true},
      {kOverwriteAlways, true, true, nullptr, true},
      {kOverwriteOnlyExisting, false, false, nullptr, false},
      {kOverwriteOnlyExisting, true, true, nullptr, true},
      {kOverwriteOnlyMissing, true, false, " was not installed because it already exists.\r\n",
       true},
      {kOverwriteOnlyMissing, false, true, nullptr, true},
      {kOverwriteOnlyNotNewer, true, false,
       " was not installed because the existing file is newer.\r\n", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "mode" + std::to_string(n++) + ".txt";
    const String path = Path(name.c_str());
    if (c.present) {
      Make(name.c_str(), "old");
      // The existing file is from 2015 and the record below from 2010. Mode 0 and kOverwriteAlways
      // replace the newer file anyway; kOverwriteOnlyNotNewer is the mode that keeps it.
      ASSERT_TRUE(core::SetFileWriteTime(path, Time(2015, 1, 1)));
    }
    // Log and record grow over the whole loop, so each case looks just at what was added after
    // these marks.
    const size_t log_before = LogText().size();
    const int record_before = engine::Collection().record_text.Length();
    payload::FileRecord record = Record(name.c_str(), kKindPlain, "new");
    record.options = c.mode;
    record.file_time = Time(2010, 1, 1);
    InstallFileRecord(record);

    // A missing file also reads as empty text, so the existence check below is needed to tell it
    // from an empty file.
    const std::string expected = c.written ? "new" : (c.present ? "old" : "");
    EXPECT_EQ(Contents(name.c_str()), expected) << name;
    EXPECT_EQ(core::FileExists(path), c.written || c.present) << name;
    EXPECT_EQ(LogText().substr(log_before), c.logged ? S(path) + c.logged : "") << name;
    EXPECT_EQ(engine::Collection().record_text.Length() > record_before, c.recorded) << name;
    EXPECT_EQ(Installed(path), c.written) << name;
  }
}

TEST_F(FileInstallTest, SharedFilesAndFontsThatAreUpToDateAreNotWritten) {
  const String dir = Path("Fonts") + "\\";
  Make("Fonts\\later.dll", "old");
  Make("Fonts\\equal.dll", "old");
  Make("Fonts\\earlier.dll", "old");
  Make("Fonts\\font.ttf", "old");
  // The existing files are one year later than the record, the same and one year earlier. Only the
  // strictly earlier one is replaced; an equal time counts as up to date, for the shared file and
  // for the font.
  ASSERT_TRUE(core::SetFileWriteTime(Path("Fonts\\later.dll"), Time(2012, 6, 1)));
  ASSERT_TRUE(core::SetFileWriteTime(Path("Fonts\\equal.dll"), Time(2011, 6, 1)));
  ASSERT_TRUE(core::SetFileWriteTime(Path("Fonts\\earlier.dll"), Time(2010, 6, 1)));
  ASSERT_TRUE(core::SetFileWriteTime(Path("Fonts\\font.ttf"), Time(2011, 6, 1)));
  for (const char* name : {"later.dll", "equal.dll", "earlier.dll"}) {
    payload::FileRecord record = Record(name, kKindShared, "new");
    record.destination_override = dir;
    record.file_time = Time(2011, 6, 1);
    InstallFileRecord(record);
  }
  payload::FileRecord font = Record("font.ttf", kKindFont, "new");
  font.destination_override = dir;
  font.kind_text = "Test Font (TrueType)";
  font.file_time = Time(2011, 6, 1);
  InstallFileRecord(font);

  EXPECT_EQ(Contents("Fonts\\later.dll"), "old");
  EXPECT_EQ(Contents("Fonts\\equal.dll"), "old");
  EXPECT_EQ(Contents("Fonts\\earlier.dll"), "new");
  EXPECT_EQ(Contents("Fonts\\font.ttf"), "old");
  const std::string log = LogText();
  // The lines follow the order of installation. The replaced file gets its line too, so the log
  // holds a decision for each of the four files.
  EXPECT_EQ(log, S(Path("Fonts\\later.dll")) + " is up to date.\r\n" +
                     S(Path("Fonts\\equal.dll")) + " is up to date.\r\n" +
                     S(Path("Fonts\\earlier.dll")) + " is out of date and will be replaced.\r\n" +
                     S(Path("Fonts\\font.ttf")) + " is up to date.\r\n");
  EXPECT_FALSE(Installed(Path("Fonts\\later.dll")));
  EXPECT_TRUE(Installed(Path("Fonts\\earlier.dll")));
}

// A reinstallation that finds its font up to date keeps it in "ProductFonts" when the earlier
// installation named it (so that the uninstaller still removes it), and not otherwise (a font
// that was there before the product stays the system's).
TEST_F(FileInstallTest, AnUpToDateFontStaysTheProductsWhenTheEarlierInstallationNamedIt) {
  const String dir = Path("Fonts") + "\\";
  Make("Fonts\\mine.ttf", "old");
  Make("Fonts\\theirs.ttf", "old");
  for (const char* name : {"mine.ttf", "theirs.ttf"}) {
    ASSERT_TRUE(core::SetFileWriteTime(Path((std::string("Fonts\\") + name).c_str()), Time(2011, 6, 1)));
  }
  engine::InstallationState& state = engine::Installation();
  // The title differs on purpose from the one the new record carries, "mine.ttf (TrueType)". The
  // font is still recognized, so the file name decides, and the new list takes the new title.
  AppendProductFont(&state.earlier_product_fonts, "Mine (TrueType)", "mine.ttf");
  for (const char* name : {"mine.ttf", "theirs.ttf"}) {
    payload::FileRecord font = Record(name, kKindFont, "new");
    font.destination_override = dir;
    font.kind_text = String(name) + " (TrueType)";
    font.file_time = Time(2011, 6, 1);
    InstallFileRecord(font);
  }
  EXPECT_EQ(Contents("Fonts\\mine.ttf"), "old");
  // Built with the same function that fills the real list, so this test does not depend on how an
  // entry is laid out. A second entry for theirs.ttf would make the texts differ.
  String expected;
  AppendProductFont(&expected, "mine.ttf (TrueType)", "mine.ttf");
  EXPECT_EQ(S(state.ProductFonts), S(expected));
}

TEST_F(FileInstallTest, VersionResourceTextReadsCommasAsDots) {
  ASSERT_TRUE(MakeVersionedFile(Path("v.dll"), "1, 9, 0, 2"));
  EXPECT_EQ(S(FileVersionText(Path("v.dll"))), "1. 9. 0. 2");
  EXPECT_EQ(core::CompareVersions(FileVersionText(Path("v.dll")), "1.9.0.2"), 0);
  Make("plain.txt", "no resource");
  // A file without a version resource and a file that does not exist give the same empty text; a
  // caller cannot tell them apart by it.
  EXPECT_EQ(S(FileVersionText(Path("plain.txt"))), "");
  EXPECT_EQ(S(FileVersionText(Path("missing.dll"))), "");
}

TEST_F(FileInstallTest, SystemFilesNeedANewerVersionAndANewerDate) {
  struct {
    const char* name;
    uint32_t kind;
    // Goes into kind_text, which carries the version for these kinds. An empty one skips the
    // version check, leaving the date to decide, as in the noversion.dll case.
    const char* record_version;
    core::FileTimestamp record_time;
    const char* logged;
    bool replaced;
  } cases[] = {
      // 2.0 over 1.9, but the existing file is dated later than the record.
      {"date.dll", kKindSystemShared, "2.0", Time(2011, 1, 1),
       " was not installed because its date is not newer.\r\n", false},
      {"same.dll", kKindSystemShared, "1.9", Time(2014, 1, 1),
       " was not installed because its version is not newer.\r\n", false},
      {"older.dll", kKindVersioned, "1.8.9", Time(2014, 1, 1),
       " was not installed because its version is not newer.\r\n", false},
      {"newer.dll", kKindSystemShared, "1.10", Time(2014, 1, 1),
       " is out of date and will be replaced.\r\n", true},
      {"noversion.dll", kKindVersioned, "", Time(2014, 1, 1),
       " is out of date and will be replaced.\r\n", true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(MakeVersionedFile(Path(c.name), "1, 9"));
    // Set after the resource was added, since writing the resource changes the file's time. Each
    // existing file is then version 1.9 of 1 January 2012. Parts compare as numbers: 1.10 is newer
    // because 10 is above 9, while 1.8.9 is older because 8 is below 9.
    ASSERT_TRUE(core::SetFileWriteTime(Path(c.name), Time(2012, 1, 1)));
    const size_t log_before = LogText().size();
    payload::FileRecord record = Record(c.name, c.kind, "new contents");
    record.kind_text = c.record_version;
    record.file_time = c.record_time;
    record.destination_override = dir_ + "\\";
    InstallFileRecord(record);
    EXPECT_EQ(LogText().substr(log_before), S(Path(c.name)) + c.logged) << c.name;
    EXPECT_EQ(Contents(c.name) == "new contents", c.replaced) << c.name;
  }
  // A kept kind 9 file still belongs to the product; system files never do.
  EXPECT_EQ(RecordText(), S(Path("older.dll")) + "\r\n" + S(Path("noversion.dll")) + "\r\n");
  EXPECT_EQ(engine::Installation().shared_file_entries.Count(), 3);  // the three kind 6 files
}

// --- writing ---

TEST_F(FileInstallTest, WriteSetsTimesAndTheRecordsAttributeBits) {
  const String path = Path("sub\\dir\\t.txt");  // the folders are made after the first attempt
  const core::FileTimestamp time = Time(2011, 5, 6, 7, 8, 9);
  const FileDataResult result =
      InstallFileData(path, "abc", 3, time, 0x1 | 0x2 | 0x20 | 0x80 | 0x10000, false);
  EXPECT_TRUE(result.installed);
  EXPECT_FALSE(result.replaced_at_restart);
  EXPECT_EQ(Contents("sub\\dir\\t.txt"), "abc");
  core::FileInfo info;
  ASSERT_TRUE(core::GetFileInfo(path, &info, false));
  EXPECT_EQ(info.last_write_time.Compare(time), 0);
  EXPECT_EQ(info.creation_time.Compare(time), 0);
  // The mask leaves out 0x80 and 0x10000, which were also passed. What is checked is that 0x1, 0x2
  // and 0x20 arrive, together 0x23, and that 0x4, 0x100 and 0x1000 stay clear.
  EXPECT_EQ(core::GetAttributes(path) & 0x1127u, 0x23u);

  // No valid time and no attributes: both are left as the system made them.
  ASSERT_TRUE(core::SetReadOnly(path, false));
  // A size of zero is a normal file: it is created empty and reported as installed.
  const FileDataResult again =
      InstallFileData(Path("u.txt"), "", 0, core::FileTimestamp(), core::kNoAttributes, false);
  EXPECT_TRUE(again.installed);
  EXPECT_EQ(core::FileSize(Path("u.txt")), 0);
  EXPECT_EQ(core::GetAttributes(Path("u.txt")) & 0x7u, 0u);
  EXPECT_EQ(Failures(), "");
}

// Wine (run by root) opens read-only files for writing, so the clearing shows on a destination
// that stays locked: after the first failed attempt it has lost its protecting attributes.
TEST_F(FileInstallTest, FailedFirstAttemptClearsProtectingAttributesOnlyWithTheBit) {
  Make("kept.txt", "old");
  Make("cleared.txt", "old");
  for (const char* name : {"kept.txt", "cleared.txt"}) {
    // Read-only, hidden, system and archive, together 0x27. They are set before the lock is taken;
    // the lock opens the file for reading, which a read-only file allows.
    ASSERT_TRUE(core::SetAttributes(Path(name), 0x1 | 0x2 | 0x4 | 0x20));
  }
  {
    LockedFile lock(Path("kept.txt"));
    ASSERT_TRUE(lock.ok());
    EXPECT_FALSE(InstallFileData(Path("kept.txt"), "new", 3, core::FileTimestamp(),
                                 core::kNoAttributes, false)
                     .installed);
  }
  EXPECT_EQ(core::GetAttributes(Path("kept.txt")) & 0x27u, 0x27u);

  payload::Settings().F1 |= payload::kF1ClearAttributes;
  {
    // Held in its own block so that the handle is closed before the contents are read below; with
    // share mode 0 that read would fail.
    LockedFile lock(Path("cleared.txt"));
    ASSERT_TRUE(lock.ok());
    EXPECT_FALSE(InstallFileData(Path("cleared.txt"), "new", 3, core::FileTimestamp(),
                                 core::kNoAttributes, false)
                     .installed);
  }
  // Read-only, hidden and system are gone and the archive bit stays. The change remains although
  // the write itself failed.
  EXPECT_EQ(core::GetAttributes(Path("cleared.txt")) & 0x27u, 0x20u);
  EXPECT_EQ(Contents("cleared.txt"), "old");
  EXPECT_EQ(CountOf(Failures(), "\r\nCould not write "), 2u) << Failures();
  // Back to normal attributes, because Windows refuses to delete a read-only file and the scratch
  // folder has to be cleared.
  for (const char* name : {"kept.txt", "cleared.txt"}) core::SetAttributes(Path(name), 0x80);
}

TEST_F(FileInstallTest, VerificationThatNeverMatchesReportsTheFile) {
  // The null device takes every write and reads back nothing.
  const String device("NUL");
  // Without the verification bit a write the device accepts counts as installed, although nothing
  // can be read back.
  EXPECT_TRUE(
      InstallFileData(device, "data", 4, core::FileTimestamp(), core::kNoAttributes, false)
          .installed);
  EXPECT_EQ(Failures(), "");
  payload::Settings().F1 |= payload::kF1VerifyWrites;
  const FileDataResult result =
      InstallFileData(device, "data", 4, core::FileTimestamp(), core::kNoAttributes, true);
  EXPECT_FALSE(result.installed);
  // The last argument allowed a replacement at the restart, but a write that fails its
  // verification is reported as a failure and not put off.
  EXPECT_FALSE(result.replaced_at_restart);
  EXPECT_EQ(Failures().find("Could not write NUL\r\n"), 0u) << Failures();
  EXPECT_TRUE(EndsWith(Failures(), "\r\n\r\n")) << Failures();
  // A real file verifies.
  EXPECT_TRUE(InstallFileData(Path("v.txt"), "data", 4, core::FileTimestamp(),
                              core::kNoAttributes, false)
                  .installed);
  EXPECT_EQ(Contents("v.txt"), "data");
}

TEST_F(FileInstallTest, MissingDriveIsNamedAndNeverReplacedAtRestart) {
  const char drive = core::file_test::MissingDrive();
  // The helper gives zero when it finds no unused letter; the path below would then make no sense,
  // so the test ends here.
  ASSERT_NE(drive, 0);
  const String path = String::Formatted("%c:\\Product\\a.txt", drive);
  // Both conditions for a replacement at the restart are met, this bit and the last argument
  // below. The missing drive still rules it out.
  payload::Settings().F1 |= payload::kF1ReplaceNewAtRestart;
  const FileDataResult result =
      InstallFileData(path, "abc", 3, core::FileTimestamp(), core::kNoAttributes, true);
  EXPECT_FALSE(result.installed);
  EXPECT_FALSE(result.replaced_at_restart);
  // The drive line takes the place of the system's error text, so the whole message can be
  // compared exactly.
  EXPECT_EQ(Failures(), "\r\nCould not write " + S(path) + "\r\n" +
                            S(String::Formatted("Drive %c: is not present.\r\n", drive)));
  EXPECT_EQ(PendingRenames(), "");
  EXPECT_EQ(payload::Settings().F1 & payload::kF1RestartRequired, 0u);
}

TEST_F(FileInstallTest, LockedFileIsReplacedAtRestartWhenItExistedBefore) {
  Make("locked.dll", "old");
  const String path = Path("locked.dll");
  LockedFile lock(path);
  ASSERT_TRUE(lock.ok());

  // A file that was not there before is not replaced at the restart.
  FileDataResult result =
      InstallFileData(path, "new", 3, core::FileTimestamp(), core::kNoAttributes, false);
  EXPECT_FALSE(result.installed);
  EXPECT_FALSE(result.replaced_at_restart);
  const std::string failure = Failures();
  EXPECT_EQ(failure.find("\r\nCould not write " + S(path) + "\r\n"), 0u) << failure;
  EXPECT_TRUE(EndsWith(failure, "\r\n\r\n")) << failure;
  EXPECT_EQ(PendingRenames(), "");
  EXPECT_EQ(payload::Settings().F1 & payload::kF1RestartRequired, 0u);

  // One that was there is: the new contents wait beside it in a temporary file.
  engine::FailureSummary().Clear();
  // The same call as before with the last argument now true, which says that the file existed.
  // Nothing else differs, and the result turns from a failure into a scheduled replacement.
  result = InstallFileData(path, "new", 3, core::FileTimestamp(), core::kNoAttributes, true);
  EXPECT_FALSE(result.installed);
  EXPECT_TRUE(result.replaced_at_restart);
  EXPECT_EQ(Failures(), "");
  EXPECT_NE(payload::Settings().F1 & payload::kF1RestartRequired, 0u);
  const std::string log = LogText();
  // The write error is still written, but to the step log. The failure summary stays empty because
  // the file will be in place after the restart.
  EXPECT_EQ(log.find("\r\nCould not write " + S(path) + "\r\n"), 0u) << log;
  EXPECT_TRUE(Has(log, "\"" + S(path) + "\" was successfully registered for replacement.\r\n"
                        "Temporary file is \""))
      << log;
  EXPECT_TRUE(Has(log, "\"\r\nReboot will be required.\r\n\r\n")) << log;
  const std::string pending = Lower(PendingRenames());
  EXPECT_TRUE(Has(pending, Lower(S(path)))) << pending;
  core::Vector<core::FileInfo> temporaries;
  core::ListFiles(Path("KWT*.tmp"), &temporaries, 0);
  // One file in total: the first, refused attempt left no temporary file behind.
  ASSERT_EQ(temporaries.Count(), 1);
  // The listing gives a full path while Load takes a name below the scratch folder, so the folder
  // part is cut off first.
  EXPECT_EQ(S(Load(S(core::FileNamePart(temporaries[0].name)).c_str())), "new");
  // The log names the temporary file by its long path, as the uninstaller's copy does.
  EXPECT_TRUE(Has(log, "Temporary file is \"" + S(Path(S(core::FileNamePart(temporaries[0].name)).c_str())) +
                           "\"\r\n"))
      << log;
}

TEST_F(FileInstallTest, LockedNewFileIsReplacedAtRestartWithItsBit) {
  Make("locked.dll", "old");
  const String path = Path("locked.dll");
  LockedFile lock(path);
  ASSERT_TRUE(lock.ok());
  payload::Settings().F1 |= payload::kF1ReplaceNewAtRestart;
  payload::FileRecord record = Record("locked.dll", kKindPlain, "new");
  InstallFileRecord(record);  // it existed, and the bit would allow it anyway
  EXPECT_NE(payload::Settings().F1 & payload::kF1RestartRequired, 0u);
  EXPECT_EQ(Failures(), "");
  EXPECT_FALSE(Installed(path));  // only scheduled: not on the installed-files list
  // The file is recorded although its new contents are not in place yet, so the uninstaller knows
  // about it after the restart.
  EXPECT_EQ(RecordText(), S(path) + "\r\n");

  engine::FailureSummary().Clear();
  // In the previous test the same last argument led to a plain failure. Here
  // kF1ReplaceNewAtRestart allows the replacement.
  const FileDataResult result =
      InstallFileData(path, "newer", 5, core::FileTimestamp(), core::kNoAttributes, false);
  EXPECT_TRUE(result.replaced_at_restart);
  EXPECT_EQ(Failures(), "");
}

// A file only scheduled for the restart keeps its old contents until then: the driver and
// installer packages are not taken from it now; an applet, named by its path, is registered.
TEST_F(FileInstallTest, FileScheduledForTheRestartIsNotInstalledAsAPackageNow) {
  payload::SetLanguageString(kStringCannotWriteFile, "Could not write");
  struct {
    const char* name;
    uint32_t kind;
  } cases[] = {{"d.inf", kKindDriverPackage}, {"p.msi", kKindInstallerPackage},
               {"c.cpl", kKindApplet}};
  for (const auto& c : cases) {
    Make(c.name, "old");
    // Taken anew for each case and released at the end of the pass, so each file is locked while
    // its own record is installed.
    LockedFile lock(Path(c.name));
    ASSERT_TRUE(lock.ok());
    payload::FileRecord record = Record(c.name, c.kind, "new");
    // For the applet this is the name of its registry value, the one deleted at the end. The other
    // two kinds get the text as well, which does no harm to what is checked.
    record.kind_text = "Vantorell Scheduled Applet";
    InstallFileRecord(record);
    EXPECT_FALSE(Installed(Path(c.name))) << c.name;
  }
  EXPECT_NE(payload::Settings().F1 & payload::kF1RestartRequired, 0u);
  EXPECT_EQ(engine::Installation().driver_packages.Count(), 0);
  const std::string log = LogText();
  // All three were put off, so the differences below come from the kind of file and not from a
  // write that went through.
  EXPECT_EQ(CountOf(log, "was successfully registered for replacement."), 3u) << log;
  EXPECT_FALSE(Has(log, "Installing MSI package")) << log;
  EXPECT_TRUE(Has(log, "Registering control panel applet \"" + S(Path("c.cpl")) + "\"..."))
      << log;
  EXPECT_EQ(Failures(), "");
  core::RegistryKey key;
  // The value lies in the machine's registry, beyond the scratch folder and the state reset, so
  // the test removes it itself.
  key.DeleteValueAt(HKEY_LOCAL_MACHINE,
                    "Software\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cpls",
                    "Vantorell Scheduled Applet");
}

// --- coded stops ---

void OneLineHandler(const char* message) {
  // Line breaks become "~", so the message and the end mark stand on one line for the pattern of
  // the death tests. The mark also closes the number: "Error code: 5 #end" does not match a code
  // such as 50. The handler returns; the exit code 1 comes from the code that called it.
  std::string line;
  for (const char* p = message; *p != '\0'; ++p) line += (*p == '\r' || *p == '\n') ? '~' : *p;
  fprintf(stderr, "%s #end\n", line.c_str());
  fflush(stderr);
}

// --- what the files of one run share ---

// The folder of a file is looked at again for every file: one removed after the folder's first
// file is made again, and one that a file took the place of is reported, not assumed.
TEST_F(FileInstallTest, FolderGoneBetweenTwoFilesIsSeenAgain) {
  // The name serves as the contents too, so a file that ended up under another file's name would
  // show.
  auto install = [this](const char* name) {
    payload::FileRecord record = Record(name, kKindPlain, name);
    record.destination_override = "again\\";
    InstallFileRecord(record);
  };
  install("one.txt");
  ASSERT_EQ(Contents("again\\one.txt"), "one.txt");
  ASSERT_TRUE(core::DeleteTree(Path("again"), 0));
  install("two.txt");
  EXPECT_EQ(Contents("again\\two.txt"), "two.txt");
  EXPECT_EQ(Failures(), "");

  ASSERT_TRUE(core::DeleteTree(Path("again"), 0));
  // Now a plain file has the folder's name. A remembered "this folder exists" would let the write
  // go ahead and fail later with another message.
  Make("again", "a file where the folder was");
  install("three.txt");
  EXPECT_EQ(Failures().find("Could not create the folder " + S(Path("again")) + "\r\n"), 0u)
      << Failures();
  EXPECT_FALSE(Installed(Path("again\\three.txt")));
  // The folder is recorded once, for its first file.
  EXPECT_EQ(RecordText(), "~" + S(Path("again")) + "\r\n" + S(Path("again\\one.txt")) + "\r\n" +
                              S(Path("again\\two.txt")) + "\r\n");
}

// Times and attribute bits end the same whether the write is verified (the times are then set
// on the file afterwards) or not (set through the handle that wrote it).
TEST_F(FileInstallTest, WrittenFileGetsItsTimesWithAndWithoutVerification) {
  const core::FileTimestamp time = Time(2009, 3, 4, 5, 6, 7);
  for (const bool verify : {false, true}) {
    // Assigned, not added, so the two passes differ in the verification bit and no other F1 bit
    // plays a part.
    payload::Settings().F1 = verify ? payload::kF1VerifyWrites : 0;
    const String path = Path(verify ? "verified.txt" : "plain.txt");
    ASSERT_TRUE(InstallFileData(path, "data", 4, time, 0x2 | 0x20, false).installed) << verify;
    core::FileInfo info;
    ASSERT_TRUE(core::GetFileInfo(path, &info, false));
    EXPECT_EQ(info.last_write_time.Compare(time), 0) << verify;
    EXPECT_EQ(info.creation_time.Compare(time), 0) << verify;
    // 0x2 and 0x20 give 0x22. Leaving out the read-only bit also means the files need no reset
    // before they are cleaned up.
    EXPECT_EQ(core::GetAttributes(path) & 0x1127u, 0x22u) << verify;
    EXPECT_EQ(Contents(verify ? "verified.txt" : "plain.txt"), "data");
  }
  EXPECT_EQ(Failures(), "");
}

// Whatever stands at the destination counts as present, a folder included, as FileExists has it.
TEST_F(FileInstallTest, FolderAtTheDestinationCountsAsPresent) {
  // A folder with the file's name. Under kOverwriteOnlyMissing it must stop the installation
  // quietly; an attempt to write there would end in the failure summary.
  ASSERT_TRUE(core::CreateDirectories(Path("taken.txt")));
  payload::FileRecord record = Record("taken.txt", kKindPlain, "x");
  record.options = kOverwriteOnlyMissing;
  InstallFileRecord(record);
  EXPECT_EQ(LogText(), S(Path("taken.txt")) + " was not installed because it already exists.\r\n");
  EXPECT_EQ(Failures(), "");
}

TEST(FileInstallDeathTest, CodedStopsForABadDateAnUnknownKindAndANegativeSize) {
  // Each statement runs in a child process, so handler, options and rules set in one block do not
  // reach the next, and each block sets up what it needs. The file is created first because the
  // rule must list something before its bad date is read and stops the program with code 65.
  EXPECT_EXIT(
      {
        core::SetFatalHandler(&OneLineHandler);
        engine::Options().installation_directory = core::TempDirectory();
        core::SaveFile(core::JoinPath(core::TempDirectory(), "vt-dated.none"), "x", 1);
        AddRule("vt-dated.none", kDeleteTimeEquals, "not a date");
        ApplyDeletionRules();
      },
      ::testing::ExitedWithCode(1), "Error code: 65 #end");
  // Cleaned up here in the parent, since the child stops before it could do so.
  core::DeleteFile(core::JoinPath(core::TempDirectory(), "vt-dated.none"), 0);
  // The date is read for the first listed file: a rule that lists nothing never reads it.
  EXPECT_EXIT(
      {
        core::SetFatalHandler(&OneLineHandler);
        engine::Options().installation_directory = core::TempDirectory();
        AddRule("vt-nothing\\*.none", kDeleteTimeEquals, "not a date");
        ApplyDeletionRules();
        exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Kind 3 is not a known file kind; the record stops the program with code 110 and is not passed
  // over silently.
  EXPECT_EXIT(
      {
        core::SetFatalHandler(&OneLineHandler);
        payload::FileRecord record;
        record.source_name = "x.bin";
        record.kind = 3;
        InstallFileRecord(record);
      },
      ::testing::ExitedWithCode(1), "Error code: 110 #end");
  // The contents are a valid empty text, so it is the size of -1 that leads to the stop with code
  // 5. A size of zero with the same contents is accepted, as an earlier test shows.
  EXPECT_EXIT(
      {
        core::SetFatalHandler(&OneLineHandler);
        InstallFileData("C:\\x.bin", "", -1, core::FileTimestamp(), core::kNoAttributes, false);
      },
      ::testing::ExitedWithCode(1), "Error code: 5 #end");
}

}  // namespace
}  // namespace install
