// The uninstall record: recording lines with their de-duplication, the file built from the
// collection, and the reader over whole files, odd and damaged ones included.
#include "engine/uninstall_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/command_line.h"
#include "engine/path_variables.h"
#include "payload/language.h"
#include "payload/settings.h"
#include "payload/settings_hooks.h"
#include "support/scoped_state_reset.h"

namespace engine {
namespace {

using core::String;

// Follows the uninstall record in both directions: lines gathered in the shared Collection are
// built into one text, and ParseUninstallRecord turns such a text back into RecordContents, which
// can then be applied to the settings and the language table. Hand-written and damaged inputs pin
// down what the reader drops and what it keeps. Collection, settings, languages and options are
// shared state, so the tests hold a ScopedStateReset and count on starting from an empty record.
std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

// A fixed answer for the windows_directory hook, so that results do not depend on the machine
// running the tests.
String WindowsDirectory() { return "C:\\WIN"; }

class UninstallRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { payload::ActiveSettingsHooks().windows_directory = &WindowsDirectory; }

  // Passes the length explicitly, so zero bytes in damaged input reach the reader instead of
  // ending the text.
  static RecordContents Parse(const std::string& text) {
    RecordContents contents;
    ParseUninstallRecord(String(text.data(), static_cast<int>(text.size())), &contents);
    return contents;
  }

