// The language table: lookup by row and column, the placeholders in 8-bit and UTF-16 texts, and
// the line-break normalisation of both forms.
#include "payload/language.h"

#include <gtest/gtest.h>

#include <string>

#include "payload/settings.h"
#include "payload/settings_hooks.h"
#include "support/scoped_state_reset.h"

namespace payload {
namespace {

using core::String;

std::string Bytes(const String& s) { return std::string(s.Text(), static_cast<size_t>(s.Length())); }

// UTF-16 little-endian bytes with the byte-order mark, from ASCII (or Latin-1) text.
String Wide(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  for (unsigned char c : text) {
    bytes += static_cast<char>(c);
    bytes += '\0';
  }
  return String(bytes.data(), static_cast<int>(bytes.size()));
}

int g_windows_calls = 0;
String TestWindowsDirectory() {
  ++g_windows_calls;
  return "C:\\WIN";
}

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_windows_calls = 0;
    ActiveSettingsHooks().windows_directory = &TestWindowsDirectory;
    Settings().product_name = "Tool";
    Settings().product_description = "Tool \xE9" "dition";
  }

  engine::ScopedStateReset reset_;
};

TEST_F(LanguageTest, MissingRowsAndColumnsAreEmpty) {
  EXPECT_TRUE(LanguageString(0).IsEmpty());  // no table at all
  SetLanguageString(2, "two");
  EXPECT_TRUE(LanguageString(0).IsEmpty());
  EXPECT_STREQ("two", LanguageString(2).Text());
  EXPECT_TRUE(LanguageString(3).IsEmpty());
  EXPECT_TRUE(LanguageString(-1).IsEmpty());
  SetCurrentLanguage(4);  // a column the table does not hold
  EXPECT_TRUE(LanguageString(2).IsEmpty());
  SetLanguageString(0, "four");
  EXPECT_STREQ("four", LanguageString(0).Text());
  SetCurrentLanguage(0);
  EXPECT_STREQ("two", LanguageString(2).Text());
  EXPECT_EQ(5, Languages().texts.Count());
  SetLanguageString(kMaxLanguageStrings, "ignored");
  EXPECT_EQ(3, LanguageTable().Count());
}

TEST_F(LanguageTest, TableViewIsTheCurrentColumn) {
  LanguageTable().Append("zero");
  LanguageTable().Append("<PRODUCT> one");
  EXPECT_STREQ("Tool one", LanguageString(1).Text());
  EXPECT_STREQ("zero", LanguageString(0).Text());
}

TEST_F(LanguageTest, PlaceholdersAreFilledInPlaceOnce) {
  SetLanguageString(0, "<product>/<Product>: <DESCRIPTION> in <Os>\\x <prod>");
  EXPECT_STREQ("Tool/Tool: Tool \xE9" "dition in C:\\WIN\\x <prod>", LanguageString(0).Text());
  EXPECT_STREQ("Tool/Tool: Tool \xE9" "dition in C:\\WIN\\x <prod>",
               Languages().texts.At(0).At(0).Text());

  // A value holding a placeholder name is not expanded again by later lookups.
  Settings().product_name = "A<product>";
  SetLanguageString(1, "[<product>]");
  EXPECT_STREQ("[A<product>]", LanguageString(1).Text());
  EXPECT_STREQ("[A<product>]", LanguageString(1).Text());

  // The Windows directory is asked only for texts that name it.
  g_windows_calls = 0;
  SetLanguageString(2, "plain");
  LanguageString(2);
  EXPECT_EQ(0, g_windows_calls);
}

TEST_F(LanguageTest, WideTextsTakeWidenedValues) {
  SetLanguageString(0, Wide("Setup of <Product> (<description>) <OS>!"));
  const String text = LanguageString(0);
  EXPECT_EQ(Bytes(Wide("Setup of Tool (Tool \xE9" "dition) C:\\WIN!")), Bytes(text));

  // A text with an odd byte at the end keeps it; an 8-bit text that looks like a name in
  // UTF-16 is not matched.
  String odd = Wide("<os>");
  odd.AppendChar('Z');
  SetLanguageString(1, odd);
  String expected = Wide("C:\\WIN");
  expected.AppendChar('Z');
  EXPECT_EQ(Bytes(expected), Bytes(LanguageString(1)));
  const String not_wide("<\0o\0s\0>\0", 8);
  SetLanguageString(2, not_wide);
  EXPECT_EQ(Bytes(not_wide), Bytes(LanguageString(2)));
}

