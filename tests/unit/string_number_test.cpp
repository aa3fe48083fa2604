// Numbers in Strings: the parsers with their NUM_ flags and the number texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/string.h"

namespace core {
namespace {

// Built from pointer and length, so that a zero byte in the result would show up as a difference.
std::string Bytes(const String& s) { return std::string(s.Text(), s.Length()); }

TEST(StringNumber, ParseInt) {
  // The end is the index at which parsing stopped. For "  1,234" with both flags the blanks and
  // the comma are passed and it is 7; without the comma flag the number stops at the comma, value
  // 1 and end 3. When there are no digits, the end falls back to the start, even behind a sign.
  struct Case {
    const char* text;
    unsigned flags;
    int start;
    int value;
    int end;
  } cases[] = {
      {"  1,234", NUM_SKIP_LEADING_SPACE | NUM_THOUSANDS_COMMAS, 0, 1234, 7},
      {"  1,234", NUM_SKIP_LEADING_SPACE, 0, 1, 3},
      {"  1,234", 0, 0, 0, 0},
      {"abc", NUM_FAIL_IS_MIN, 0, INT_MIN, 0},
      {"abc", 0, 0, 0, 0},
      {"", NUM_FAIL_IS_MIN, 0, INT_MIN, 0},
      {"-", NUM_FAIL_IS_MIN, 0, INT_MIN, 0},
      {"-42x", 0, 0, -42, 3},
      {"+42", 0, 0, 42, 3},
      {"-42", NUM_NO_SIGN, 0, 0, 0},
      {"- 42", 0, 0, 0, 0},
      {"007", 0, 0, 7, 3},
      {"x=15;", 0, 2, 15, 4},
      {"2147483647", 0, 0, INT_MAX, 10},
      {"2147483648", 0, 0, INT_MIN, 10},  // no overflow check: the value wraps
      {"-2147483648", 0, 0, INT_MIN, 11},
      {"4294967297", 0, 0, 1, 10},
      {"1,,2", NUM_THOUSANDS_COMMAS, 0, 1, 1},
      {",12", NUM_THOUSANDS_COMMAS, 0, 0, 0},
      {"12 , 34", NUM_SKIP_COMMA_AFTER, 0, 12, 2},
      {"12, 34", NUM_SKIP_COMMA_AFTER, 0, 12, 3},
      {"12 , 34", NUM_SKIP_COMMA_AFTER | NUM_SKIP_TRAILING_SPACE, 0, 12, 5},
      {"12\t\r\n", NUM_SKIP_TRAILING_SPACE, 0, 12, 5},
      {"\t\n\r 5", NUM_SKIP_LEADING_SPACE, 0, 5, 5},
      {"12,,", NUM_SKIP_COMMA_AFTER, 0, 12, 3},  // one comma only
  };
  for (const Case& c : cases) {
    // A value that no row expects, so a parser that left the end unwritten on failure would be
    // noticed.
    int end = -99;
    // Large values keep their low 32 bits: 4294967297 is 2^32 + 1 and gives 1, with all 10 digits
    // still consumed. A caller who needs a range check has to make it separately.
    EXPECT_EQ(String(c.text).ParseInt(c.flags, c.start, &end), c.value)
        << "'" << c.text << "' flags 0x" << std::hex << c.flags;
    EXPECT_EQ(end, c.end) << "'" << c.text << "' flags 0x" << std::hex << c.flags;
  }
  EXPECT_EQ(String(" 5").ParseInt(), 0);
  // A start behind the end of the text gives 0 like any other failure.
  EXPECT_EQ(String("5").ParseInt(0, 9), 0);
}

TEST(StringNumber, ParseInt64) {
  // The failure value stays the 32-bit minimum even in the 64-bit parser, so a caller must not
  // compare with INT64_MIN.
  struct Case {
    const char* text;
    unsigned flags;
    int64_t value;
  } cases[] = {
      {"9223372036854775807", 0, INT64_MAX},
      {"9223372036854775808", 0, INT64_MIN},  // wraps
      {"-9223372036854775808", 0, INT64_MIN},
      {"4294967296", 0, INT64_C(4294967296)},
      {"-1,000,000,000,000", NUM_THOUSANDS_COMMAS, INT64_C(-1000000000000)},
      {"none", NUM_FAIL_IS_MIN, INT64_C(-2147483648)},
      {"none", 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(String(c.text).ParseInt64(c.flags), c.value) << c.text;
}

TEST(StringNumber, ParseFloat) {
  // In "  - 3.25  x" the sign is at 2, the digits fill 4 to 7 and the blanks behind them are
  // skipped, so the end is 10. Without NUM_SPACE_AFTER_SIGN a blank behind the sign makes the
  // parse fail at the start.
  struct Case {
    const char* text;
    unsigned flags;
    double value;
    int end;
  } cases[] = {
      {"2.5", 0, 2.5, 3},
      {"-.5", 0, -0.5, 3},
      {"5.", 0, 5.0, 2},
      {"0.1", 0, 0.1, 3},
      {"1e5", 0, 1.0, 1},  // no exponent
      {"1,234.5", NUM_THOUSANDS_COMMAS, 1234.5, 7},
      {"1,234.5", 0, 1.0, 1},
      {"  - 3.25  x", NUM_SKIP_LEADING_SPACE | NUM_SPACE_AFTER_SIGN | NUM_SKIP_TRAILING_SPACE,
       -3.25, 10},
      {"- 3.25", 0, 0.0, 0},
      {"-3", NUM_NO_SIGN, 0.0, 0},
      {".", 0, 0.0, 0},
      {"abc", NUM_FAIL_IS_MIN, -1.7e308, 0},
      {"12345678901234567890.5", 0, 12345678901234567890.5, 22},
  };
  for (const Case& c : cases) {
    int end = -99;
    // The comparison allows 4 units in the last place, since a fraction such as 0.1 has no exact
    // binary form.
    EXPECT_DOUBLE_EQ(String(c.text).ParseFloat(c.flags, 0, &end), c.value) << c.text;
    EXPECT_EQ(end, c.end) << c.text;
  }
}

TEST(StringNumber, FirstNumber) {
  // Both calls take commas as thousands separators. The search settles on the first place that
  // looks like a number: in "v - 2.5" the int parser fails at the sign and gives 0 instead of
  // moving on to the 2. A result of 0 therefore does not tell a missing number from a real zero.
  struct Case {
    const char* text;
    int first_int;
    double first_float;
  } cases[] = {
      {"Version 1,234 build", 1234, 1234.0},
      {"x-5y", -5, -5.0},
      {"v - 2.5", 0, -2.5},  // the float skips blanks after the sign
      {"none", 0, 0.0},
      {"", 0, 0.0},
      {"ab.75", 0, 0.75},  // the int parser reads no digit at '.'
      {"size: +12.5MB", 12, 12.5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(String(c.text).FirstInt(), c.first_int) << c.text;
    EXPECT_DOUBLE_EQ(String(c.text).FirstFloat(), c.first_float) << c.text;
  }
}

TEST(StringNumber, ParseHex) {
  int end = -1;
  // Digits of either case are taken, and the ';' at index 3 ends them.
  EXPECT_EQ(String("1aF;").ParseHex(0, &end), 0x1AFu);
  EXPECT_EQ(end, 3);
  EXPECT_EQ(String("zz").ParseHex(0, &end), 0u);
  EXPECT_EQ(end, 0);
  // The start of 2 steps over the "0x".
  EXPECT_EQ(String("0x7f").ParseHex(2), 0x7Fu);
  // Nine digits need 36 bits, so the leading 1 is shifted out.
  EXPECT_EQ(String("123456789").ParseHex(), 0x23456789u);  // wraps at 32 bits
  EXPECT_EQ(String("FFFFFFFFFFFFFFFF").ParseHex64(), UINT64_MAX);
  // A negative start is treated as 0.
  EXPECT_EQ(String("abc").ParseHex(-4), 0xABCu);
}

TEST(StringNumber, IntegerTexts) {
  EXPECT_EQ(Bytes(String::FromInt(0)), "0");
  EXPECT_EQ(Bytes(String::FromInt(-5)), "-5");
  // The lowest value has no positive counterpart in 64 bits, so simply negating it before printing
  // would overflow.
  EXPECT_EQ(Bytes(String::FromInt(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(Bytes(String::FromInt(INT64_MAX)), "9223372036854775807");
  String s("n=");
  s.AppendInt(-2147483648LL);
  EXPECT_EQ(Bytes(s), "n=-2147483648");

  // The minimum pads with zeros but cuts nothing: 0xABC stays "ABC" with 2 and gets five zeros
  // with 8. Zero keeps one digit even when the minimum is 0 or negative.
  struct HexCase {
    uint64_t value;
    int min_digits;
    const char* text;
  } hex_cases[] = {
      {0, 1, "0"},
      {0, 0, "0"},
      {0, -3, "0"},
      {0, 4, "0000"},
      {0xABC, 2, "ABC"},
      {0xABC, 8, "00000ABC"},
      {UINT64_MAX, 1, "FFFFFFFFFFFFFFFF"},
      {0x10, 1, "10"},
  };
  for (const HexCase& c : hex_cases) {
    EXPECT_EQ(Bytes(String::FromHex64(c.value, c.min_digits)), c.text) << c.value;
  }
}

TEST(StringNumber, FromFloat) {
  // A precision of -1 prints up to six decimals and drops the zeros at the end: 100.0 gives "100"
  // and 0.1234567 gives "0.123457". Other precisions here keep their zeros, as in "0.00".
  struct Case {
    double value;
    int precision;
    const char* text;
  } cases[] = {
      {3.0, -1, "3"},
      {2.5, -1, "2.5"},
      {-0.0, 2, "0.00"},
      {-0.0, -1, "0"},
      {-0.0000001, -1, "0"},  // prints as zero: no sign
      {-2.5, -1, "-2.5"},
      {100.0, -1, "100"},
      {0.1234567, -1, "0.123457"},
      {1.0 / 3.0, 3, "0.333"},
      {2.0, 0, "2"},
      {-1.26, 1, "-1.3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(String::FromFloat(c.value, c.precision)), c.text)
        << c.value << " / " << c.precision;
  }
}

TEST(StringNumber, FormatSize) {
  // The unit is chosen from the byte count before rounding. 1048575 is one byte short of a
  // megabyte, so it stays in KB, and 1023.999 then rounds to "1024.00 KB". Negative sizes are
  // printed in bytes whatever their magnitude.
  struct Case {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},
      {1023, "1023 bytes"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {-5, "-5 bytes"},
      {INT64_C(-5000000000), "-5000000000 bytes"},
      {1048575, "1024.00 KB"},
      {1048576, "1.00 MB"},
      {1073741823, "1024.00 MB"},
      {1073741824, "1.00 GB"},
      {INT64_C(5368709120), "5.00 GB"},
      {INT64_C(1) << 40, "1.00 TB"},
      {INT64_C(3) << 41, "6.00 TB"},
  };
  for (const Case& c : cases) EXPECT_EQ(Bytes(String::FormatSize(c.bytes)), c.text) << c.bytes;
}

}  // namespace
}  // namespace core
