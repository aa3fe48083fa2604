// The "[AutoClose]" CSV rules: when a field is quoted, how quotes are doubled, and how a line is
// split back with quote protection, trimming and empty fields.
#include "engine/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

using core::String;

// Copies by the stored length instead of stopping at a terminator, so an embedded or miscounted
// byte would show up in the comparison.
std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

// A comma, quote, tab, CR, LF, semicolon or pipe forces quoting, as does a blank at either end,
// but an inner blank does not. Quotes inside are doubled, so say "hi" is written as "say ""hi""".
TEST(CsvTest, FieldsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    const char* field;
    const char* written;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"tab\there", "\"tab\there\""},
      {"cr\rlf\n", "\"cr\rlf\n\""},
      {"semi;colon", "\"semi;colon\""},
      {"pi|pe", "\"pi|pe\""},
      {" lead", "\" lead\""},
      {"trail ", "\"trail \""},
      {"in side", "in side"},
  };
  for (const Case& c : cases) {
    String line;
    AppendCsvField(&line, c.field);
    EXPECT_EQ(Bytes(line), c.written) << c.field;
  }
}

// The empty third field is written as nothing between two commas, without quotes.
TEST(CsvTest, LineJoinsFieldsWithCommasAndEndsWithCrLf) {
  core::Array<String> fields;
  fields.Append("Notepad");
  fields.Append("Untitled, Notepad");
  fields.Append("");
  fields.Append("2");
  EXPECT_EQ(Bytes(FormatCsvLine(fields)), "Notepad,\"Untitled, Notepad\",,2\r\n");
}

// Trimming stops at the quotes: a bare a loses its blanks while " b " keeps them. An empty line
// still gives one empty field, and an unclosed quote stays in the text and keeps protecting the
// comma after it.
TEST(CsvTest, SplitProtectsQuotedSeparatorsTrimsAndKeepsEmptyFields) {
  struct Case {
    const char* line;
    std::vector<std::string> fields;
  } cases[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"a,,c", {"a", "", "c"}},
      {"\"a,b\",c", {"a,b", "c"}},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
      {"  a  , \" b \" ", {"a", " b "}},
      {"", {""}},
      {",", {"", ""}},
      {"\"unclosed,quote", {"\"unclosed,quote"}},
      {"a\"\"b,\"\"", {"a\"b", ""}},  // doubled quotes are made single outside quotes too
  };
  for (const Case& c : cases) {
    core::Array<String> fields;
    // Must be fatal, since the loop below uses the split count to index the expected vector.
    ASSERT_EQ(SplitCsvLine(c.line, &fields), static_cast<int>(c.fields.size())) << c.line;
    for (int i = 0; i < fields.Count(); ++i) {
      EXPECT_EQ(Bytes(fields[i]), c.fields[static_cast<size_t>(i)]) << c.line << " #" << i;
    }
  }
}

TEST(CsvTest, WrittenFieldsSplitBackToThemselves) {
  const char* values[] = {"x", "a,b", "q\"q", "semi;", "|", "in side", "\"quoted\""};
  core::Array<String> fields;
  for (const char* v : values) fields.Append(v);
  String line = FormatCsvLine(fields);
  // Drops the CR LF that FormatCsvLine adds, so that only the fields are split.
  line.DeleteLast(2);
  core::Array<String> back;
  ASSERT_EQ(SplitCsvLine(line, &back), fields.Count());
  for (int i = 0; i < fields.Count(); ++i) EXPECT_EQ(Bytes(back[i]), Bytes(fields[i]));
}

}  // namespace
}  // namespace engine