  // As a member it is constructed before SetUp runs and destroyed after the test body, so the hook
  // set in SetUp lies within its lifetime.
  ScopedStateReset reset_;
};

// The result tells whether a line was added. Paths under four bytes are refused, which covers "C:"
// and "C:\" in one rule. Folders and class keys are compared without letter case and without their
// kind, so a key named like a folder blocks that folder.
TEST_F(UninstallRecordTest, AddRecordLineRefusesRootsAndRepeatedFoldersAndKeys) {
  struct Step {
    const char* path;
    int kind;
    bool recorded;
  } steps[] = {
      {"C:\\App\\a.exe", kRecordFile, true},
      {"C:\\App\\a.exe", kRecordFile, true},  // files are not de-duplicated
      {"C:\\App", kRecordFolder, true},
      {"c:\\aPP", kRecordFolder, false},  // same folder, other letter case
      {"C:\\", kRecordFolder, false},     // a drive root
      {"C:\\", kRecordFile, false},
      {"C:", kRecordFile, false},
      {"", kRecordFile, false},
      {"C:\\a", kRecordFile, true},  // four bytes are enough
      {".vtr\\shell", kRecordClassKey, true},
      {".VTR\\SHELL", kRecordClassKey, false},
      {"C:\\Data", kRecordClassKey, true},  // kinds share one set
      {"c:\\data", kRecordFolder, false},
  };
  // The steps build on each other: a refused repeat depends on the earlier row that recorded the
  // same path.
  for (const Step& step : steps) {
    EXPECT_EQ(AddRecordLine(step.path, step.kind), step.recorded) << step.path;
  }
  // Just the accepted steps appear, in order. The kind becomes a prefix: none for a file, '~' for
  // a folder and '!' for a class key.
  EXPECT_EQ(Bytes(Collection().record_text),
            "C:\\App\\a.exe\r\nC:\\App\\a.exe\r\n~C:\\App\r\nC:\\a\r\n!.vtr\\shell\r\n"
            "!C:\\Data\r\n");

  // Text and set must be cleared together. If the set stayed, a folder recorded before the
  // clearing would be refused although its line is gone.
  ClearRecord();
  EXPECT_TRUE(Collection().record_text.IsEmpty());
  EXPECT_TRUE(AddRecordLine("C:\\App", kRecordFolder));  // the set was cleared too
}

TEST_F(UninstallRecordTest, BuildWritesEverySectionInOrder) {
  AddRecordLine("C:\\P\\a.txt", kRecordFile);
  AddRecordLine("C:\\P", kRecordFolder);
  AddAssociationLine(".vtr", "Vtr.Doc", "open");
  Collection().firewall_text = "C:\\P\\srv.exe\r\n";
  Collection().inf_text = "C:\\P\\drv.inf\r\n";
  Collection().registry_text = "\\HKLM\\Software\\P\\V\r\n";

  core::Array<String> strings;
  // The table of string numbers ends at a negative entry. Texts are matched to it by position, so
  // strings[i] belongs to number kUninstallerStrings[i].
  for (int i = 0; kUninstallerStrings[i] >= 0; ++i) {
    strings.Append(String::Formatted("text %d", kUninstallerStrings[i]));
  }
  core::Vector<payload::AutoCloseEntry> windows;
  payload::AutoCloseEntry entry;
  entry.window_class = "PClass";
  // The comma forces quotes around this field in the CSV line, while the fields without one are
  // written bare.
  entry.window_title = "P, main";
  entry.display_name = "P";
  entry.action = 1;
  windows.Append(entry);
  RecordTexts texts;
  texts.strings = &strings;
  texts.subtitle = "Sub";
  texts.auto_close = &windows;

  // Two empty lines stand before a heading, also before the first one after the record lines. A
  // string takes an entry line with '~' and its number, followed by the text; the subtitle uses
  // the same form under number 999.
  std::string expected = "C:\\P\\a.txt\r\n~C:\\P\r\n\r\n\r\n[Strings]\r\n";
  for (int i = 0; kUninstallerStrings[i] >= 0; ++i) {
    expected += "~" + std::to_string(kUninstallerStrings[i]) + "\r\ntext " +
                std::to_string(kUninstallerStrings[i]) + "\r\n";
  }
  expected +=
      "~999\r\nSub\r\n"
      "\r\n\r\n[AutoClose]\r\nPClass,\"P, main\",P,1\r\n"
      "\r\n\r\n[Associations]\r\n.vtr~!~Vtr.Doc~!~open\r\n"
      "\r\n\r\n[Firewall]\r\nC:\\P\\srv.exe\r\n"
      "\r\n\r\n[INF]\r\nC:\\P\\drv.inf\r\n"
      "\r\n\r\n[Registry]\r\n\\HKLM\\Software\\P\\V\r\n";
  EXPECT_EQ(Bytes(BuildUninstallRecord(Collection(), texts)), expected);
}

// The strings section is written even when no texts are given: its numbers appear with empty lines
// below them, from 10 to 101 and then 999. The other sections appear only when they have content.
TEST_F(UninstallRecordTest, EmptySectionsAreLeftOut) {
  RecordTexts texts;
  const std::string built = Bytes(BuildUninstallRecord(Collection(), texts));
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the text.
  EXPECT_EQ(built.rfind("\r\n\r\n[Strings]\r\n~10\r\n\r\n~15\r\n", 0), 0u);
  const std::string tail = "~101\r\n\r\n~999\r\n\r\n";
  ASSERT_GE(built.size(), tail.size());
  EXPECT_EQ(built.substr(built.size() - tail.size()), tail);
  for (const char* heading :
       {"[AutoClose]", "[Associations]", "[Firewall]", "[INF]", "[Registry]"}) {
    EXPECT_EQ(built.find(heading), std::string::npos) << heading;
  }
}

TEST_F(UninstallRecordTest, EverySectionSurvivesTheRoundTrip) {
  AddRecordLine("C:\\P\\a.txt", kRecordFile);
  AddRecordLine("C:\\P\\Sub", kRecordFolder);
  AddRecordLine(".vtr", kRecordClassKey);
  // The verb contains the separator itself. The reader splits at the first two separators and
  // leaves the remainder in the verb, so it comes back whole.
  AddAssociationLine(".vtr", "Vtr.Doc", "open~!~extra");
  AddAssociationLine(".vt2", "Vtr.Two", "print");
  // The spaces around the path are there to be trimmed by the reader; the expected line below has
  // none.
  Collection().firewall_text = "  C:\\P\\srv.exe \r\nsecond\r\n";
  Collection().inf_text = "C:\\P\\drv.inf\r\n";
  Collection().registry_text = "\\HKLM\\Software\\P\\V\r\n";

  core::Array<String> strings;
  for (int i = 0; kUninstallerStrings[i] >= 0; ++i) {
    strings.Append(String::Formatted("Text of %d", kUninstallerStrings[i]));
  }
  // A text may span several lines, including an empty one, and keeps its indentation, unlike the
  // trimmed lines of other sections. It runs on until the next entry or heading.
  strings[3] = "First line\r\n  indented second\r\n\r\nafter an empty line";
  core::Vector<payload::AutoCloseEntry> windows;
  const struct {
    const char* window_class;
    const char* title;
    const char* name;
    uint8_t action;
  } entries[] = {
      {"A", "Title, with comma", "App \"One\"", 0}, {"B", " padded ", "", 1}, {"C", "", "Ask", 2}};
  // The entries need the CSV quoting to come back unchanged: a comma, inner quotes, outer spaces
  // that trimming would remove, and empty fields that must keep their place.
  for (const auto& e : entries) {
    payload::AutoCloseEntry entry;
    entry.window_class = e.window_class;
    entry.window_title = e.title;
    entry.display_name = e.name;
    entry.action = e.action;
    windows.Append(entry);
  }
  RecordTexts texts;
  texts.strings = &strings;
  texts.subtitle = "The subtitle";
  texts.auto_close = &windows;

  RecordContents back;
  ParseUninstallRecord(BuildUninstallRecord(Collection(), texts), &back);

  ASSERT_GE(back.lines.Count(), 3);
  EXPECT_EQ(Bytes(back.lines[0]), "C:\\P\\a.txt");
  EXPECT_EQ(Bytes(back.lines[1]), "~C:\\P\\Sub");
  EXPECT_EQ(Bytes(back.lines[2]), "!.vtr");
  // The empty lines written before the first heading are read as empty record lines. Code that
  // walks the lines has to expect them.
  for (int i = 3; i < back.lines.Count(); ++i) EXPECT_TRUE(back.lines[i].IsEmpty());

  // The count is fixed at 26 here and in the settings test below, so a change to the number table
  // has to be carried into both.
  ASSERT_EQ(back.strings.Count(), 26);
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(back.strings[i].number, kUninstallerStrings[i]);
    EXPECT_EQ(Bytes(back.strings[i].text), Bytes(strings[i])) << kUninstallerStrings[i];
  }
  EXPECT_TRUE(back.has_subtitle);
  EXPECT_EQ(Bytes(back.subtitle), "The subtitle");

