// The pure parts of the shortcut step: the link's name and fields, an entry's preparation over a
// context with its own answers, the names of the text copies and the USB decision.
#include "install/shortcuts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace install {
namespace {

// Checks how an entry's raw strings become the fields of a shortcut. PrepareShortcut takes an
// entry, a mode and a ShortcutContext, and the tests read back the target, arguments, working
// folder, name, icon and flags it returns. FixedContext supplies the answers about variables and
// folders, so the expected paths do not depend on the machine. The helpers for link paths, flags,
// quoted targets, text copies and the USB decision are called directly, mostly from tables of
// cases. S copies a core::String by its length into a std::string, which gtest can compare and
// print.
std::string S(const core::String& s) { return std::string(s.Text(), s.Length()); }

// The search for ".lnk" ignores case and covers the whole path, and a match leaves the path
// exactly as spelled. Without a match the extension is appended, not swapped in, so "Editor.exe"
// becomes "Editor.exe.LNK".
TEST(ShortcutLink, FileNameGetsOneExtensionUnlessItHoldsLnkAnywhere) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"C:\\Desk\\Editor", "C:\\Desk\\Editor.LNK"},
      {"C:\\Desk\\Editor.lnk", "C:\\Desk\\Editor.lnk"},
      {"C:\\Desk\\Editor.LnK", "C:\\Desk\\Editor.LnK"},
      {"C:\\Desk\\Notes.lnk.Viewer", "C:\\Desk\\Notes.lnk.Viewer"},
      {"C:\\Links.lnk\\Editor", "C:\\Links.lnk\\Editor"},  // anywhere: a folder counts too
      {"C:\\Desk\\Editor.exe", "C:\\Desk\\Editor.exe.LNK"},
      {"C:\\Desk\\Lnk", "C:\\Desk\\Lnk.LNK"},  // "lnk" without its dot is no extension
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, S(LinkFilePath(c.path))) << c.path;
  }
}

// Outer spaces go first, then a drive letter with a colon is told apart from other folders: "C:"
// gains a backslash and "C:\" keeps its own, since "C:" alone means the current folder on that
// drive. Other paths lose a single trailing backslash.
TEST(ShortcutLink, WorkingFolderTrimmedWithOneBackslashLessAndDrivesKeepingTheirs) {
  const struct {
    const char* folder;
    const char* expected;
  } cases[] = {
      {"C:", "C:\\"},
      {"C:\\", "C:\\"},
      {"  d:\\  ", "d:\\"},
      {"C:\\App\\", "C:\\App"},
      {"C:\\App\\\\", "C:\\App\\"},  // one backslash only
      {"C:\\App", "C:\\App"},
      {"\\\\server\\share\\", "\\\\server\\share"},
      {"", ""},
      {"   ", ""},
      {"1:", "1:"},  // no drive letter
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, S(LinkWorkingFolder(c.folder))) << "[" << c.folder << "]";
  }
}

TEST(ShortcutLink, FlagsAndShowCommands) {
  EXPECT_EQ(0u, LinkFlags(0, kShowNormal));
  EXPECT_EQ(unsigned{kLinkAllUsers}, LinkFlags(1, kShowNormal));
  EXPECT_EQ(0u, LinkFlags(2, kShowNormal));  // only mode 1 means all users
  EXPECT_EQ(unsigned{kLinkAllUsers | kLinkMinimized}, LinkFlags(1, kShowMinimized));
  EXPECT_EQ(unsigned{kLinkMaximized}, LinkFlags(0, kShowMaximized));
  EXPECT_EQ(0u, LinkFlags(0, 3));  // an unknown show mode is a normal window

  // The show command comes from the window flags alone; the all-users flag by itself gives 0, the
  // same as no flags.
  EXPECT_EQ(0, LinkShowCommand(0));
  EXPECT_EQ(0, LinkShowCommand(kLinkAllUsers));
  EXPECT_EQ(7, LinkShowCommand(kLinkMinimized));
  EXPECT_EQ(3, LinkShowCommand(kLinkMaximized));
  EXPECT_EQ(7, LinkShowCommand(kLinkMinimized | kLinkMaximized));  // minimised wins
}

