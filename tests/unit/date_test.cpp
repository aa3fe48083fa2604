/*
 * Checks date, time, file timestamp and duration code with tables of inputs and expected results.
 * A date holds month, day and year beside a running day number and a weekday; Set goes from the
 * fields to the number and SetDayNumber goes back, and the tests run both ways so that an error in
 * one direction shows up against the other. Adding, comparing and counting seconds are then
 * checked on values built with Set. Fixed points such as 2456633 for 7 December 2013 recur, so a
 * change of numbering fails several tests at once. Tests that read the clock leave room for time
 * passing.
 */
#include "core/date.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

namespace core {

// Readable failure messages for String values.
static void PrintTo(const String& s, std::ostream* os) { *os << '"' << s.Text() << '"'; }

namespace {

// The members run month, day, year, and the tables fill them by position: {12, 7, 2013} is 7
// December 2013. Reordering them would silently change the meaning of the rows.
struct Ymd {
  int month;
  int day;
  int year;
};

// Shows the fields and the derived values together, so a failure tells which side of the
// conversion is off: 7 December 2013 prints as "12/7/2013 #2456633 w7".
std::string Describe(const Date& d) {
  return std::to_string(d.month) + "/" + std::to_string(d.day) + "/" + std::to_string(d.year) +
         " #" + std::to_string(d.day_number) + " w" + std::to_string(d.weekday);
}

TEST(DateCalendar, LeapYearsAndMonthLengths) {
  // Years before the 1582 reform follow the Julian rule, where every fourth year is leap, so 1500
  // and 1100 count. After it a century year must divide by 400: 1600 and 2000 are leap, while
  // 1700, 1900 and 2100 are not.
  struct Case {
    int year;
    bool leap;
  } cases[] = {
      {1500, true},  {1100, true},  {1581, false}, {1584, true},  {1600, true},  {1700, false},
      {1900, false}, {2000, true},  {2013, false}, {2016, true},  {2100, false}, {4, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
    EXPECT_EQ(DaysInMonth(2, c.year), c.leap ? 29 : 28) << c.year;
  }
  const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int month = 1; month <= 12; ++month) {
    EXPECT_EQ(DaysInMonth(month, 2013), lengths[month - 1]) << month;
  }
  // A month outside 1 to 12 has no days. The 0 makes every day of such a month too large, which is
  // how a caller can reject it without a separate month check.
  EXPECT_EQ(DaysInMonth(0, 2013), 0);
  EXPECT_EQ(DaysInMonth(13, 2013), 0);
  EXPECT_EQ(DaysInMonth(-1, 2013), 0);
}

TEST(DateCalendar, NamesAndTheirRanges) {
  EXPECT_STREQ(MonthName(1), "January");
  EXPECT_STREQ(MonthName(12), "December");
  // Numbers off either end give an empty string and not a null pointer; EXPECT_STREQ tells the two
  // apart.
  EXPECT_STREQ(MonthName(0), "");
  EXPECT_STREQ(MonthName(13), "");
  EXPECT_STREQ(WeekdayName(1), "Sunday");
  EXPECT_STREQ(WeekdayName(7), "Saturday");
  EXPECT_STREQ(WeekdayName(0), "");
  EXPECT_STREQ(WeekdayName(8), "");
}

// Day numbers checked against an independent calendar computation: proleptic Gregorian ordinals
// after the reform and the Julian calendar's own formula before it.
TEST(DateDayNumber, KnownDatesBothWays) {
  // Weekdays count from 1 for Sunday to 7 for Saturday and, in these rows, follow from the day
  // number as (n + 2) % 7 + 1: 2451544 leaves 4 when divided by 7, and 6 + 1 gives 7. The reform
  // dropped ten dates but no weekday, so 4 October 1582 is 5 and 15 October is 6. In the last row
  // 1757642 is 1 March 100, a year Set would read as two digits, so 365 days are added to reach
  // 101.
  struct Case {
    Ymd date;
    int day_number;
    int weekday;
  } cases[] = {
      {{1, 1, 2000}, 2451544, 7},    // Saturday
      {{1, 1, 1970}, 2440587, 5},    // Thursday
      {{12, 7, 2013}, 2456633, 7},
      {{2, 29, 2000}, 2451603, 3},
      {{2, 28, 1900}, 2415078, 4},
      {{3, 1, 1900}, 2415079, 5},
      {{3, 1, 1600}, 2305507, 4},
      {{10, 15, 1582}, 2299160, 6},  // first Gregorian day ...
      {{10, 4, 1582}, 2299159, 5},   // ... follows the last Julian day
      {{1, 19, 2038}, 2465442, 3},
      {{9, 14, 1752}, 2361221, 5},
      {{12, 31, 9999}, 5373483, 6},
      {{2, 28, 1500}, 2268990, 6},
      {{2, 29, 1500}, 2268991, 7},   // Julian leap day in a century year
      {{3, 1, 1500}, 2268992, 1},
      {{1, 1, 1000}, 2086307, 2},
      {{3, 1, 101}, 1757642 + 365, 2},
  };
  for (const Case& c : cases) {
    // First direction: Set must derive the day number and weekday from the three fields.
    Date set;
    set.Set(c.date.month, c.date.day, c.date.year);
    EXPECT_EQ(set.day_number, c.day_number) << Describe(set);
    EXPECT_EQ(set.weekday, c.weekday) << Describe(set);
    EXPECT_TRUE(set.IsValid()) << Describe(set);

    // Second direction, on a fresh object so that nothing left by Set can make the result look
    // right.
    Date derived;
    derived.SetDayNumber(c.day_number);
    EXPECT_EQ(derived.month, c.date.month) << Describe(derived);
    EXPECT_EQ(derived.day, c.date.day) << Describe(derived);
    EXPECT_EQ(derived.year, c.date.year) << Describe(derived);
    EXPECT_EQ(derived.weekday, c.weekday) << Describe(derived);
  }
}

// Set applies the two-digit year rule, so these years are reached through day numbers only.
TEST(DateDayNumber, YearsBeforeOneComeOutAsWritten) {
  struct Case {
    int day_number;
    Ymd date;
  } cases[] = {
      {1721423, {1, 1, 1}},
      {1721422, {12, 31, -1}},  // the day before 1 January 1 is in 1 BC, written -1
      {1721058, {1, 1, -1}},
      {1721057, {12, 31, -2}},
      {1, {1, 2, -4713}},
  };
  for (const Case& c : cases) {
    Date derived;
    derived.SetDayNumber(c.day_number);
    EXPECT_EQ(derived.month, c.date.month) << Describe(derived);
    EXPECT_EQ(derived.day, c.date.day) << Describe(derived);
    EXPECT_EQ(derived.year, c.date.year) << Describe(derived);
  }
  // One day on from the last day of 1 BC is 1 January 1.
  Date d;
  // Crossing the era boundary goes from year -1 straight to year 1, with no year 0 between them.
  d.SetDayNumber(1721422);
  d.AddDays(1);
  EXPECT_EQ(d.year, 1);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
}

// Every day from 1 January 1 to the end of 3000 follows its predecessor by exactly one calendar
// day and is valid; from the year 101 on (below it Set reads two-digit years) it also converts
// back to its own day number.
TEST(DateDayNumber, ConsecutiveDaysRoundTrip) {
  // Day 1721423 is 1 January 1. The walk starts from it and covers the 1095728 days that follow.
  Date previous;
  previous.SetDayNumber(1721423);
  ASSERT_EQ(previous.year, 1);
  // The loop gives up after five failures; a broken conversion could otherwise report about a
  // million days.
  int failures = 0;
  for (int n = 1721424; n <= 2817151 && failures < 5; ++n) {
    Date d;
    d.SetDayNumber(n);
    // This alone would accept 31 February after 30 February; the IsValid check below rules that
    // out.
    bool next_day = d.day == previous.day + 1 && d.month == previous.month &&
                    d.year == previous.year;
    // The previous day must have been the last of its month, so a month cut short is caught too.
    // 28 February 2013 to 1 March passes because DaysInMonth gives 28; 31 December to 1 January
    // also needs the year to grow by one.
    bool next_month = d.day == 1 && previous.day == DaysInMonth(previous.month, previous.year) &&
                      ((d.month == previous.month + 1 && d.year == previous.year) ||
                       (d.month == 1 && previous.month == 12 && d.year == previous.year + 1));
    bool reform = n == 2299160;  // 4 October 1582 is followed by 15 October 1582
    Date back;
    back.Set(d.month, d.day, d.year);
    // The weekday steps through 1 to 7 and wraps: 6 % 7 + 1 is 7, and 7 % 7 + 1 is 1. It is
    // checked across the reform as well, where the date jumps but the week does not.
    bool ok = d.IsValid() && (next_day || next_month || reform) &&
              (d.year <= 100 || back.day_number == n) && d.weekday == previous.weekday % 7 + 1;
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "day number " << n << ": " << Describe(d) << " after "
                    << Describe(previous) << ", back " << back.day_number;
    }
    // Moves on after a failure too, so each day is judged against its direct neighbour. One wrong
    // day can therefore be reported twice, once as the new day and once as the predecessor.
    previous = d;
  }
  // Proves the walk reached its end; after five failures the loop stops early and these fail as
  // well.
  EXPECT_EQ(previous.year, 3000);
  EXPECT_EQ(previous.month, 12);
  EXPECT_EQ(previous.day, 31);
}

TEST(DateDayNumber, ReformGapAndEmptyDate) {
  Date d;
  d.SetDayNumber(2299160);
  EXPECT_EQ(d.month, 10);
  EXPECT_EQ(d.day, 15);
  // Stepping back goes through the day number, so the day before the 15th is the 4th and not the
  // 14th.
  d.AddDays(-1);
  EXPECT_EQ(d.day, 4);
  EXPECT_EQ(d.day_number, 2299159);

  // Day number 0 is the empty date. The object held a real date until now, so this also shows that
  // every field is cleared and not just the number.
  d.SetDayNumber(0);
  EXPECT_EQ(d.day_number, 0);
  EXPECT_EQ(d.month, 0);
  EXPECT_EQ(d.day, 0);
  EXPECT_EQ(d.year, 0);
  EXPECT_EQ(d.weekday, 0);
  EXPECT_TRUE(d.IsEmpty());
}

TEST(DateTwoDigitYear, Rule) {
  // Years up to and including 100 are moved to the century that puts them nearest the current
  // year. In 2013, 64 becomes 1964 (49 years away) and not 2064 (51 away), while 63 is 50 years
  // from both 1963 and 2063 and takes the later. 100 acts like 0 and gives 2000, 101 stays as it
  // is, and -5 counts back from 2000 to 1995.
  struct Case {
    int year;
    int current;
    int expected;
  } cases[] = {
      {13, 2013, 2013}, {63, 2013, 2063}, {64, 2013, 1964}, {0, 2013, 2000},
      {100, 2013, 2000}, {99, 2013, 1999}, {101, 2013, 101}, {1999, 2013, 1999},
      {50, 2000, 2050},  // 1950 and 2050 are equally near: the later year wins
      {0, 2050, 2100},   // 2000 and 2100 are equally near
      {50, 2050, 2050}, {49, 2099, 2149}, {-5, 2013, 1995},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplyTwoDigitYearRule(c.year, c.current), c.expected)
        << c.year << " in " << c.current;
  }
}

