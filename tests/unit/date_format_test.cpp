/*
 * Checks how numbers, ordinals and years are spelled in words, and how Date and DateTime turn
 * format codes into text. The word tests call free functions directly, while the format tests fill
 * a value with Set, or leave it as constructed, and compare what Format returns. Several tests
 * share one sample moment, so changing it changes their expected strings. The UTC offset is
 * compared with the running zone and, outside Windows, with fixed zones set through TZ, which is
 * process-wide and so is put back after each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/date.h"
#include "core/number_words.h"

namespace core {

// Readable failure messages for String values.
static void PrintTo(const String& s, std::ostream* os) { *os << '"' << s.Text() << '"'; }

namespace {

// Words are joined by single blanks, without "and" or hyphens. Millions are the largest group used
// here: 2147483647 starts with "Two Thousand One Hundred Forty Seven Million", not with billions.
TEST(DateWords, Numbers) {
  struct Case {
    int64_t n;
    const char* words;
  } cases[] = {
      {0, "Zero"},
      {7, "Seven"},
      {12, "Twelve"},
      {19, "Nineteen"},
      {20, "Twenty"},
      {40, "Forty"},
      {99, "Ninety Nine"},
      {100, "One Hundred"},
      {105, "One Hundred Five"},
      {999, "Nine Hundred Ninety Nine"},
      {1000, "One Thousand"},
      {2005, "Two Thousand Five"},
      {12345, "Twelve Thousand Three Hundred Forty Five"},
      {1000000, "One Million"},
      {1000020, "One Million Twenty"},
      {2147483647,
       "Two Thousand One Hundred Forty Seven Million Four Hundred Eighty Three Thousand Six "
       "Hundred Forty Seven"},
      {-7, "Negative Seven"},
      {-1000, "Negative One Thousand"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberInWords(c.n), c.words) << c.n;
  }
  // The smallest 64-bit value has no positive counterpart; it must still read as a negative.
  EXPECT_TRUE(NumberInWords(INT64_MIN).StartsWith("Negative Nine Million"));
}

// Only the last word takes the ordinal form: 101 gives "One Hundred First" and 1012 gives "One
// Thousand Twelfth".
TEST(DateWords, Ordinals) {
  const char* const first_31[] = {
      "First",        "Second",         "Third",         "Fourth",        "Fifth",
      "Sixth",        "Seventh",        "Eighth",        "Ninth",         "Tenth",
      "Eleventh",     "Twelfth",        "Thirteenth",    "Fourteenth",    "Fifteenth",
      "Sixteenth",    "Seventeenth",    "Eighteenth",    "Nineteenth",    "Twentieth",
      "Twenty First", "Twenty Second",  "Twenty Third",  "Twenty Fourth", "Twenty Fifth",
      "Twenty Sixth", "Twenty Seventh", "Twenty Eighth", "Twenty Ninth",  "Thirtieth",
      "Thirty First"};
  // The table starts at "First", so n is looked up at n - 1; zero is covered by the cases below.
  for (int n = 1; n <= 31; ++n) {
    EXPECT_EQ(OrdinalInWords(n), first_31[n - 1]) << n;
  }
  struct Case {
    int64_t n;
    const char* words;
  } cases[] = {
      {0, "Zeroth"},          {40, "Fortieth"},           {99, "Ninety Ninth"},
      {100, "One Hundredth"}, {101, "One Hundred First"}, {1012, "One Thousand Twelfth"},
      {-3, "Negative Third"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OrdinalInWords(c.n), c.words) << c.n;
  }
}

// Years are mostly read as two halves, with "Oh" before a second half below ten: 1905 splits into
// 19 and 5, and 1900 gives "Nineteen Oh Zero". 100 is read as a plain number although 101 is
// split.
TEST(DateWords, Years) {
  struct Case {
    int year;
    const char* words;
  } cases[] = {
      {1999, "Nineteen Ninety Nine"},
      {1905, "Nineteen Oh Five"},
      {2013, "Twenty Thirteen"},
      {1010, "Ten Ten"},
      {1900, "Nineteen Oh Zero"},
      {2005, "Two Thousand Five"},  // year mod 1000 below 10: a plain number
      {2000, "Two Thousand"},
      {101, "One Oh One"},
      {100, "One Hundred"},
      {10000, "Ten Thousand"},
      {-44, "Negative Forty Four"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(YearInWords(c.year), c.words) << c.year;
  }
}

// The one-digit day, minute and second show whether a code pads with a zero, and hour 15 tells the
// 12-hour codes from the 24-hour ones.
DateTime Sample() {
  DateTime t;
  t.Set(12, 7, 2013, 15, 4, 5);  // Saturday 7 December 2013, 15:04:05
  return t;
}

TEST(DateFormat, DocumentedExamples) {
  const DateTime t = Sample();
  EXPECT_EQ(t.Format("d-M-yy h:ii:ssap"), "7-Dec-2013 3:04:05p");
  EXPECT_EQ(t.Format("m/d/y h:ii:ssap"), "12/7/13 3:04:05p");
  EXPECT_EQ(t.Format("MM D, yy"), "December 7th, 2013");
  EXPECT_EQ(t.Format("m/d/yy HH:ii:ss"), "12/7/2013 15:04:05");
  // The defaults.
  EXPECT_EQ(t.Format(), "12/7/13 3:04:05p");
  // An empty format selects the default instead of giving empty text.
  EXPECT_EQ(t.Format(""), "12/7/13 3:04:05p");
  // The default of a Date alone has no time part.
  EXPECT_EQ(t.date.Format(), "12/7/13");
  EXPECT_EQ(t.date.Format(""), "12/7/13");
}

// Doubling a numeric code pads it (d gives 7, dd gives 07), while doubling D, M, W or Y gives the
// long wording. Lower-case h counts twelve hours and upper-case H twenty-four.
TEST(DateFormat, EveryCodeOfDateTime) {
  const DateTime t = Sample();
  struct Case {
    const char* format;
    const char* text;
  } cases[] = {
      {"d|dd|D|DD", "7|07|7th|Seventh"},
      {"m|mm|M|MM", "12|12|Dec|December"},
      {"w|ww|W|WW", "7|07|Sat|Saturday"},
      {"y|yy|Y|YY", "13|2013|Thirteen|Twenty Thirteen"},
      {"h|hh|H|HH", "3|03|15|15"},
      {"i|ii|s|ss", "4|04|5|05"},
      {"ap|AP", "p|p.m."},
      {"yyyy", "20132013"},  // a doubled code, then the doubled code again
      {"yyy", "201313"},     // a doubled code, then the single one
      {"dddd-", "0707-"},
      {"Q", "Q"},                  // a Date code only
      {"a|A|P|p", "a|A|P|p"},      // a and A not followed by their partner are copied
      {"x!%n\\ {}", "x!%n\\ {}"},  // no codes: copied as they stand
      {"", "12/7/13 3:04:05p"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.Format(c.format), c.text) << c.format;
  }
}

// Hours 0 and 12 both print as 12, so only the marker tells them apart; it changes to p at 12, and
// 13 prints as 1.
TEST(DateFormat, TwelveHourClockAndMarkers) {
  struct Case {
    int hour;
    const char* text;  // "h hh ap AP"
  } cases[] = {
      {0, "12 12 a a.m."},  {1, "1 01 a a.m."},  {11, "11 11 a a.m."},
      {12, "12 12 p p.m."}, {13, "1 01 p p.m."}, {23, "11 11 p p.m."},
  };
  for (const Case& c : cases) {
    DateTime t;
    t.Set(12, 7, 2013, c.hour, 0, 0);
    EXPECT_EQ(t.Format("h hh ap AP"), c.text) << c.hour;
  }
}

// 11, 12 and 13 take "th" despite their last digit, whereas 21, 22 and 23 follow it.
TEST(DateFormat, OrdinalSuffixes) {
  struct Case {
    int day;
    const char* text;
  } cases[] = {
      {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {11, "11th"},
      {12, "12th"}, {13, "13th"}, {20, "20th"}, {21, "21st"}, {22, "22nd"},
      {23, "23rd"}, {24, "24th"}, {30, "30th"}, {31, "31st"},
  };
  for (const Case& c : cases) {
    Date d;
    // January has 31 days, so every day in the table is a real date.
    d.Set(1, c.day, 2013);
    EXPECT_EQ(d.Format("D"), c.text) << c.day;
  }
}

// "y" keeps the last two digits with a leading zero, "yy" pads to four (987 gives 0987), and "Y"
// spells the last two, with "Oh" below ten.
TEST(DateFormat, YearsInShortWordsAndDigits) {
  struct Case {
    int year;
    const char* text;  // "y|yy|Y"
  } cases[] = {
      {2005, "05|2005|Oh Five"},
      {2000, "00|2000|Oh Zero"},
      {1999, "99|1999|Ninety Nine"},
      {987, "87|0987|Eighty Seven"},
  };
  for (const Case& c : cases) {
    Date d;
    d.Set(1, 1, c.year);
    EXPECT_EQ(d.Format("y|yy|Y"), c.text) << c.year;
  }
}

// A Date has no time to print, so the codes for hours, minutes, seconds, markers and offset come
// through as ordinary text.
TEST(DateFormat, DateKnowsQuarterAndCopiesTimeCodes) {
  const Date d = Sample().date;
  EXPECT_EQ(d.Format("Q"), "Q4");
  EXPECT_EQ(d.Format("QQ"), "Q4Q4");  // Q has no doubled form
  EXPECT_EQ(d.Format("WW, MM DD, YY"), "Saturday, December Seventh, Twenty Thirteen");
  EXPECT_EQ(d.Format("h:ii:ss ap AP b HH"), "h:ii:ss ap AP b HH");
  Date march;
  march.Set(3, 31, 2013);
  EXPECT_EQ(march.Format("Q"), "Q1");
  // The empty date has month 0, which gives quarter 0 and not an error.
  EXPECT_EQ(Date().Format("Q"), "Q0");
}

// Format does not validate: it prints whatever the fields hold, including the -1 of a time never
// set. Set likewise stores 30 February and 25:61:99 unchanged, so neither call tells a caller that
// the value is impossible.
TEST(DateFormat, InvalidValuesPrintTheirFields) {
  EXPECT_EQ(Date().Format("m/d/y"), "0/0/00");
  EXPECT_EQ(Date().Format("M|MM|W|WW"), "|||");  // names out of range are empty
  DateTime no_time;
  EXPECT_EQ(no_time.Format("H:i:s"), "-1:-1:-1");
  DateTime impossible;
  impossible.Set(2, 30, 2013, 25, 61, 99);
  EXPECT_EQ(impossible.Format("m/d/yy HH:ii:ss"), "2/30/2013 25:61:99");
}

// The sign and digits that "b" must show for an offset in minutes.
std::string OffsetText(int minutes) {
  // The sign is removed before dividing, because / and % would both give negative parts: -210
  // becomes 210, then 3 and 30, for "-0330".
  int magnitude = minutes < 0 ? -minutes : minutes;
  char buffer[16];
  // The sign comes from the original value, so a zero offset prints as "+0000".
  std::snprintf(buffer, sizeof(buffer), "%c%02d%02d", minutes < 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return buffer;
}

// The expected text is computed from the current offset, so the test holds in whatever zone it
// runs. "bb" is not a code of its own and prints the offset twice.
TEST(DateFormat, UtcOffsetOfTheRunningZone) {
  const DateTime t = Sample();
  EXPECT_EQ(std::string(t.Format("b").Text()), OffsetText(LocalUtcOffsetMinutes()));
  EXPECT_EQ(std::string(t.Format("[bb]").Text()),
            "[" + OffsetText(LocalUtcOffsetMinutes()) + OffsetText(LocalUtcOffsetMinutes()) + "]");
}

#ifndef _WIN32
// The host build reads the zone from TZ, so fixed zones can be tried there.
class DateFormatZone : public ::testing::Test {
 protected:
  // tzset makes the C library read TZ again; without it the earlier zone could stay in effect.
  void SetZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  // Runs even when an expectation failed, so later tests see the original zone. A variable that
  // was not set is removed, not left empty.
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_value_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    saved_ = tz != nullptr;
    // Copied into a string because the pointer from getenv may not survive the later setenv.
    if (saved_) saved_value_ = tz;
  }

 private:
  // Tells an unset TZ from an empty one; saved_value_ has meaning only when this is true.
  bool saved_ = false;
  std::string saved_value_;
};

// "XST3:30" lies 3 hours 30 minutes west, so its offset is -210. No zone here names a summer time,
// so the results do not depend on the season.
TEST_F(DateFormatZone, OffsetSignAndMinutes) {
  struct Case {
    const char* zone;  // POSIX zones count west of UTC as positive
    int minutes;
    const char* text;
  } cases[] = {
      {"UTC0", 0, "+0000"},       {"XST-1", 60, "+0100"},     {"XST5", -300, "-0500"},
      {"XST3:30", -210, "-0330"}, {"XST-5:45", 345, "+0545"},
  };
  for (const Case& c : cases) {
    SetZone(c.zone);
    EXPECT_EQ(LocalUtcOffsetMinutes(), c.minutes) << c.zone;
    EXPECT_EQ(Sample().Format("b"), c.text) << c.zone;
  }
}
#endif

}  // namespace
}  // namespace core