// The split happens only when the arguments begin with ~ directly followed by a quote; a leading
// space is enough to prevent it. Inside the quotes a doubled quote stands for one, so
// ~"""C:\Q.exe""" first reads as "C:\Q.exe" with its quotes, and then loses that pair. Spaces
// between the closing quote and the rest are dropped, while quotes in the rest stay.
TEST(ShortcutLink, QuotedTargetCutOutOfTheArguments) {
  const struct {
    const char* arguments;
    bool split;
    const char* target;
    const char* rest;
  } cases[] = {
      {"~\"C:\\App\\Tool.exe\" -x", true, "C:\\App\\Tool.exe", "-x"},
      {"~\"C:\\App\\Tool.exe\"", true, "C:\\App\\Tool.exe", ""},
      {"~\"C:\\A \"\"B\"\"\\Tool.exe\"   -x \"y\"", true, "C:\\A \"B\"\\Tool.exe", "-x \"y\""},
      {"~\"  C:\\Spaced.exe  \" a", true, "C:\\Spaced.exe", "a"},
      {"~\"\"\"C:\\Q.exe\"\"\" a", true, "C:\\Q.exe", "a"},  // one pair of quotes removed
      {"~\"C:\\Open.exe -x", true, "C:\\Open.exe -x", ""},      // unclosed: the whole rest
      {"~C:\\Tool.exe -x", false, "", "~C:\\Tool.exe -x"},
      {"\"C:\\Tool.exe\" -x", false, "", "\"C:\\Tool.exe\" -x"},
      {" ~\"C:\\Tool.exe\"", false, "", " ~\"C:\\Tool.exe\""},
      {"~", false, "", "~"},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    core::String arguments(c.arguments);
    // The marker value shows that a refused split leaves the target alone instead of clearing it.
    core::String target("unchanged");
    EXPECT_EQ(c.split, SplitQuotedTarget(&arguments, &target)) << c.arguments;
    EXPECT_EQ(c.split ? c.target : "unchanged", S(target)) << c.arguments;
    EXPECT_EQ(c.rest, S(arguments)) << c.arguments;
  }
}

// A context with fixed answers: %InstallDir% and %Bin% are the path variables it knows, and only
// the listed folders exist.
class FixedContext : public ShortcutContext {
 public:
  // Counts calls, not variables replaced, so a text without any variable still adds one. The
  // working folder test relies on both names being known here.
  void ExpandPathVariables(core::String* text) override {
    ++expansions;
    text->Replace("%InstallDir%", "C:\\Program Files\\Maker\\Product", core::FIND_NOCASE);
    text->Replace("%Bin%", "C:\\Program Files\\Maker\\Product\\bin", core::FIND_NOCASE);
  }
  // The lookup is an exact string match, so case and a trailing backslash matter: "D:\Work" exists
  // here but "D:\Work\" does not.
  bool DirectoryExists(const core::String& path) override {
    return existing.count(S(path)) != 0;
  }
  core::String InstallationFolder() override { return "C:\\Program Files\\Maker\\Product"; }
  core::String UninstallDataFolder() override {
    return "C:\\Program Files\\Maker\\Product\\Uninstall";
  }
  core::String DefaultNameFormat() override { return format; }

  std::set<std::string> existing = {"C:\\Program Files\\Maker\\Product\\bin", "D:\\Work", "C:"};
  core::String format = "Run %s";
  int expansions = 0;
};

// Leaving the name out gives an empty one, which makes PrepareShortcut build the default name.
// Expansion is switched on here, so a test of the literal target has to switch it off.
payload::ShortcutEntry Entry(const char* target, const char* name = "") {
  payload::ShortcutEntry entry;
  entry.target = target;
  entry.name = name;
  entry.expand_target = true;
  return entry;
}

TEST(ShortcutPrepare, TargetsExpandedAndMadeAbsoluteAgainstTheInstallationFolder) {
  const struct {
    const char* target;
    bool expand;
    const char* expected;
  } cases[] = {
      {"%InstallDir%\\Editor.exe", true, "C:\\Program Files\\Maker\\Product\\Editor.exe"},
      {"%InstallDir%\\Editor.exe", false,
       "C:\\Program Files\\Maker\\Product\\%InstallDir%\\Editor.exe"},
      {"bin\\Editor.exe", true, "C:\\Program Files\\Maker\\Product\\bin\\Editor.exe"},
      {"D:\\Other\\Tool.exe", true, "D:\\Other\\Tool.exe"},
      {"\\\\server\\share\\Tool.exe", true, "\\\\server\\share\\Tool.exe"},
      {"http://example.test/", true, "http://example.test/"},  // holds a ':'
  };
  // With expansion off, "%InstallDir%\Editor.exe" counts as a relative path and is joined to the
  // installation folder with its variable intact. A leading double backslash or a colon marks a
  // target as complete.
  for (const auto& c : cases) {
    FixedContext context;
    payload::ShortcutEntry entry = Entry(c.target, "Editor");
    entry.expand_target = c.expand;
    EXPECT_EQ(c.expected, S(PrepareShortcut(entry, 0, context).target)) << c.target;
  }
}