  ASSERT_EQ(back.auto_close.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Bytes(back.auto_close[i].window_class), entries[i].window_class);
    EXPECT_EQ(Bytes(back.auto_close[i].window_title), entries[i].title);
    EXPECT_EQ(Bytes(back.auto_close[i].display_name), entries[i].name);
    EXPECT_EQ(back.auto_close[i].action, entries[i].action);
    // The moments are not among the four fields of the line; the reader derives them from the
    // action. Action 2 gives 4, and the others here give 2.
    EXPECT_EQ(back.auto_close[i].moments, entries[i].action == 2 ? 4 : 2);
  }

  ASSERT_EQ(back.associations.Count(), 2);
  EXPECT_EQ(Bytes(back.associations[0].extension), ".vtr");
  EXPECT_EQ(Bytes(back.associations[0].file_type), "Vtr.Doc");
  EXPECT_EQ(Bytes(back.associations[0].verb), "open~!~extra");
  EXPECT_EQ(Bytes(back.associations[1].verb), "print");

  ASSERT_EQ(back.firewall.Count(), 2);
  EXPECT_EQ(Bytes(back.firewall[0]), "C:\\P\\srv.exe");
  EXPECT_EQ(Bytes(back.firewall[1]), "second");
  ASSERT_EQ(back.inf.Count(), 1);
  EXPECT_EQ(Bytes(back.inf[0]), "C:\\P\\drv.inf");
  ASSERT_EQ(back.registry.Count(), 1);
  EXPECT_EQ(Bytes(back.registry[0]), "\\HKLM\\Software\\P\\V");
}

TEST_F(UninstallRecordTest, FileWithoutHeadingsIsAllRecordLinesWithEveryLineEnd) {
  // CR LF, LF CR and a lone CR each end one line. In "d\n\ne" the two equal bytes are two line
  // ends, so an empty line lies between them and is kept.
  const RecordContents back = Parse("  a \r\nb\n\rc\rd\n\ne\r\n\r\nf");
  const std::vector<std::string> expected = {"a", "b", "c", "d", "", "e", "", "f"};
  ASSERT_EQ(back.lines.Count(), static_cast<int>(expected.size()));
  for (int i = 0; i < back.lines.Count(); ++i) {
    EXPECT_EQ(Bytes(back.lines[i]), expected[static_cast<size_t>(i)]) << i;
  }
  EXPECT_FALSE(back.has_subtitle);
  EXPECT_EQ(back.strings.Count(), 0);
}

