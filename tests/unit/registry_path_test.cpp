/*
 * Runs the registry path, multi-string and value text helpers over tables of inputs and compares
 * the results byte by byte. The matching and splitting tests preload their output arguments with
 * marker values, so a refused input is also shown to leave the outputs as they were. Bytes and
 * FromBytes carry explicit lengths between std::string and String, which lets embedded zeros take
 * part in the comparisons. The list tests chain Build, MultiStringBuilder, ParseMultiString and
 * ListSink, so an encoding is checked both as raw bytes and by reading it back.
 */
#include "core/registry_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace core {
namespace {

// The length comes from the String and not from a terminator, so "a\0b" compares with all three of
// its bytes.
std::string Bytes(const String& s) { return std::string(s.Text(), s.Length()); }
String FromBytes(const std::string& s) { return String(s.data(), static_cast<int>(s.size())); }

// Collects fields in the order ParseMultiString delivers them. Each is copied into a std::string,
// so the list does not depend on how long the parser's String lives.
class ListSink : public StringSink {
 public:
  void Add(const String& field) override { items.push_back(Bytes(field)); }
  std::vector<std::string> items;
};

TEST(RegistryRootTable, NamesInSearchOrder) {
  const char* expected[][2] = {
      {"HKEY_LOCAL_MACHINE", "HKLM"}, {"HKEY_CURRENT_USER", "HKCU"},
      {"HKEY_CLASSES_ROOT", "HKCR"},  {"HKEY_USERS", "HKU"},
      {"HKEY_CURRENT_CONFIG", "HKCC"}, {"HKEY_DYN_DATA", "HKDD"},
  };
  // A root's position in the table must equal its enum value. The bound comes from
  // kRegistryRootCount and not from the array above, so a new root also needs a row in expected.
  for (int i = 0; i < kRegistryRootCount; ++i) {
    EXPECT_EQ(static_cast<int>(kRegistryRootNames[i].root), i);
    EXPECT_STREQ(kRegistryRootNames[i].long_name, expected[i][0]);
    EXPECT_STREQ(kRegistryRootNames[i].short_name, expected[i][1]);
  }
}

// The form is a backslash, a short name in either case and a closing backslash; the rest starts
// right after that. "\HKLM\" therefore matches with an empty rest.
TEST(RegistryRootTable, BracketedForm) {
  struct Case {
    const char* path;
    bool match;
    RegistryRoot root;
    const char* rest;
  } cases[] = {
      {"\\HKLM\\Software\\X", true, RegistryRoot::kLocalMachine, "Software\\X"},
      {"\\hkcu\\A\\B", true, RegistryRoot::kCurrentUser, "A\\B"},
      {"\\HkCr\\.txt", true, RegistryRoot::kClassesRoot, ".txt"},
      {"\\HKU\\S-1-5-18", true, RegistryRoot::kUsers, "S-1-5-18"},
      {"\\HKCC\\System", true, RegistryRoot::kCurrentConfig, "System"},
      {"\\HKDD\\PerfStats", true, RegistryRoot::kDynData, "PerfStats"},
      {"\\HKLM\\", true, RegistryRoot::kLocalMachine, ""},
      {"HKLM\\Software\\X", false, RegistryRoot::kUsers, nullptr},  // no leading backslash
      {"\\HKLM", false, RegistryRoot::kUsers, nullptr},             // no closing backslash
      {"\\HKLMX\\Software", false, RegistryRoot::kUsers, nullptr},
      {"\\HKEY_LOCAL_MACHINE\\Software", false, RegistryRoot::kUsers, nullptr},  // long name
      {"\\\\HKLM\\Software", false, RegistryRoot::kUsers, nullptr},
      {"", false, RegistryRoot::kUsers, nullptr},
  };
  for (const Case& c : cases) {
    // The refused rows expect this preset back. The HKU row expects kUsers too, so there only the
    // return value and the rest prove the match.
    RegistryRoot root = RegistryRoot::kUsers;
    String rest = "unchanged";
    ASSERT_EQ(MatchBracketedRoot(c.path, &root, &rest), c.match) << c.path;
    EXPECT_EQ(root, c.root) << c.path;
    // The rest column is nullptr in refused rows; the condition keeps it from being read there.
    EXPECT_EQ(Bytes(rest), c.match ? c.rest : "unchanged") << c.path;
  }
}

// Looser than the bracketed form: the leading backslash is optional and both long and short names
// count. The name must still fill a whole component, so "HKLMX\Software\X\Val" is refused although
// it begins with HKLM. A trailing backslash in the rest is kept, as ".txt\" shows.
TEST(RegistryRootTable, RootNameInPath) {
  struct Case {
    const char* path;
    bool match;
    RegistryRoot root;
    const char* rest;
  } cases[] = {
      {"HKLM\\Software\\X\\Val", true, RegistryRoot::kLocalMachine, "Software\\X\\Val"},
      {"\\HKEY_LOCAL_MACHINE\\Software\\X\\Val", true, RegistryRoot::kLocalMachine,
       "Software\\X\\Val"},
      {"hkcu\\Software\\X\\Val", true, RegistryRoot::kCurrentUser, "Software\\X\\Val"},
      {"HKEY_CURRENT_USER\\A", true, RegistryRoot::kCurrentUser, "A"},
      {"hkey_classes_root\\.txt\\", true, RegistryRoot::kClassesRoot, ".txt\\"},
      {"HKU\\.DEFAULT\\V", true, RegistryRoot::kUsers, ".DEFAULT\\V"},
      {"HKEY_USERS\\.DEFAULT\\V", true, RegistryRoot::kUsers, ".DEFAULT\\V"},
      {"HKCC\\A", true, RegistryRoot::kCurrentConfig, "A"},
      {"HKEY_DYN_DATA\\A", true, RegistryRoot::kDynData, "A"},
      {"HKCU", true, RegistryRoot::kCurrentUser, ""},  // the name may end the path
      {"\\HKLM", true, RegistryRoot::kLocalMachine, ""},
      {"HKLMX\\Software\\X\\Val", false, RegistryRoot::kDynData, nullptr},
      {"HKEY_LOCAL_MACHINEX\\A", false, RegistryRoot::kDynData, nullptr},
      {"\\\\HKLM\\A", false, RegistryRoot::kDynData, nullptr},  // only one backslash is dropped
      {"Software\\X\\Val", false, RegistryRoot::kDynData, nullptr},
      {"HKL", false, RegistryRoot::kDynData, nullptr},
      {"", false, RegistryRoot::kDynData, nullptr},
  };
  for (const Case& c : cases) {
    RegistryRoot root = RegistryRoot::kDynData;
    String rest = "unchanged";
    ASSERT_EQ(MatchRootName(c.path, &root, &rest), c.match) << c.path;
    EXPECT_EQ(root, c.root) << c.path;
    EXPECT_EQ(Bytes(rest), c.match ? c.rest : "unchanged") << c.path;
  }
}

// The separating backslash goes into neither part, while a colon stays with the head: "C:name"
// gives "C:" and "name". SplitAtLastBackslash knows no colon rule and refuses that path.
TEST(RegistryPathSplit, LastBackslashAndColon) {
  struct Case {
    const char* path;
    bool value_path_split;  // SplitValuePath
    bool backslash_split;   // SplitAtLastBackslash
    const char* head;
    const char* tail;
  } cases[] = {
      {"Software\\X\\Val", true, true, "Software\\X", "Val"},
      {"Software\\X\\", true, true, "Software\\X", ""},
      {"\\Val", true, true, "", "Val"},
      {"C:name", true, false, "C:", "name"},
      {"a:b\\c", true, true, "a:b", "c"},  // the backslash rule comes first
      {"plain", false, false, nullptr, nullptr},
      {"", false, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    String head = "h";
    String tail = "t";
    ASSERT_EQ(SplitValuePath(c.path, &head, &tail), c.value_path_split) << c.path;
    EXPECT_EQ(Bytes(head), c.value_path_split ? c.head : "h") << c.path;
    EXPECT_EQ(Bytes(tail), c.value_path_split ? c.tail : "t") << c.path;
    // Restore the markers, because the first split may have overwritten them. Without this,
    // "C:name" would leave "C:" and "name" behind and the check for untouched outputs would fail.
    head = "h";
    tail = "t";
    ASSERT_EQ(SplitAtLastBackslash(c.path, &head, &tail), c.backslash_split) << c.path;
    // One head and tail column serves both functions, since they must agree wherever a backslash
    // exists.
    if (c.backslash_split) {
      EXPECT_EQ(Bytes(head), c.head) << c.path;
      EXPECT_EQ(Bytes(tail), c.tail) << c.path;
    } else {
      EXPECT_EQ(Bytes(head), "h");
      EXPECT_EQ(Bytes(tail), "t");
    }
  }
}

// Root indexes 0 to 4 start a new name from the long root name and discard the previous one; -1
// appends the subkey to the previous name. The result ends in one backslash whether or not the
// subkey brought its own, so "Software\A" and "Software\A\" give the same name. An empty or null
// subkey adds nothing.
TEST(RegistryKeyName, AfterOpen) {
  struct Case {
    const char* previous;
    int root_index;
    const char* subkey;
    const char* name;
  } cases[] = {
      {"", 0, "Software\\A", "HKEY_LOCAL_MACHINE\\Software\\A\\"},
      {"HKEY_CURRENT_USER\\X\\", 0, "Software\\A\\", "HKEY_LOCAL_MACHINE\\Software\\A\\"},
      {"HKEY_LOCAL_MACHINE\\Software\\A\\", -1, "B", "HKEY_LOCAL_MACHINE\\Software\\A\\B\\"},
      {"", 1, "", "HKEY_CURRENT_USER\\"},
      {"", 2, ".txt", "HKEY_CLASSES_ROOT\\.txt\\"},
      {"", 3, ".DEFAULT", "HKEY_USERS\\.DEFAULT\\"},
      {"", 4, "System", "HKEY_CURRENT_CONFIG\\System\\"},
      // HKEY_DYN_DATA keeps the previous name, like a key opened below an open key.
      {"", 5, "PerfStats", "PerfStats\\"},
      {"HKEY_CURRENT_USER\\X\\", 5, "PerfStats", "HKEY_CURRENT_USER\\X\\PerfStats\\"},
      {"HKEY_CURRENT_USER\\X\\", -1, nullptr, "HKEY_CURRENT_USER\\X\\"},
  };
  for (const Case& c : cases) {
    // Streaming a null const char* is undefined, so the message needs its own text for the null
    // subkey.
    EXPECT_EQ(Bytes(KeyNameAfterOpen(c.previous, c.root_index, c.subkey)), c.name)
        << c.previous << " + " << (c.subkey ? c.subkey : "(null)");
  }
}

// The result tells whether anything is left, not whether something was cut: the third call removes
// "Maker" and returns false. A trailing backslash does not count as a component, so the first call
// takes "Sub\" away as a whole.
TEST(RegistryPathSplit, CutLastComponentWalksUpToNothing) {
  String path = "Maker\\Product\\Sub\\";
  ASSERT_TRUE(CutLastComponent(&path));
  EXPECT_EQ(Bytes(path), "Maker\\Product");
  ASSERT_TRUE(CutLastComponent(&path));
  EXPECT_EQ(Bytes(path), "Maker");
  EXPECT_FALSE(CutLastComponent(&path));
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_FALSE(CutLastComponent(&path));

  // The whole run of backslashes goes with the component, leaving "A" and not "A\".
  String doubled = "A\\\\B";
  ASSERT_TRUE(CutLastComponent(&doubled));
  EXPECT_EQ(Bytes(doubled), "A");
}

std::string Build(const std::vector<std::string>& items, bool quote) {
  MultiStringBuilder builder(quote);
  for (const std::string& item : items) builder.Add(FromBytes(item));
  return Bytes(builder.Finish());
}

// Each item ends in a zero and one more zero closes the list, so "a" and "b" take 2 + 2 + 1 = 5
// bytes. An empty list gives no bytes at all, which keeps it apart from a list holding one empty
// item, written as two zeros.
TEST(RegistryMultiString, Layout) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded and final zeros; a plain literal would be compared only up to
  // its first zero.
  EXPECT_EQ(Build({"a", "b"}, false), "a\0b\0\0"s);
  EXPECT_EQ(Build({"a", "b"}, false).size(), 5u);
  EXPECT_EQ(Build({"a", "b"}, true), "\"a\"\0\"b\"\0\0"s);
  EXPECT_EQ(Build({}, false), "");
  EXPECT_EQ(Build({}, true), "");
  EXPECT_EQ(Build({""}, false), "\0\0"s);

  MultiStringBuilder builder(false);
  builder.Add("x");
  EXPECT_EQ(Bytes(builder.Finish()), "x\0\0"s);
  EXPECT_EQ(Bytes(builder.Finish()), "") << "Finish empties the builder";
}

// Empty items are the hard rows. Unquoted, {"a", "", "b"} is written as "a\0\0b\0\0", so a reader
// that stopped at the first double zero would lose "b".
TEST(RegistryMultiString, RoundTripKeepsEveryList) {
  const std::vector<std::vector<std::string>> lists = {
      {}, {""}, {"a", "b"}, {"", ""}, {"a", "", "b"}, {"one item"}, {"x y", "C:\\Path\\"},
  };
  for (const auto& list : lists) {
    for (bool quote : {false, true}) {
      ListSink sink;
      const int added = ParseMultiString(FromBytes(Build(list, quote)), quote, sink);
      EXPECT_EQ(added, static_cast<int>(list.size()));
      EXPECT_EQ(sink.items, list) << "quote " << quote << ", " << list.size() << " items";
    }
  }
}

// Both the closing zero and the last item's own zero may be absent, and a lone zero is an empty
// list. Unquoting needs a quote at both ends: "c with only an opening quote stays as it is, while
// an item of two quotes becomes empty.
TEST(RegistryMultiString, ReadsDataOfOtherWriters) {
  using namespace std::string_literals;
  struct Case {
    std::string data;
    bool unquote;
    std::vector<std::string> items;
  } cases[] = {
      {"a\0b\0"s, false, {"a", "b"}},   // without the closing zero
      {"a\0b"s, false, {"a", "b"}},     // last piece without its zero
      {"\0"s, false, {}},
      {""s, false, {}},
      {"abc"s, false, {"abc"}},        // a REG_SZ text read as a list
      {"\"a\"\0b\0\"c\0\"\"\0\0"s, true, {"a", "b", "\"c", ""}},  // one pair per item
      {"\"a\"\0\0"s, false, {"\"a\""}},
  };
  for (const Case& c : cases) {
    ListSink sink;
    EXPECT_EQ(ParseMultiString(FromBytes(c.data), c.unquote, sink),
              static_cast<int>(c.items.size()));
    EXPECT_EQ(sink.items, c.items);
  }
}

// Narrow text loses one final zero byte. Wide text loses two, but only if its length is even and
// both last bytes are zero: the six bytes "a\0b\0\0\0" shrink to four, while in "a\0b\0" the last
// pair is 'b' and zero and stays.
TEST(RegistryValueText, TerminatingZero) {
  using namespace std::string_literals;
  struct Case {
    std::string in;
    bool wide;
    std::string out;
  } cases[] = {
      {"abc\0"s, false, "abc"},
      {"abc"s, false, "abc"},
      {"abc\0\0"s, false, "abc\0"s},  // one zero only
      {"\0"s, false, ""},
      {""s, false, ""},
      {"a\0b\0\0\0"s, true, "a\0b\0"s},
      {"a\0b\0"s, true, "a\0b\0"s},
      {"a\0b\0\0"s, true, "a\0b\0\0"s},  // odd length is no 16-bit text end
      {"\0"s, true, "\0"s},
  };
  for (const Case& c : cases) {
    String text = FromBytes(c.in);
    RemoveTerminatingZero(&text, c.wide);
    EXPECT_EQ(Bytes(text), c.out) << c.in.size() << " bytes, wide " << c.wide;
  }
}

// After outer blanks, tabs and line ends are ignored, the whole text must be a false word, in
// either case. Everything else here is true, including "00" and "nope", which merely begin like
// false words.
TEST(RegistryValueText, BoolWords) {
  const char* false_texts[] = {"", "  ", "0", "n", "N", "no", "No", "f", "F", "false",
                               "FALSE", " false\r\n", "\t0 "};
  const char* true_texts[] = {"1", "yes", "y", "true", "t", "00", "-1", "nope", "2", "x"};
  for (const char* t : false_texts) EXPECT_FALSE(TextIsTrue(t)) << '"' << t << '"';
  for (const char* t : true_texts) EXPECT_TRUE(TextIsTrue(t)) << '"' << t << '"';
}

// The key name brings its closing backslash, so the value name follows it directly: "...\A\" and
// "Path" print as "...\A\Path".
TEST(RegistryValueText, RequiredKeyMessage) {
  EXPECT_EQ(Bytes(RequiredKeyMessage("Vantorell Setup", "HKEY_LOCAL_MACHINE\\Software\\A\\",
                                     "Path")),
            "The following registry key is required by Vantorell Setup, but is invalid or does "
            "not exist:\n\nHKEY_LOCAL_MACHINE\\Software\\A\\Path\n\nIf you have tried moving "
            "this program to a different computer by copying files, this will not work.  This "
            "program must be reinstalled.");
  // A percent sign in a name is text, not a format.
  EXPECT_NE(Bytes(RequiredKeyMessage("App", "HKEY_CURRENT_USER\\%s%d\\", "%n")).find("%s%d\\%n"),
            std::string::npos);
}

}  // namespace
}  // namespace core