// Expansion and the removal of spaces and quotes must come before the existence check, because the
// context knows the folder only in its final form. A quoted empty string ends up empty and falls
// back like a missing folder. The fallback itself is not in the existing set, so it is used
// without passing that check.
TEST(ShortcutPrepare, WorkingFolderExpandedUnquotedOrTheInstallationFolder) {
  const struct {
    const char* folder;
    const char* expected;
  } cases[] = {
      {"%Bin%", "C:\\Program Files\\Maker\\Product\\bin"},
      {"  \"%Bin%\"  ", "C:\\Program Files\\Maker\\Product\\bin"},
      {"D:\\Work", "D:\\Work"},
      {"C:", "C:"},  // the link itself gives it its backslash
      {"D:\\Missing", "C:\\Program Files\\Maker\\Product"},
      {"", "C:\\Program Files\\Maker\\Product"},
      {"\"\"", "C:\\Program Files\\Maker\\Product"},
  };
  for (const auto& c : cases) {
    FixedContext context;
    payload::ShortcutEntry entry = Entry("Editor.exe", "Editor");
    entry.working_folder = c.folder;
    EXPECT_EQ(c.expected, S(PrepareShortcut(entry, 0, context).working_folder)) << c.folder;
  }
}

// The arguments are expanded as a whole and split afterwards, which is why both the new target and
// "-x %Bin%" come out resolved after one call. The entry's own target is dropped without being
// expanded, although expand_target is on; otherwise the count would be 3.
TEST(ShortcutPrepare, ATargetInTheArgumentsReplacesTheEntrysAndIsExpandedOnce) {
  FixedContext context;
  payload::ShortcutEntry entry = Entry("%InstallDir%\\Ignored.exe", "Tool");
  entry.arguments = "~\"%InstallDir%\\Tool.exe\" -x %Bin%";
  const PreparedShortcut link = PrepareShortcut(entry, 0, context);
  EXPECT_EQ("C:\\Program Files\\Maker\\Product\\Tool.exe", S(link.target));
  EXPECT_EQ("-x C:\\Program Files\\Maker\\Product\\bin", S(link.arguments));
  // Arguments and working folder; the split target is not expanded a second time.
  EXPECT_EQ(2, context.expansions);
}

TEST(ShortcutPrepare, DefaultNameFromTheTargetsFileNameThroughTheSafeFiller) {
  FixedContext context;
  // The name is taken from the last part of the target, so the folder that %Bin% stands for does
  // not appear in it.
  EXPECT_EQ("Run Editor.exe", S(PrepareShortcut(Entry("%Bin%\\Editor.exe"), 0, context).name));
  EXPECT_EQ("Given", S(PrepareShortcut(Entry("Editor.exe", "Given"), 0, context).name));
  // A translated format with stray conversions reads nothing it was not given.
  context.format = "%d %s %s %n %x";
  // Only the first %s is filled, with the file name; the second %s and the other conversions stay
  // as literal text.
  EXPECT_EQ("%d Editor.exe %s %n %x",
            S(PrepareShortcut(Entry("Editor.exe"), 0, context).name));
}

TEST(ShortcutPrepare, IconAbsoluteAgainstTheUninstallDataFolderAndFlags) {
  FixedContext context;
  payload::ShortcutEntry entry = Entry("Editor.exe", "Editor");
  // An empty icon stays empty; joining it to the uninstall data folder would turn it into the path
  // of a folder.
  EXPECT_EQ("", S(PrepareShortcut(entry, 0, context).icon));
  entry.icon = "Editor.ico";
  EXPECT_EQ("C:\\Program Files\\Maker\\Product\\Uninstall\\Editor.ico",
            S(PrepareShortcut(entry, 0, context).icon));
  // The parent step is resolved in the result: Uninstall\..\Editor.ico becomes Editor.ico directly
  // under Product.
  entry.icon = "..\\Editor.ico";
  EXPECT_EQ("C:\\Program Files\\Maker\\Product\\Editor.ico",
            S(PrepareShortcut(entry, 0, context).icon));
  entry.icon = "E:\\Icons\\Editor.ico";
  EXPECT_EQ("E:\\Icons\\Editor.ico", S(PrepareShortcut(entry, 0, context).icon));

  entry.show_mode = kShowMaximized;
  EXPECT_EQ(unsigned{kLinkAllUsers | kLinkMaximized}, PrepareShortcut(entry, 1, context).flags);
}

