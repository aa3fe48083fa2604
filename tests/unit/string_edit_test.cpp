// String editing: range replacement and its forms, case, trimming, quotes, prefixes and line
// breaks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/string.h"

namespace core {
namespace {

// Copies by length, so zero bytes inside the text take part in the comparison instead of ending
// it.
std::string Bytes(const String& s) { return std::string(s.Text(), s.Length()); }

TEST(StringEdit, ReplaceRange) {
  // The text and result are std::string because the last row holds zero bytes, which a plain
  // literal would lose. A length of kToZero has the source measured up to its zero byte. In the
  // row with "EL", "h" and "o" stay around the 3 replaced bytes, giving "hELo".
  struct Case {
    std::string text;
    int pos, count;
    const char* bytes;
    int length;
    bool ok;
    std::string result;
  } cases[] = {
      {"hello", 0, 0, ">", 1, true, ">hello"},
      {"hello", 5, 0, "!", 1, true, "hello!"},
      {"hello", 1, 3, "EL", 2, true, "hELo"},
      {"hello", 1, 3, "ELL", 3, true, "hELLo"},
      {"hello", 1, 3, "EaLLL", 5, true, "hEaLLLo"},
      {"hello", 2, 99, "p", 1, true, "hep"},  // count is cut to the end
      {"hello", 0, 5, nullptr, 0, true, ""},
      {"hello", 0, 5, "abc", kToZero, true, "abc"},
      {"hello", 6, 0, "x", 1, false, "hello"},  // beyond the end
      {"hello", -1, 0, "x", 1, false, "hello"},
      {"hello", 0, -1, "x", 1, false, "hello"},
      {"hello", 0, 0, "x", -1, false, "hello"},
      {"", 0, 0, "abc", 3, true, "abc"},
      {"", 0, 3, nullptr, 0, true, ""},
      {std::string("a\0c", 3), 1, 1, "\0\0", 2, true, std::string("a\0\0c", 4)},
  };
  for (const Case& c : cases) {
    String s(c.text.data(), static_cast<int>(c.text.size()));
    EXPECT_EQ(s.ReplaceRange(c.pos, c.count, c.bytes, c.length), c.ok)
        << c.text << " " << c.pos << "," << c.count;
    EXPECT_EQ(Bytes(s), c.result) << c.text << " " << c.pos << "," << c.count;
    // Checked for refused edits as well, since a failure must leave the String as sound as a
    // success does.
    EXPECT_EQ(s.Check(), 0);
    if (s.IsEmpty()) {
      // A text that becomes empty keeps no block, so its data pointer is null rather than pointing
      // at zero bytes.
      EXPECT_EQ(s.Data(), nullptr);
    }
  }
}

TEST(StringEdit, SourceInsideOwnBlock) {
  // The sanitizers see a read from a freed or overwritten block if the source is not copied.
  String s;
  // An exact size leaves little spare room, so appending six more bytes to these six cannot fit in
  // the block.
  s.SetLengthExact(6);
  memcpy(s.Data(), "abcdef", 6);
  s.Append(s.Data(), s.Length());  // grows: the block moves
  EXPECT_EQ(Bytes(s), "abcdefabcdef");
  // The source is "defa", at offsets 3 to 6. Making room at the front moves every byte up by 4, so
  // the source has to be saved first.
  s.Insert(0, s.Data() + 3, 4);  // the tail shift overwrites the source bytes
  EXPECT_EQ(Bytes(s), "defaabcdefabcdef");
  // Offset 12 holds "cdef". It replaces the first 10 bytes, and "abcdef" behind them moves down,
  // into the place the source is read from.
  s.ReplaceRange(0, 10, s.Data() + 12, 4);  // shrinking over the source
  EXPECT_EQ(Bytes(s), "cdefabcdef");
  // Source and target are the same String: its 10 old bytes go between "cd" and "efabcdef".
  s.Insert(2, s);
  EXPECT_EQ(Bytes(s), "cdcdefabcdefefabcdef");
}

TEST(StringEdit, ShrinkingReleasesIdleRoom) {
  String s;
  s.SetLengthExact(3000);
  memset(s.Data(), 'k', 3000);
  s.Delete(0, 2990);
  EXPECT_EQ(Bytes(s), "kkkkkkkkkk");
  // Ten bytes remain in a block made for 3000, so nearly 3000 would lie idle and the block is cut
  // down.
  EXPECT_EQ(s.Allocated(), 12);
  String t;
  t.SetLengthExact(1000);
  t.DeleteLast(10);
  EXPECT_EQ(t.Allocated(), 1002);  // less than 1,024 bytes idle: kept
}

TEST(StringEdit, Forms) {
  String s("middle");
  EXPECT_TRUE(s.Insert(0, "<"));
  EXPECT_TRUE(s.Insert(s.Length(), String(">")));
  EXPECT_FALSE(s.Insert(99, "x"));
  EXPECT_EQ(Bytes(s), "<middle>");
  s.AppendChar('\0');
  // The appended zero byte counts like any other: 8 + 1 = 9.
  EXPECT_EQ(s.Length(), 9);
  s.DeleteLast(1);
  s.AppendRepeated('=', 3);
  s.AppendRepeated('!', 0);
  EXPECT_EQ(Bytes(s), "<middle>===");
  EXPECT_TRUE(s.Delete(1, 3));
  EXPECT_EQ(Bytes(s), "<dle>===");
  EXPECT_TRUE(s.DeleteFrom(5));
  EXPECT_EQ(Bytes(s), "<dle>");
  // The text has 5 bytes, so 6 is out of range and nothing is deleted.
  EXPECT_FALSE(s.DeleteFrom(6));
  s.DeleteFirst(1);
  s.DeleteLast(1);
  EXPECT_EQ(Bytes(s), "dle");
  // Negative counts are ignored rather than taken as a distance from the other end.
  s.DeleteFirst(-2);
  s.DeleteLast(-2);
  EXPECT_EQ(Bytes(s), "dle");
  // A count above the length removes what there is, here 3 bytes.
  s.DeleteLast(10);
  EXPECT_EQ(s.Data(), nullptr);
  s.AppendLine("one");
  s.AppendLine();
  // The length limits the text to "two"; the line break is added after it.
  s.AppendLine("twofold", 3);
  EXPECT_EQ(Bytes(s), "one\r\n\r\ntwo\r\n");
}

TEST(StringEdit, Case) {
  // In Latin-1 the last two bytes are the upper and lower case of one letter, so a conversion that
  // followed that character set would change one of them.
  String s("MiXed 123 \xC0\xE0");
  // The result is the number of bytes changed, here 'M' and 'X'. The later 0 shows that a text
  // already in upper case counts nothing.
  EXPECT_EQ(s.ToLower(), 2);
  EXPECT_EQ(Bytes(s), "mixed 123 \xC0\xE0");  // bytes >= 128 stay
  EXPECT_EQ(s.ToUpper(), 5);
  EXPECT_EQ(Bytes(s), "MIXED 123 \xC0\xE0");
  EXPECT_EQ(s.ToUpper(), 0);
}

TEST(StringEdit, Trim) {
  // The count belongs to trimming both ends. In the first row 2 blanks go on the left and 3 bytes
  // on the right, which makes 5, and the blank between the letters stays.
  struct Case {
    const char* text;
    int trimmed;
    const char* both;
    const char* left;
    const char* right;
  } cases[] = {
      {"  a b \r\n", 5, "a b", "a b \r\n", "  a b"},
      {"\t\n\r ", 4, "", "", ""},
      {"x", 0, "x", "x", "x"},
      {"", 0, "", "", ""},
      {"\va\v", 0, "\va\v", "\va\v", "\va\v"},  // vertical tab is not in the trim set
  };
  for (const Case& c : cases) {
    // Trimming edits in place, so each form needs a copy of its own.
    String both(c.text), left(c.text), right(c.text);
    EXPECT_EQ(both.Trim(), c.trimmed) << c.text;
    EXPECT_EQ(Bytes(both), c.both);
    left.TrimLeft();
    EXPECT_EQ(Bytes(left), c.left);
    right.TrimRight();
    EXPECT_EQ(Bytes(right), c.right);
  }
  String s("--=x=--");
  // A set passed in replaces the default one: two dashes go at each end and '=' stops the trim.
  EXPECT_EQ(s.Trim("-"), 4);
  EXPECT_EQ(Bytes(s), "=x=");
  String zero("\0a\0", 3);
  EXPECT_EQ(zero.Trim(), 0);  // a zero byte is never part of a set
  EXPECT_EQ(zero.Length(), 3);
  String run("xxaxbxx");
  EXPECT_EQ(run.TrimChar('x'), 4);
  EXPECT_EQ(Bytes(run), "axb");
}

TEST(StringEdit, Quotes) {
  struct Case {
    const char* text;
    bool unquoted;
    const char* after;
  } cases[] = {
      {"\"a b\"", true, "a b"}, {"\"\"", true, ""},     {"\"", false, "\""},
      {"\"abc", false, "\"abc"}, {"abc\"", false, "abc\""}, {"", false, ""},
  };
  for (const Case& c : cases) {
    String s(c.text);
    // Both ends must be quotes, and two separate ones: a single quote byte is first and last at
    // once, yet it stays.
    EXPECT_EQ(s.Unquote(), c.unquoted) << c.text;
    EXPECT_EQ(Bytes(s), c.after);
  }
  String single("'x'");
  EXPECT_TRUE(single.Unquote('\''));
  EXPECT_EQ(Bytes(single), "x");
  String padded("  \" C:\\Program Files \"  ");
  // Blanks go outside the quotes first, then the quotes, then the blanks that were inside them.
  padded.TrimUnquote();
  EXPECT_EQ(Bytes(padded), "C:\\Program Files");
}

TEST(StringEdit, PrefixAndSuffix) {
  String s("Setup.EXE");
  // Case matters unless the second argument is true. The refusal leaves the text whole for the
  // next call.
  EXPECT_FALSE(s.RemoveSuffix(".exe"));
  EXPECT_TRUE(s.RemoveSuffix(".exe", true));
  EXPECT_EQ(Bytes(s), "Setup");
  EXPECT_FALSE(s.RemovePrefix("set"));
  EXPECT_TRUE(s.RemovePrefix("set", true));
  EXPECT_EQ(Bytes(s), "up");
  // An empty prefix counts as not found, and so does one longer than the text.
  EXPECT_FALSE(s.RemovePrefix(""));
  EXPECT_FALSE(s.RemovePrefix("upper"));
  EXPECT_TRUE(s.RemovePrefix("up"));
  EXPECT_EQ(s.Data(), nullptr);
}

TEST(StringEdit, LineBreaks) {
  // The first number counts the breaks that had to be rewritten, the second all breaks. The first
  // row has four, "\r", "\n", "\n\r" and "\r\n", and the last is already in normal form, so 3 and
  // 4. Two equal bytes such as "\r\r" are two breaks.
  struct Case {
    const char* text;
    int normalized_changes;
    const char* normalized;
    int replaced;
    const char* replaced_text;
    int trailing;
  } cases[] = {
      {"a\rb\nc\n\rd\r\ne", 3, "a\r\nb\r\nc\r\nd\r\ne", 4, "a|b|c|d|e", 0},
      {"a\r\n\r\n", 0, "a\r\n\r\n", 2, "a||", 2},
      {"a\n\r", 1, "a\r\n", 1, "a|", 1},
      {"a\r\r", 2, "a\r\n\r\n", 2, "a||", 2},
      {"\n\n", 2, "\r\n\r\n", 2, "||", 2},
      {"\r\n\n", 1, "\r\n\r\n", 2, "||", 2},
      {"plain", 0, "plain", 0, "plain", 0},
      {"", 0, "", 0, "", 0},
  };
  for (const Case& c : cases) {
    String normalized(c.text), replaced(c.text);
    EXPECT_EQ(normalized.NormalizeLineBreaks(), c.normalized_changes) << c.text;
    EXPECT_EQ(Bytes(normalized), c.normalized);
    EXPECT_EQ(replaced.ReplaceLineBreaks("|"), c.replaced) << c.text;
    EXPECT_EQ(Bytes(replaced), c.replaced_text);
    EXPECT_EQ(String(c.text).CountTrailingLineBreaks(), c.trailing) << c.text;
  }
  String s("x\r\ny");
  EXPECT_EQ(s.ReplaceLineBreaks(""), 1);
  EXPECT_EQ(Bytes(s), "xy");
  String only("\r\n");
  // A null replacement works like an empty one: the breaks are removed.
  EXPECT_EQ(only.ReplaceLineBreaks(nullptr), 1);
  EXPECT_EQ(only.Data(), nullptr);
}

}  // namespace
}  // namespace core
