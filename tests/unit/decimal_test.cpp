// The engine's own fixed-point digits and decimal reading (core/decimal.h) against the C
// library's C99 printf and strtod: glibc natively, mingw-w64's under Wine (the test links it;
// the engine no longer does). Both are correctly rounded, so any difference is a fault here.
// The values are drawn from a fixed seed and aimed at what breaks such code: exact ties, the
// midpoints between neighbouring doubles, subnormals, the ends of the range, long digit runs.
#include "core/decimal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "core/c_format.h"
#include "core/string.h"

namespace core {
namespace {

double FromBits(uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// "%.*f" (or "%.*e") of x through the C library and through the engine's formatting.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string Library(const char* format, int places, double x) {
  char buffer[2048];
  std::snprintf(buffer, sizeof buffer, format, places, x);
  return buffer;
}

std::string Ours(const char* format, int places, double x) {
  char buffer[2048];
  FormatInto(buffer, sizeof buffer, format, places, x);
  return buffer;
}
#pragma GCC diagnostic pop

// Finite doubles of every exponent, and values near the ties of a few places.
std::vector<double> Samples() {
  std::mt19937_64 random(20261219);
  std::vector<double> values = {0.0,   -0.0,    0.5,     1.5,     2.5,     0.125,  1.125,
                                2.675, 1.005,   0.045,   1e23,    1e22,    123456.5, 9.995,
                                DBL_MAX, -DBL_MAX, DBL_MIN, FromBits(1), FromBits(0xFFFFFFFFFFFFFull)};
  for (int i = 0; i < 3000; ++i) {
    uint64_t bits = random();
    if ((bits >> 52 & 0x7FF) == 0x7FF) bits ^= uint64_t{1} << 62;
    values.push_back(FromBits(bits));
  }
  for (int i = 0; i < 3000; ++i) {
    // k / 2^n near the scale where %.2f and %.1f round: many exact ties.
    const int n = static_cast<int>(random() % 12);
    const double k = static_cast<double>(random() % 200000) - 100000;
    values.push_back(std::ldexp(k, -n));
  }
  for (int i = 0; i < 2000; ++i) {
    // Everyday sizes: a byte count divided as FormatSize divides it.
    const int64_t bytes = static_cast<int64_t>(random() % (int64_t{1} << 42));
    values.push_back(static_cast<double>(bytes) / 1048576.0);
  }
  return values;
}

TEST(Decimal, FixedDigitsAreTheLibrarysForEveryPlaceCount) {
  const int kPlaces[] = {0, 1, 2, 3, 6, 17, 40};
  int differences = 0;
  for (double x : Samples()) {
    for (int places : kPlaces) {
      if (std::fabs(x) > 1e200 && places > 6) continue;  // the long texts are covered below
      const std::string expected = Library("%.*f", places, x);
      const std::string got = Ours("%.*f", places, x);
      if (got != expected && ++differences <= 10) {
        ADD_FAILURE() << "%." << places << "f of " << Library("%.*e", 17, x) << ": " << got
                      << " instead of " << expected;
      }
    }
  }
  EXPECT_EQ(differences, 0);
}

TEST(Decimal, FixedDigitsOfTheRangesEndsAreExact) {
  const double kValues[] = {DBL_MAX, FromBits(1), DBL_MIN, -FromBits(3), 1e-300, 0.1};
  for (double x : kValues) {
    for (int places : {0, 330, 1074, 1100}) {
      EXPECT_EQ(Ours("%.*f", places, x), Library("%.*f", places, x)) << places;
    }
  }
}

// The exact decimal text of the midpoint between x and the next double up, from the library's
// long double (64 bits of mantissa hold the midpoint exactly).
std::string Midpoint(double x) {
  const long double low = x;
  const long double high = std::nextafter(x, INFINITY);
  char buffer[1400];
  std::snprintf(buffer, sizeof buffer, "%.1100Lf", (low + high) / 2);
  std::string text = buffer;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

double LibraryParse(const std::string& text) { return std::strtod(text.c_str(), nullptr); }
double OurParse(const std::string& text) {
  return ParseDecimal(text.data(), static_cast<int>(text.size()));
}

TEST(Decimal, ParseDecimalRoundsLikeTheLibrary) {
  std::mt19937_64 random(1219);
  std::vector<std::string> texts = {
      "0", "0.0", "000.000", "1", "0.1", "1.", ".5", "0.3", "2.675", "9007199254740993",
      "9007199254740993.0000000000000000000001", "9007199254740995", "123456789012345678901234567890",
      "179769313486231570814527423731704356798070567525844996598917476803157260780028538760"
      "589558632766878171540458953514382464234321326889464182768467546703537516986049910576"
      "551282076245490090389328944075868508455133942304583236903222948165808559332123348274"
      "797826204144723168738177180919299881250404026184124858368",
      std::string(400, '9'), "0." + std::string(330, '0') + "1", "0." + std::string(322, '0') + "247",
      "0." + std::string(323, '0') + "24703282292062327208828439643411068618252990130716238221279"};
  for (int i = 0; i < 4000; ++i) {
    // Digit runs of every length with the point anywhere.
    const int length = 1 + static_cast<int>(random() % 40);
    std::string digits;
    for (int d = 0; d < length; ++d) digits += static_cast<char>('0' + random() % 10);
    const size_t point = random() % (digits.size() + 1);
    digits.insert(point, ".");
    texts.push_back(digits);
  }
  for (int i = 0; i < 600; ++i) {
    // Midpoints of positive doubles of every size (not the largest), and just beside them.
    uint64_t bits = random() & 0x7FEFFFFFFFFFFFFFull;
    if (i % 10 == 0) bits &= 0x000FFFFFFFFFFFFFull;  // subnormals
    const std::string mid = Midpoint(FromBits(bits));
    texts.push_back(mid);
    texts.push_back(mid + (mid.find('.') == std::string::npos ? ".000000000000000000001" : "1"));
    std::string below = mid;
    size_t last = below.find_last_not_of(".0");
    if (last != std::string::npos && below[last] != '0') {
      below[last] = static_cast<char>(below[last] - 1);
      texts.push_back(below + (below.find('.') == std::string::npos ? ".9" : "9"));
    }
  }
  int differences = 0;
  for (const std::string& text : texts) {
    const double expected = LibraryParse(text);
    const double got = OurParse(text);
    if (std::memcmp(&expected, &got, sizeof got) != 0 && ++differences <= 10) {
      ADD_FAILURE() << text.substr(0, 80) << (text.size() > 80 ? "..." : "") << ": "
                    << Library("%.*e", 17, got) << " instead of " << Library("%.*e", 17, expected);
    }
  }
  EXPECT_EQ(differences, 0);
}

TEST(Decimal, ParseDecimalBeyondTheKeptDigits) {
  // 2^53 + 1 is the tie between 2^53 and 2^53 + 2: it goes to the even one, and a nonzero digit
  // far beyond the 800 kept ones still tips it up; a string of zeros there does not.
  const std::string tie = "9007199254740993";
  EXPECT_EQ(OurParse(tie), 9007199254740992.0);
  EXPECT_EQ(OurParse(tie + "." + std::string(900, '0') + "1"), 9007199254740994.0);
  EXPECT_EQ(OurParse(tie + "." + std::string(900, '0')), 9007199254740992.0);
  EXPECT_EQ(OurParse("1" + std::string(400, '0')), INFINITY);
  EXPECT_EQ(OurParse("0." + std::string(400, '0') + "1"), 0.0);
  const std::string long_one = "1." + std::string(2000, '0') + "1";
  EXPECT_EQ(OurParse(long_one), 1.0);
  EXPECT_EQ(OurParse(long_one), LibraryParse(long_one));
}

TEST(Decimal, FormatsMixingFixedAndOtherConversions) {
  // Flags, widths and the conversions around a fixed-point one, cut buffers included.
  struct Case {
    const char* format;
    double x;
  } cases[] = {
      {"[%8.2f|%s|%d]", -3.14159}, {"[%-8.1f|%s|%d]", 2.25}, {"[%08.3f|%s|%d]", -1.0625},
      {"[%+.0f|%s|%d]", 0.5},      {"[% .2f|%s|%d]", 1.125}, {"[%#.0f|%s|%d]", 3.0},
      {"[%5f|%s|%d]", 1e-7},       {"[%F|%s|%d]", 12.5},     {"%.1f%%: %s %d", 99.95},
  };
  for (const Case& c : cases) {
    char expected[128];
    char got[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int expected_n = std::snprintf(expected, sizeof expected, c.format, c.x, "ab", -42);
    const int got_n = FormatInto(got, sizeof got, c.format, c.x, "ab", -42);
    EXPECT_EQ(got_n, expected_n) << c.format;
    EXPECT_STREQ(got, expected) << c.format;
    for (size_t size : {size_t{0}, size_t{1}, size_t{5}}) {
      char cut[8] = "xxxxxxx";
      std::snprintf(expected, size, c.format, c.x, "ab", -42);
      EXPECT_EQ(FormatInto(cut, size, c.format, c.x, "ab", -42), expected_n) << c.format;
      if (size > 0) {
        EXPECT_STREQ(cut, expected) << c.format << " in " << size;
      } else {
        EXPECT_EQ(cut[0], 'x') << c.format;
      }
    }
#pragma GCC diagnostic pop
  }
  // Arguments of every size before a fixed-point one keep their places.
#if defined(_WIN32)
#define WIDE "I64"
#else
#define WIDE "ll"
#endif
  EXPECT_STREQ(String::Formatted("%" WIDE "d|%" WIDE "x|%c|%5s|%.2f|%u|%*.*f", 1LL << 40,
                                 0x123456789ABCull, 'q', "ab", 2.675, 7u, 6, 1, 0.25)
                   .Text(),
               "1099511627776|123456789abc|q|   ab|2.67|7|   0.2");
#undef WIDE
}

TEST(Decimal, InfinitiesAndNaNsAsTheEnginesPrintfGaveThem) {
  const double nan = std::nan("");
  struct Case {
    String got;
    const char* expected;
  } cases[] = {
      {String::Formatted("%f|%f|%.2f", INFINITY, -INFINITY, nan), "inf|-inf|nan"},
      {String::Formatted("%f|%+f|% .1f", -nan, nan, -nan), "nan|+nan| nan"},
      {String::Formatted("[%6.1f][%-6.1f][%06.1f][%+.1f][%#.0f][%+06.1f]", INFINITY, -INFINITY,
                         -INFINITY, INFINITY, INFINITY, -2.5),
       "[   inf][-inf  ][  -inf][+inf][inf][-002.5]"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.got.Text(), c.expected);
}

TEST(Decimal, ExponentFormsAreNotFormatted) {
  char buffer[16];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const char* formats[] = {"%e", "%g", "%a", "%Lf"};
  EXPECT_EQ(FormatInto(buffer, sizeof buffer, formats[0], 1.0), -1);
  EXPECT_EQ(FormatInto(buffer, sizeof buffer, formats[1], 1.0), -1);
  EXPECT_EQ(FormatInto(buffer, sizeof buffer, formats[2], 1.0), -1);
  EXPECT_EQ(FormatInto(buffer, sizeof buffer, formats[3], 1.0L), -1);
#pragma GCC diagnostic pop
}

}  // namespace
}  // namespace core