// The numbers count the texts that are kept, not their positions: in "one", "", "three" the third
// text gets number 2. Whether a number is used at all also depends on that count.
TEST(ShortcutCopies, OneTextIsPlainTwoOrMoreAreNumberedAndEmptyOnesDoNotCount) {
  const struct {
    std::vector<const char*> texts;
    std::vector<std::string> names;
  } cases[] = {
      {{}, {}},
      {{""}, {}},
      {{"only"}, {"readme.txt"}},
      {{"", "only"}, {"readme.txt"}},  // the language string's empty text is skipped
      {{"one", "two"}, {"readme1.txt", "readme2.txt"}},
      {{"one", "", "three"}, {"readme1.txt", "readme2.txt"}},
  };
  for (const auto& c : cases) {
    core::Array<core::String> texts;
    for (const char* t : c.texts) texts.Append(core::String(t));
    const core::Array<core::String> names = TextCopyNames(texts, "readme");
    std::vector<std::string> got;
    for (const core::String& n : names) got.push_back(S(n));
    EXPECT_EQ(c.names, got);
  }
  core::Array<core::String> two;
  two.Append(core::String("a"));
  two.Append(core::String("b"));
  EXPECT_EQ("eula2.txt", S(TextCopyNames(two, "eula")[1]));
}

// The result already holds ".lnk", so LinkFilePath would leave it unchanged.
TEST(ShortcutRoot, LinkInTheDrivesRoot) {
  EXPECT_EQ("D:\\Product.lnk", S(RootShortcutPath('D', "Product")));
}

// Builds a zeroed descriptor with the bus type in bytes 28 to 31, in the machine's own byte order.
// The guard keeps the copy inside the buffer: a length of 32 just holds the four bytes, while 31
// leaves the descriptor all zero.
core::String Descriptor(int length, uint32_t bus_type) {
  core::String bytes;
  bytes.SetLength(length);
  memset(bytes.Data(), 0, static_cast<size_t>(length));
  if (length >= 32) memcpy(bytes.Data() + 28, &bus_type, sizeof(bus_type));
  return bytes;
}

// The drive kind decides first: anything but removable is refused, even with bus type 7. For a
// removable drive whose device was opened, only the descriptor counts, and a short or empty one
// means no. The letter matters only when the device was not opened; then A and B in either case,
// and a zero letter, are refused.
TEST(ShortcutRoot, UsbDriveDecision) {
  constexpr int kRemovable = 5, kFixed = 3, kRemote = 33, kCd = 13, kRam = 17;
  const struct {
    char letter;
    int kind;
    bool opened;
    core::String descriptor;
    bool usb;
  } cases[] = {
      {'D', kRemovable, true, Descriptor(40, 7), true},
      {'D', kRemovable, true, Descriptor(32, 7), true},   // just long enough
      {'D', kRemovable, true, Descriptor(31, 7), false},  // too short for the bus type
      {'D', kRemovable, true, Descriptor(40, 3), false},  // ATAPI
      {'D', kRemovable, true, core::String(), false},     // the query failed
      {'D', kFixed, true, Descriptor(40, 7), false},
      {'D', kRemote, false, core::String(), false},
      {'D', kCd, false, core::String(), false},
      {'D', kRam, false, core::String(), false},
      {'D', 0, false, core::String(), false},
      {'D', kRemovable, false, core::String(), true},  // no device: any drive but A and B
      {'a', kRemovable, false, core::String(), false},
      {'B', kRemovable, false, core::String(), false},
      {'A', kRemovable, true, Descriptor(40, 7), true},  // a USB floppy is still a USB drive
      {0, kRemovable, false, core::String(), false},
  };
  for (const auto& c : cases) {
    DriveAnswers answers;
    answers.letter = c.letter;
    answers.kind = c.kind;
    answers.device_opened = c.opened;
    answers.descriptor = c.descriptor;
    EXPECT_EQ(c.usb, IsUsbInstallationDrive(answers))
        << c.letter << " kind " << c.kind << " opened " << c.opened << " descriptor "
        << c.descriptor.Length();
  }
}

}  // namespace
}  // namespace install