TEST(DateSet, AppliesTheRuleAndKeepsStrayFields) {
  Date d;
  d.Set(12, 7, 13);  // two-digit year: 2013 in any year before 2063
  EXPECT_EQ(d.year, 2013);
  EXPECT_EQ(d.day_number, 2456633);

  // An impossible day is stored as given and reported by IsValid.
  d.Set(2, 30, 2013);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 30);
  EXPECT_FALSE(d.IsValid());
  // 1900 is divisible by 4 but is a Gregorian century year without a leap day.
  d.Set(2, 29, 1900);
  EXPECT_FALSE(d.IsValid());
  d.Set(13, 1, 2013);
  EXPECT_FALSE(d.IsValid());

  // A month of 0 or below stores the fields but leaves day number and weekday.
  d.Set(12, 7, 2013);
  d.Set(0, 5, 2020);
  EXPECT_EQ(d.month, 0);
  EXPECT_EQ(d.day, 5);
  EXPECT_EQ(d.year, 2020);
  // Still the number of 7 December 2013, although the fields now say something else. After such a
  // Set the number must not be used without asking IsValid first.
  EXPECT_EQ(d.day_number, 2456633);
  EXPECT_EQ(d.weekday, 7);
  EXPECT_FALSE(d.IsValid());
}

TEST(DateAddDays, CarriesAcrossMonthsYearsAndLeapDays) {
  // The number of days is simply added to the day number: 2456633 - 5000 is 2451633, which is 30
  // March 2000. 366 days from 1 January 2000 reach the next 1 January because 2000 is a leap year.
  struct Case {
    Ymd from;
    int days;
    Ymd to;
  } cases[] = {
      {{12, 31, 2013}, 1, {1, 1, 2014}},  {{2, 28, 2000}, 1, {2, 29, 2000}},
      {{2, 28, 1900}, 1, {3, 1, 1900}},   {{3, 1, 2013}, -1, {2, 28, 2013}},
      {{1, 1, 2000}, 366, {1, 1, 2001}},  {{12, 7, 2013}, -5000, {3, 30, 2000}},
      {{12, 7, 2013}, 0, {12, 7, 2013}},
  };
  for (const Case& c : cases) {
    Date d;
    d.Set(c.from.month, c.from.day, c.from.year);
    d.AddDays(c.days);
    EXPECT_EQ(d.month, c.to.month) << Describe(d);
    EXPECT_EQ(d.day, c.to.day) << Describe(d);
    EXPECT_EQ(d.year, c.to.year) << Describe(d);
  }
  Date empty;
  // An empty date stays empty; it does not become day number 3.
  empty.AddDays(3);
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(DateCompare, InvalidSortsFirst) {
  // Validity is looked at before the day number. Any invalid date sorts before any valid one, and
  // two invalid ones are equal even when, like the empty date and 30 February, they hold different
  // fields.
  Date early, late, empty, impossible;
  early.Set(12, 6, 2013);
  late.Set(12, 7, 2013);
  impossible.Set(2, 30, 2013);
  EXPECT_EQ(early.Compare(late), -1);
  EXPECT_EQ(late.Compare(early), 1);
  EXPECT_EQ(late.Compare(late), 0);
  EXPECT_EQ(empty.Compare(early), -1);
  EXPECT_EQ(early.Compare(empty), 1);
  EXPECT_EQ(empty.Compare(impossible), 0);
  EXPECT_EQ(impossible.Compare(late), -1);
}

TEST(DateQuarter, ByMonthAndInvalid) {
  const int quarters[] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
  for (int month = 1; month <= 12; ++month) {
    Date d;
    d.Set(month, 1, 2013);
    EXPECT_EQ(d.Quarter(), quarters[month - 1]) << month;
  }
  // A date without a quarter gives INT_MIN, which cannot be mistaken for 1 to 4.
  EXPECT_EQ(Date().Quarter(), INT_MIN);
}

TEST(DateNow, TodayAgreesWithNow) {
  // Today must be read before Now. In the other order a midnight between the calls would make the
  // difference -1 and fail the last check.
  Date today = Date::Today();
  DateTime now = DateTime::Now();
  EXPECT_TRUE(today.IsValid());
  EXPECT_TRUE(now.IsValid());
  EXPECT_GT(today.year, 2000);
  // Both read the same clock; they can differ only across a midnight between the two calls.
  EXPECT_LE(now.date.day_number - today.day_number, 1);
  EXPECT_GE(now.date.day_number, today.day_number);
}

struct Hms {
  int hour;
  int minute;
  int second;
};

TEST(DateTimeAdd, MinutesAndHoursCarry) {
  // Minutes below zero borrow hours and then days: 0:10 on 1 March 2000 less 11 minutes is 23:59
  // on 29 February. 38 hours from 10:20 make 48:20, which is two days and 0:20. Seconds pass
  // through untouched, as in the row with 23:59:07.
  struct Case {
    Ymd date;
    Hms time;
    int minutes;
    int hours;
    Ymd to_date;
    Hms to_time;
  } cases[] = {
      {{12, 7, 2013}, {23, 50, 0}, 15, 0, {12, 8, 2013}, {0, 5, 0}},
      {{12, 8, 2013}, {0, 5, 0}, -15, 0, {12, 7, 2013}, {23, 50, 0}},
      {{12, 8, 2013}, {0, 30, 0}, -60, 0, {12, 7, 2013}, {23, 30, 0}},
      {{12, 8, 2013}, {0, 0, 0}, -120, 0, {12, 7, 2013}, {22, 0, 0}},
      {{12, 31, 2013}, {23, 59, 7}, 1, 0, {1, 1, 2014}, {0, 0, 7}},
      {{12, 7, 2013}, {10, 0, 0}, 60 * 24 * 7, 0, {12, 14, 2013}, {10, 0, 0}},
      {{12, 7, 2013}, {10, 0, 0}, -60 * 24 * 7 - 1, 0, {11, 30, 2013}, {9, 59, 0}},
      {{12, 7, 2013}, {10, 20, 0}, 0, 0, {12, 7, 2013}, {10, 20, 0}},
      {{12, 7, 2013}, {10, 20, 0}, 0, -25, {12, 6, 2013}, {9, 20, 0}},
      {{12, 7, 2013}, {10, 20, 0}, 0, 38, {12, 9, 2013}, {0, 20, 0}},
      {{3, 1, 2000}, {0, 10, 0}, -11, 0, {2, 29, 2000}, {23, 59, 0}},
  };
  for (const Case& c : cases) {
    DateTime t;
    t.Set(c.date.month, c.date.day, c.date.year, c.time.hour, c.time.minute, c.time.second);
    // A zero skips the call, so each row exercises one of the two methods, and the row with two
    // zeros shows only what Set stored.
    if (c.minutes != 0) t.AddMinutes(c.minutes);
    if (c.hours != 0) t.AddHours(c.hours);
    SCOPED_TRACE(t.Format("m/d/yy HH:ii:ss").Text());
    EXPECT_EQ(t.date.month, c.to_date.month);
    EXPECT_EQ(t.date.day, c.to_date.day);
    EXPECT_EQ(t.date.year, c.to_date.year);
    EXPECT_EQ(t.hour, c.to_time.hour);
    EXPECT_EQ(t.minute, c.to_time.minute);
    EXPECT_EQ(t.second, c.to_time.second);
  }
}

TEST(DateTimeBasics, NewValueHasNoTime) {
  DateTime t;
  EXPECT_TRUE(t.date.IsEmpty());
  // -1 marks a missing time because 0 is a real hour, minute and second.
  EXPECT_EQ(t.hour, -1);
  EXPECT_EQ(t.minute, -1);
  EXPECT_EQ(t.second, -1);
  EXPECT_FALSE(t.HasTime());
  EXPECT_FALSE(t.IsTimeValid());
  EXPECT_FALSE(t.IsValid());
  t.Set(12, 7, 2013, 24, 0, 0);
  EXPECT_FALSE(t.IsTimeValid());
  t.Set(12, 7, 2013, 23, 59, 59);
  EXPECT_TRUE(t.IsValid());
}

TEST(DateTimeTotalSeconds, CountsOnlyValidParts) {
  // One object is reused for all the steps, so each result must depend only on the latest Set.
  DateTime t;
  t.Set(1, 1, 2000, 0, 0, 1);
  // A day number times 86400 is about 211 billion and does not fit 32 bits; int64_t{} makes the
  // multiplication itself 64-bit.
  EXPECT_EQ(t.TotalSeconds(), int64_t{2451544} * 86400 + 1);
  t.Set(12, 7, 2013, 15, 4, 5);
  EXPECT_EQ(t.TotalSeconds(), int64_t{2456633} * 86400 + 15 * 3600 + 4 * 60 + 5);
  t.Set(2, 30, 2013, 1, 0, 0);  // invalid date: the time alone
  EXPECT_EQ(t.TotalSeconds(), 3600);
  t.Set(12, 7, 2013, -1, -1, -1);  // no time: the date alone
  EXPECT_EQ(t.TotalSeconds(), int64_t{2456633} * 86400);
  // One bad part drops the whole time: the valid hour 10 is not counted either.
  t.Set(12, 7, 2013, 10, 60, 0);  // invalid time: the date alone
  EXPECT_EQ(t.TotalSeconds(), int64_t{2456633} * 86400);
}

TEST(DateTimeSince, CountsFromNow) {
  // Times in the past give positive counts and times in the future negative ones. The upper bounds
  // allow the test up to a minute between the two clock readings.
  DateTime past = DateTime::Now();
  past.AddHours(-2);
  int64_t seconds = past.SecondsSince();
  // Two hours back, plus the few seconds the test may take to get here.
  EXPECT_GE(seconds, 7200);
  EXPECT_LE(seconds, 7260);
  EXPECT_GE(past.MinutesSince(), 120);
  EXPECT_LE(past.MinutesSince(), 121);

  DateTime future = DateTime::Now();
  future.AddMinutes(90);
  EXPECT_GE(future.SecondsSince(), -5400);
  EXPECT_LE(future.SecondsSince(), -5340);
  // -5400 gives -90; -5399 to -5340 truncate toward zero to -89.
  EXPECT_GE(future.MinutesSince(), -90);
  EXPECT_LE(future.MinutesSince(), -89);
}

TEST(DateTimeCompare, DateFirstThenTime) {
  DateTime a, b;
  a.Set(12, 7, 2013, 10, 0, 0);
  b.Set(12, 7, 2013, 9, 59, 59);
  // The hour decides before the minute: 10:00:00 is later than 9:59:59 although 0 is less than 59.
  // With false as the second argument only the dates count.
  EXPECT_EQ(a.Compare(b, true), 1);
  EXPECT_EQ(b.Compare(a, true), -1);
  EXPECT_EQ(a.Compare(b, false), 0);

  b.Set(12, 8, 2013, 0, 0, 0);
  EXPECT_EQ(a.Compare(b, true), -1);  // the date decides before the time

  // A missing or invalid time counts as midnight.
  DateTime no_time, midnight, bad_time, second_past;
  no_time.Set(12, 7, 2013, -1, -1, -1);
  midnight.Set(12, 7, 2013, 0, 0, 0);
  bad_time.Set(12, 7, 2013, 25, 0, 0);
  second_past.Set(12, 7, 2013, 0, 0, 1);
  EXPECT_EQ(no_time.Compare(midnight, true), 0);
  EXPECT_EQ(bad_time.Compare(midnight, true), 0);
  EXPECT_EQ(no_time.Compare(second_past, true), -1);
  EXPECT_EQ(second_past.Compare(bad_time, true), 1);
}

// Takes the year first, unlike the month-first order of Ymd and DateTime::Set. Zeros in the date
// stand for no date and -1 in the time for no time.
FileTimestamp Stamp(int year, int month, int day, int hour, int minute, int second) {
  return {year, month, day, hour, minute, second};
}

// Compare promises only the sign of its result here, since its size may vary, as the 45 at the end
// of the next test shows.
int Sign(int n) { return n < 0 ? -1 : (n > 0 ? 1 : 0); }

TEST(DateFileTimestamp, CompareOrdersMissingPartsLast) {
  const FileTimestamp dated = Stamp(2013, 12, 7, 15, 4, 5);
  const FileTimestamp no_date = Stamp(0, 0, 0, 15, 4, 5);
  const FileTimestamp no_time = Stamp(2013, 12, 7, -1, -1, -1);
  const FileTimestamp empty;
  // A stamp without a date or time sorts after a complete one, the opposite of Date, where invalid
  // values come first. Larger units decide first: 30 November is before 7 December although 30 is
  // more than 7.
  struct Case {
    FileTimestamp a;
    FileTimestamp b;
    int sign;
  } cases[] = {
      {no_date, dated, 1},
      {dated, no_date, -1},
      {empty, empty, 0},
      {no_date, no_date, 0},
      {no_time, dated, 1},
      {dated, no_time, -1},
      {empty, dated, 1},
      {Stamp(2012, 12, 31, 23, 59, 59), dated, -1},
      {Stamp(2013, 11, 30, 23, 0, 0), dated, -1},
      {Stamp(2013, 12, 8, 0, 0, 0), dated, 1},
      {Stamp(2013, 12, 7, 16, 0, 0), dated, 1},
      {Stamp(2013, 12, 7, 15, 3, 59), dated, -1},
      {dated, dated, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(c.a.Compare(c.b)), c.sign)
        << c.a.year << "-" << c.a.month << "-" << c.a.day << " " << c.a.hour << " vs "
        << c.b.year << "-" << c.b.month << "-" << c.b.day << " " << c.b.hour;
  }
  // Equal up to the minute, the result is the difference of the seconds.
  EXPECT_EQ(Stamp(2013, 12, 7, 15, 4, 50).Compare(dated), 45);
}

TEST(DateFileTimestamp, EmptyValidityAndDateTimeConversions) {
  FileTimestamp empty;
  EXPECT_EQ(empty.month, 0);
  EXPECT_EQ(empty.hour, -1);
  EXPECT_FALSE(empty.HasDate());
  EXPECT_FALSE(empty.HasTime());
  EXPECT_FALSE(empty.IsValid());
  EXPECT_TRUE(Stamp(2000, 2, 29, 0, 0, 0).IsValid());
  EXPECT_FALSE(Stamp(1900, 2, 29, 0, 0, 0).IsValid());
  EXPECT_FALSE(Stamp(2013, 12, 7, 24, 0, 0).IsValid());
  EXPECT_FALSE(Stamp(2013, 12, 7, 1, 0, 60).IsValid());

  DateTime t;
  // Set from a stamp must also derive the day number, which a stamp does not hold.
  t.Set(Stamp(2013, 12, 7, 15, 4, 5));
  EXPECT_EQ(t.date.day_number, 2456633);
  EXPECT_EQ(t.hour, 15);
  EXPECT_EQ(t.minute, 4);
  EXPECT_EQ(t.second, 5);
  FileTimestamp back;
  back.Set(t);
  EXPECT_EQ(back.Compare(Stamp(2013, 12, 7, 15, 4, 5)), 0);
  EXPECT_EQ(back.year, 2013);
}

TEST(DateDuration, Seconds) {
  // Up to 99, and for negative values, the count stays in seconds. Larger ones show two units,
  // with the remainder cut off and not rounded. Days start only above 1440 whole minutes, so 86459
  // is still "24 hours" and 86460 is "1 day". Only the first of two units has a singular, hence "1
  // hour, 1 minutes".
  struct Case {
    int64_t n;
    const char* text;
  } cases[] = {
      {1, "1 seconds"},
      {0, "0 seconds"},
      {99, "99 seconds"},
      {-5, "-5 seconds"},
      {-4000, "-4000 seconds"},
      {100, "1 minute, 40 seconds"},
      {119, "1 minute, 59 seconds"},
      {120, "2 minutes, 0 seconds"},
      {3599, "59 minutes, 59 seconds"},
      {3600, "1 hour, 0 minutes"},
      {3660, "1 hour, 1 minutes"},
      {7260, "2 hours, 1 minutes"},
      {86400, "24 hours, 0 minutes"},
      {86459, "24 hours, 0 minutes"},
      {86460, "1 day, 0 hours"},
      {90000, "1 day, 1 hours"},
      {172800, "2 days, 0 hours"},
      {int64_t{1} << 40, "12725829 days, 0 hours"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDurationSeconds(c.n), c.text) << c.n;
  }
}

TEST(DateDuration, Milliseconds) {
  // From 1000 to 99999 the text is seconds rounded to one place, so 99999 shows as "100.0
  // seconds". From 100000 on, whole seconds are taken by cutting: 3599999 counts as 3599 and stays
  // below the hour.
  struct Case {
    int64_t n;
    const char* text;
  } cases[] = {
      {1, "1 millisecond"},
      {0, "0 milliseconds"},
      {-1, "-1 milliseconds"},
      {999, "999 milliseconds"},
      {1000, "1.0 seconds"},
      {1500, "1.5 seconds"},
      {61234, "61.2 seconds"},
      {99999, "100.0 seconds"},
      {100000, "1 minute, 40 seconds"},
      {3599999, "59 minutes, 59 seconds"},
      {3600000, "1 hour, 0 minutes"},
      {86399999, "23 hours, 59 minutes"},
      {86400000, "1 day, 0 hours"},  // the seconds formatter says 24 hours here
      {90000000, "1 day, 1 hours"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDurationMilliseconds(c.n), c.text) << c.n;
  }
}

}  // namespace
}  // namespace core
