// String::Split under its SPLIT_ flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/string.h"

namespace core {
namespace {

// Feeds rows of text, separators and flags to String::Split and checks both results: the fields
// handed to a collecting sink and the count it returns. The sink copies a field by its length, so
// zero bytes inside a field take part in the comparison. A row's expected list serves twice, its
// size being the expected count. The sink is made anew for each row, so no fields carry over
// between rows.
class Fields : public StringSink {
 public:
  void Add(const String& field) override { fields.emplace_back(field.Text(), field.Length()); }
  std::vector<std::string> fields;
};

struct SplitCase {
  std::string text;
  const char* separators;
  unsigned flags;
  std::vector<std::string> fields;
};

void RunSplitCases(const std::vector<SplitCase>& cases) {
  for (const SplitCase& c : cases) {
    Fields out;
    // The length is passed explicitly because some rows hold zero bytes; building from the pointer
    // alone would end "a\0b" after its first byte.
    const String text(c.text.data(), static_cast<int>(c.text.size()));
    EXPECT_EQ(text.Split(c.separators, c.flags, out), static_cast<int>(c.fields.size()))
        << "'" << c.text << "' flags 0x" << std::hex << c.flags;
    EXPECT_EQ(out.fields, c.fields) << "'" << c.text << "' flags 0x" << std::hex << c.flags;
  }
}

// With empty fields kept, the count is one more than the separators found: "a,,b," has three
// commas and gives four fields. Empty text is the exception and gives no field at all.
TEST(StringSplit, SeparatorsAndEmptyFields) {
  RunSplitCases({
      {"a,,b,", ",", 0, {"a", "b"}},
      {"a,,b,", ",", SPLIT_KEEP_EMPTY, {"a", "", "b", ""}},
      {",a", ",", SPLIT_KEEP_EMPTY, {"", "a"}},
      {"a", ",", SPLIT_KEEP_EMPTY, {"a"}},
      {"", ",", SPLIT_KEEP_EMPTY, {}},
      {",", ",", SPLIT_KEEP_EMPTY, {"", ""}},
      {"a;b,c", ",;", 0, {"a", "b", "c"}},
      {"a b", nullptr, 0, {"a b"}},
      {"k=v", "", 0, {"k=v"}},
  });
}

// A CR LF or LF CR pair is a single break, so "a\r\n\r\nb" holds two breaks and one empty field,
// just like "a\n\nb". Kept separators include the whole pair.
TEST(StringSplit, NulAndLineBreaks) {
  RunSplitCases({
      {std::string("a\0b", 3), ",", 0, {std::string("a\0b", 3)}},
      {std::string("a\0b\0\0", 5), ",", SPLIT_AT_NUL, {"a", "b"}},
      {std::string("a\0b\0\0", 5), ",", SPLIT_AT_NUL | SPLIT_KEEP_EMPTY, {"a", "b", "", ""}},
      {"l1\r\nl2\n\rl3\rl4\nl5", nullptr, SPLIT_AT_LINE_BREAKS, {"l1", "l2", "l3", "l4", "l5"}},
      {"a\r\n\r\nb", nullptr, SPLIT_AT_LINE_BREAKS | SPLIT_KEEP_EMPTY, {"a", "", "b"}},
      {"a\n\nb", nullptr, SPLIT_AT_LINE_BREAKS | SPLIT_KEEP_EMPTY, {"a", "", "b"}},
      {"a\r\nb\n", nullptr, SPLIT_AT_LINE_BREAKS | SPLIT_KEEP_SEPARATOR, {"a\r\n", "b\n"}},
      {"a,b\r\nc", ",", SPLIT_AT_LINE_BREAKS, {"a", "b", "c"}},
      {"a\r\nb", nullptr, 0, {"a\r\nb"}},
  });
}

// A doubled separator is content and is passed on still doubled. Pairs are taken from the left: in
// "a,,,b" the first two commas stay in the field and the third one splits.
TEST(StringSplit, TrimKeepSeparatorAndDoubledSeparator) {
  RunSplitCases({
      {" a , b ,\t, c", ",", SPLIT_TRIM, {"a", "b", "c"}},
      {" a , b ,\t, c", ",", SPLIT_TRIM | SPLIT_KEEP_EMPTY, {"a", "b", "", "c"}},
      {"a;b;c", ";", SPLIT_KEEP_SEPARATOR, {"a;", "b;", "c"}},
      {"a;b;", ";", SPLIT_KEEP_SEPARATOR | SPLIT_KEEP_EMPTY, {"a;", "b;", ""}},
      {";;", ";", SPLIT_KEEP_SEPARATOR, {";", ";"}},
      {"a,,b,c", ",", SPLIT_DOUBLED_SEPARATOR, {"a,,b", "c"}},
      {"a,,,b", ",", SPLIT_DOUBLED_SEPARATOR, {"a,,", "b"}},
      {"a,b", ",", SPLIT_DOUBLED_SEPARATOR, {"a", "b"}},
  });
}

// Trimming also reaches inside removed quotes, so a quoted " a " ends as "a". A backslash with
// nothing after it stays in the field.
TEST(StringSplit, QuotesAndEscapes) {
  RunSplitCases({
      {"\"a,b\",c", ",", 0, {"\"a", "b\"", "c"}},
      {"\"a,b\",c", ",", SPLIT_PROTECT_QUOTES, {"\"a,b\"", "c"}},
      {"\"a,b\",c", ",", SPLIT_PROTECT_QUOTES | SPLIT_UNQUOTE, {"a,b", "c"}},
      {" \" a \" ,c", ",", SPLIT_PROTECT_QUOTES | SPLIT_UNQUOTE | SPLIT_TRIM, {"a", "c"}},
      {"\"x\"\"y\",\"\"", ",",
       SPLIT_PROTECT_QUOTES | SPLIT_UNQUOTE | SPLIT_UNDOUBLE_QUOTES | SPLIT_KEEP_EMPTY,
       {"x\"y", ""}},
      {"\"x\"\"y\"", ",", SPLIT_PROTECT_QUOTES | SPLIT_UNQUOTE, {"x\"\"y"}},
      {"x\"\"y", ",", SPLIT_UNQUOTE | SPLIT_UNDOUBLE_QUOTES, {"x\"\"y"}},  // not enclosed
      {"\"a\nb\"\nc", nullptr, SPLIT_PROTECT_QUOTES | SPLIT_AT_LINE_BREAKS, {"\"a\nb\"", "c"}},
      {"a\\,b,c", ",", SPLIT_BACKSLASH_ESCAPE, {"a,b", "c"}},
      {"a\\\\,b", ",", SPLIT_BACKSLASH_ESCAPE, {"a\\", "b"}},
      {"\"a\\\"b\",c", ",", SPLIT_BACKSLASH_ESCAPE | SPLIT_PROTECT_QUOTES | SPLIT_UNQUOTE,
       {"a\"b", "c"}},
      {"a\\", ",", SPLIT_BACKSLASH_ESCAPE, {"a\\"}},
      {"a\\,b", ",", 0, {"a\\", "b"}},
      // The uninstall record's CSV: separators protected, fields trimmed, unquoted,
      // doubled quotes made single, empty fields kept.
      {"Notepad, \"Untitled - \"\"Notepad\"\"\", notepad.exe,1", ",",
       SPLIT_PROTECT_QUOTES | SPLIT_TRIM | SPLIT_UNQUOTE | SPLIT_UNDOUBLE_QUOTES |
           SPLIT_KEEP_EMPTY,
       {"Notepad", "Untitled - \"Notepad\"", "notepad.exe", "1"}},
  });
}

}  // namespace
}  // namespace core