TEST_F(UninstallRecordTest, StringsSectionRules) {
  const RecordContents back = Parse(
      "[Strings]\r\n"
      "stray line\r\n"
      "~1001\r\nignored text\r\n"
      "~0\r\nignored too\r\n"
      "~ no number\r\nnor this\r\n"
      "~99999999999999\r\nwrapping number\r\n"
      "~x12y\r\nTwelve\r\n"
      "~1000\r\nlast allowed\r\n"
      "~5\r\n"
      "[Strings] stays text\r\n"
      "[INF]x\r\n"
      "[INF]\r\n"
      "C:\\d.inf\r\n"
      "\r\n");
  // Three of the entries survive. Numbers run from 1 to 1000, so 1001 and 0 are dropped, as are
  // the entry without digits and the one whose number is too large. The text below a dropped entry
  // goes with it and is not added to the entry before. In "~x12y" the digits are found between the
  // letters and give 12.
  ASSERT_EQ(back.strings.Count(), 3);
  EXPECT_EQ(back.strings[0].number, 12);
  EXPECT_EQ(Bytes(back.strings[0].text), "Twelve");
  EXPECT_EQ(back.strings[1].number, 1000);
  EXPECT_EQ(back.strings[2].number, 5);
  // A line that begins with a heading ends the text even when it is no heading itself.
  EXPECT_EQ(Bytes(back.strings[2].text), "[Strings] stays text");
  // The line that ended the text is read again, still in "[Strings]", and ignored there.
  ASSERT_EQ(back.inf.Count(), 1);
  EXPECT_EQ(Bytes(back.inf[0]), "C:\\d.inf");
}

TEST_F(UninstallRecordTest, MalformedAssociationAndAutoCloseLinesAreDropped) {
  const RecordContents back = Parse(
      "[Associations]\r\n"
      ".one~!~only one separator\r\n"
      "~!~Type~!~open\r\n"
      ".ext~!~  ~!~open\r\n"
      ".ext~!~Type~!~\r\n"
      ".ok~!~Ok.Type~!~edit\r\n"
      "[AutoClose]\r\n"
      "only,three,fields\r\n"
      "a,b,c,d,e\r\n"
      "\r\n"
      "Cls,,\"Name, Inc\",7\r\n");
  // An association needs three parts that are not empty after trimming, so one surviving line is
  // expected from five.
  ASSERT_EQ(back.associations.Count(), 1);
  EXPECT_EQ(Bytes(back.associations[0].extension), ".ok");
  // An auto-close line needs exactly four fields; three, five or an empty line are dropped. Empty
  // fields are allowed, as the missing window title shows.
  ASSERT_EQ(back.auto_close.Count(), 1);
  EXPECT_EQ(Bytes(back.auto_close[0].window_class), "Cls");
  EXPECT_TRUE(back.auto_close[0].window_title.IsEmpty());
  EXPECT_EQ(Bytes(back.auto_close[0].display_name), "Name, Inc");
  EXPECT_EQ(back.auto_close[0].action, 7);
  // An action without a meaning of its own is kept as read, and its moments fall back to 2.
  EXPECT_EQ(back.auto_close[0].moments, 2);
}

TEST_F(UninstallRecordTest, DamagedBytesAreReadWithoutHarm) {
  std::string damaged = "C:\\a\r\n[Strings]\r\n~10\r\n";
  // The explicit length keeps the leading zero byte, which would otherwise make this string empty.
  // The bytes are three control or high bytes and the four of "[Str", which is no complete heading
  // and so stays text.
  damaged += std::string("\0\xFF\x01[Str", 7);
  damaged += "\r\n~";  // an entry line with no text at the very end
  damaged += "\r\n[AutoClose]\r\n\"\"\"\r\n,\"\r\n";
  const RecordContents back = Parse(damaged);
  ASSERT_EQ(back.lines.Count(), 1);
  // The '~' line without a number ends the text of entry 10 but makes no entry itself, so the text
  // keeps its 7 bytes.
  ASSERT_EQ(back.strings.Count(), 1);
  EXPECT_EQ(back.strings[0].text.Length(), 7);
  // Neither line with unbalanced quotes yields four fields, so no entry comes of them.
  EXPECT_EQ(back.auto_close.Count(), 0);

  const RecordContents empty = Parse("");
  EXPECT_EQ(empty.lines.Count(), 0);
  // Input may end right after an entry line. The entry still counts and has an empty text.
  const RecordContents only_entry = Parse("[Strings]\r\n~10");
  ASSERT_EQ(only_entry.strings.Count(), 1);
  EXPECT_TRUE(only_entry.strings[0].text.IsEmpty());
}