TEST(TextPlaceholders, EveryOccurrenceWithoutRegardToCase) {
  PlaceholderValues values;
  values.product = "Tool";
  values.description = "The Tool";
  values.windows = "C:\\WINDOWS";
  String text("<product>: <DESCRIPTION> in <Os>, <product>! <prod>");
  ExpandTextPlaceholders(&text, values);
  EXPECT_EQ("Tool: The Tool in C:\\WINDOWS, Tool! <prod>", Bytes(text));

  String wide = Wide("<PRODUCT> \xE9 <os><description>");
  PlaceholderValues wide_values;
  wide_values.product = "T\xE9";
  wide_values.description = "<product>";
  wide_values.windows = "W";
  ExpandTextPlaceholders(&wide, wide_values);
  // The description's value is not searched again for <product>, an earlier placeholder.
  EXPECT_EQ(Bytes(Wide("T\xE9 \xE9 W<product>")), Bytes(wide));
}

TEST(TextPlaceholders, ValueBytesAreWidenedWithoutACodePage) {
  // 0x80 and 0x9F are the euro sign and Y with diaeresis in code page 1252 (U+20AC, U+0178);
  // in a UTF-16 text every value byte becomes the 16-bit character of the same number.
  struct Case {
    const char* value;
    std::string expected;  // the UTF-16 bytes after the byte-order mark
  };
  const Case cases[] = {
      {"\x80", std::string("\x80\x00", 2)},
      {"\x9F", std::string("\x9F\x00", 2)},
      {"\xE9", std::string("\xE9\x00", 2)},
      {"a\xFF", std::string("a\x00\xFF\x00", 4)},
  };
  for (const Case& c : cases) {
    PlaceholderValues values;
    values.product = c.value;
    String wide = Wide("<product>");
    ExpandTextPlaceholders(&wide, values);
    EXPECT_EQ("\xFF\xFE" + c.expected, Bytes(wide)) << c.value;
    // An 8-bit text takes the value's bytes as they are.
    String narrow("<product>");
    ExpandTextPlaceholders(&narrow, values);
    EXPECT_EQ(std::string(c.value), Bytes(narrow));
  }
}

TEST(TextPlaceholders, WindowsDirectoryIsAskedOnlyForATextThatNamesIt) {
  PlaceholderValues values;
  values.windows = "unused";
  values.windows_directory = &TestWindowsDirectory;
  const struct {
    const char* text;
    const char* expected;
    int calls;
  } cases[] = {
      {"plain <product>", "plain ", 0},
      {"<OS>\\x", "C:\\WIN\\x", 1},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    g_windows_calls = 0;
    String text(c.text);
    ExpandTextPlaceholders(&text, values);
    EXPECT_EQ(std::string(c.expected), Bytes(text)) << c.text;
    EXPECT_EQ(c.calls, g_windows_calls) << c.text;
  }
  g_windows_calls = 0;
  String wide = Wide("<os>");
  ExpandTextPlaceholders(&wide, values);
  EXPECT_EQ(Bytes(Wide("C:\\WIN")), Bytes(wide));
  EXPECT_EQ(1, g_windows_calls);
}

TEST_F(LanguageTest, LineBreaksOfBothForms) {
  struct Case {
    std::string in;
    std::string out;
    int changes;
  };
  const Case cases[] = {
      {"a\nb", "a\r\nb", 1},     {"a\rb", "a\r\nb", 1}, {"a\n\rb", "a\r\nb", 1},
      {"a\r\nb", "a\r\nb", 0},   {"\n\n", "\r\n\r\n", 2}, {"", "", 0},
  };
  for (const Case& c : cases) {
    String narrow(c.in.data(), static_cast<int>(c.in.size()));
    EXPECT_EQ(c.changes, NormalizeLanguageText(&narrow)) << c.in;
    EXPECT_EQ(c.out, Bytes(narrow));
    String wide = Wide(c.in);
    EXPECT_EQ(c.changes, NormalizeLanguageText(&wide)) << c.in;
    EXPECT_EQ(Bytes(Wide(c.out)), Bytes(wide)) << c.in;
  }
  // A UTF-16 character whose low byte is a line feed is not a line break.
  const String wide_char("\xFF\xFE\x0A\x01", 4);
  String copy = wide_char;
  EXPECT_EQ(0, NormalizeLanguageText(&copy));
  EXPECT_EQ(Bytes(wide_char), Bytes(copy));
}

}  // namespace
}  // namespace payload
