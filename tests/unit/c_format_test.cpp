// The engine's printf-style formatting (core/c_format.h, behind String::Format, Fatal and the
// reports) gives the same text natively and under Wine, where the integer and text conversions
// go through msvcrt and the fixed-point ones through the engine's own digits. The table holds every
// kind of conversion the engine's formats use, with the values where the two runtimes could part:
// limits, padding, exact half-way values of the "%.Nf" conversions.
#include "core/c_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "core/string.h"

namespace core {
namespace {

std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

TEST(CFormat, IntegerTextAndCharacterConversions) {
  struct Case {
    String got;
    const char* expected;
  } cases[] = {
      {String::Formatted("%d|%d|%d|%d", 0, -1, INT_MIN, INT_MAX), "0|-1|-2147483648|2147483647"},
      {String::Formatted("%i|%u|%u", -42, 0u, 4294967295u), "-42|0|4294967295"},
      {String::Formatted("[%10d][%-2u][%02d][%04d]", 42, 5u, 7, 2026),
       "[        42][5 ][07][2026]"},
      {String::Formatted("%x|%X|%04x|%02X|%08X", 0xdeadbeefu, 255u, 0x1au, 10u, 0x1234u),
       "deadbeef|FF|001a|0A|00001234"},
      {String::Formatted("%08X %08X", 0u, 0xFFFFFFFFu), "00000000 FFFFFFFF"},
      {String::Formatted("%c%c%c", 'A', '\r', ' '), "A\r "},
      {String::Formatted("[%s][%-28s][%s]", "text", "abc", ""),
       "[text][abc                         ][]"},
      {String::Formatted("%S", L"wide"), "wide"},
      {String::Formatted("100%% of %d", 3), "100% of 3"},
      {String::Formatted("Internal Fatal Error\r\nModule: %s\r\nLine: %d", "src/core/x.cpp", 49),
       "Internal Fatal Error\r\nModule: src/core/x.cpp\r\nLine: 49"},
      {String::Formatted("Requested size = %u (0x%08X)", 734485531u, 734485531u),
       "Requested size = 734485531 (0x2BC75C1B)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Bytes(c.got), c.expected);
}

// Exact half-way values: msvcrt would round them away from zero, C99 to the even neighbour.
TEST(CFormat, FixedPointConversionsRoundLikeC99) {
  struct Case {
    String got;
    const char* expected;
  } cases[] = {
      {String::Formatted("%.2f|%.2f|%.2f|%.2f", 1.125, 0.125, 1.135, 2.675), "1.12|0.12|1.14|2.67"},
      {String::Formatted("%.1f|%.1f|%.1f|%.1f", 0.25, 0.35, 1.25, 25.0), "0.2|0.3|1.2|25.0"},
      {String::Formatted("%.2f|%.2f|%.6f", -0.0, -0.001, 1.0 / 3), "-0.00|-0.00|0.333333"},
      {String::Formatted("%.*f|%.*f", 3, 1234.5678, 0, 2.5), "1234.568|2"},
      {String::Formatted("%.6f", 1e23), "99999999999999991611392.000000"},
      {String::Formatted("The installer version (%.1f) does not match", 25.0),
       "The installer version (25.0) does not match"},
      {String::Formatted("%.1f seconds", 1250 * 0.001), "1.2 seconds"},
      {String::FormatSize(1152), "1.12 KB"},
      {String::FormatSize(1023), "1023 bytes"},
      {String::FormatSize(int64_t{5} << 29), "2.50 GB"},
      {String::FromFloat(2.5, 0), "2"},
      {String::FromFloat(0.1, -1), "0.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Bytes(c.got), c.expected);
}

TEST(CFormat, CutResultsAreTerminatedAndCountTheWhole) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(FormatInto(buffer, sizeof buffer, "%s-%d", "abcdef", 12345), 12);
  EXPECT_STREQ(buffer, "abcdef-");
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(FormatInto(buffer, sizeof buffer, "%.3f", 3.14159), 5);
  EXPECT_STREQ(buffer, "3.142");
  EXPECT_EQ(FormatInto(buffer, 1, "%u", 99u), 2);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(FormatInto(buffer, sizeof buffer, "%.2f%%", 1e10), 15);
  EXPECT_STREQ(buffer, "1000000");
}

}  // namespace
}  // namespace core