TEST_F(UninstallRecordTest, AppliedContentsBecomeTheOnlyLanguage) {
  // An older text and a selected language are set up first, so that the test shows them being
  // replaced rather than filled in from nothing.
  payload::SetLanguageString(10, "old");
  payload::SetCurrentLanguage(0);
  const RecordContents back = Parse(
      "[Strings]\r\n~10\r\nRemove <product>?\r\n~65\r\nTwo\r\nlines\r\n~999\r\nSub\r\n"
      "[AutoClose]\r\nW,T,N,2\r\n");
  ApplyRecordContents(back);
  EXPECT_EQ(payload::Languages().names.Count(), 1);
  EXPECT_EQ(payload::CurrentLanguage(), 0);
  EXPECT_EQ(Bytes(payload::LanguageString(65)), "Two\r\nlines");
  // String 15 is not in the record and so is empty after applying; the record does not have to
  // name every string.
  EXPECT_TRUE(payload::LanguageString(15).IsEmpty());
  EXPECT_EQ(Bytes(payload::Settings().wizard_subtitle), "Sub");
  ASSERT_EQ(payload::Settings().auto_close.Count(), 1);
  EXPECT_EQ(payload::Settings().auto_close[0].moments, 4);
}

TEST_F(UninstallRecordTest, RecordFromSettingsUsesTheLanguageTableAndTheSettings) {
  payload::Settings().product_name = "Prod";
  payload::Settings().wizard_subtitle = "Wizard sub";
  payload::SetLanguageString(10, "Uninstall <product>?");
  payload::SetLanguageString(101, "Done");
  AddRecordLine("C:\\Prod\\x.dll", kRecordFile);
  RecordContents back;
  ParseUninstallRecord(BuildUninstallRecordFromSettings(), &back);
  ASSERT_EQ(back.strings.Count(), 26);
  // The product name is put in while the record is built, so the stored text no longer contains
  // the placeholder. Positions 0 and 25 are the first and last of the table, numbers 10 and 101.
  EXPECT_EQ(Bytes(back.strings[0].text), "Uninstall Prod?");
  EXPECT_EQ(Bytes(back.strings[25].text), "Done");
  EXPECT_EQ(Bytes(back.subtitle), "Wizard sub");
  EXPECT_EQ(Bytes(back.lines[0]), "C:\\Prod\\x.dll");
}

TEST_F(UninstallRecordTest, DataFolderJoinsTheSubfolderWhenThereIsOne) {
  payload::Settings().default_directory = "C:\\Default";
  engine::Options().installation_directory = "C:\\Prod";  // the directory in use wins
  // Without a subfolder the data folder is the installation directory itself, with nothing joined
  // to it.
  EXPECT_EQ(Bytes(UninstallDataFolder()), "C:\\Prod");
  payload::Settings().UninstallSubdir = "Uninstall";
  EXPECT_EQ(Bytes(UninstallDataFolder()), "C:\\Prod\\Uninstall");
}

// A blank directory, spaces included, gives empty results. Joining it anyway would leave a
// relative name such as "Uninstall", which the system would resolve against the current directory.
// A directory that already ends in a backslash gets no second one.
TEST(UninstallDataFolderTest, FolderAndPathsRefuseABlankInstallationDirectory) {
  const struct {
    const char* install_dir;
    const char* subdir;
    const char* folder;
    const char* log_path;  // UninstallDataPath("Install.LOG")
  } cases[] = {
      {"C:\\Prod", "Uninstall", "C:\\Prod\\Uninstall", "C:\\Prod\\Uninstall\\Install.LOG"},
      {"C:\\Prod\\", "Uninstall", "C:\\Prod\\Uninstall", "C:\\Prod\\Uninstall\\Install.LOG"},
      {"C:\\Prod", "", "C:\\Prod", "C:\\Prod\\Install.LOG"},
      {"\\\\server\\share", "U", "\\\\server\\share\\U", "\\\\server\\share\\U\\Install.LOG"},
      // No installation directory: no folder and no path, never the bare names.
      {"", "Uninstall", "", ""},
      {"", "", "", ""},
      {"  ", "Uninstall", "", ""},
  };
  // This test runs without the fixture and therefore needs its own reset object, which has to
  // outlive the loop because the rows write to the shared options and settings.
  ScopedStateReset reset;
  for (const auto& c : cases) {
    // The form with arguments and the form that reads the options and settings must agree, so the
    // same expected folder is used for both.
    EXPECT_EQ(Bytes(UninstallDataFolder(c.install_dir, c.subdir)), c.folder) << c.install_dir;
    engine::Options().installation_directory = c.install_dir;
    payload::Settings().UninstallSubdir = c.subdir;
    EXPECT_EQ(Bytes(UninstallDataFolder()), c.folder) << c.install_dir;
    EXPECT_EQ(Bytes(UninstallDataPath("Install.LOG")), c.log_path) << c.install_dir;
  }
}

}  // namespace
}  // namespace engine
