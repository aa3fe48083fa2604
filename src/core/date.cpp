// Calendar arithmetic of Date, DateTime and FileTimestamp, and the duration formatters.
//
// The day-number conversions are the classic astronomical ones with products and reciprocal
// multiplications in double precision. The 32-bit build computes on the x87 unit, whose 80-bit
// intermediates could truncate differently near an integer; every product is therefore rounded
// to a double before it is truncated, so that both builds give the same day numbers.
#include "core/date.h"

#include <climits>

namespace core {
namespace {

const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};
const char* const kWeekdayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
// February stands at its common-year length here; DaysInMonth adds the leap day.
const int kMonthLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The first day of the Gregorian calendar, 15 October 1582, as (year x 100 + month) x 100 + day.
constexpr int64_t kGregorianStart = 15821015;
// Day number + 1 of 15 October 1582.
constexpr int64_t kGregorianStartJdn = 2299161;

const double kPerGregorianCentury = 1.0 / 36524.25;
const double kPerYear = 1.0 / 365.25;
// 30.6001 rather than 30.6 keeps products such as 5 x 30.6 just above the whole number (153.0005),
// so truncation cannot drop them to 152.
const double kPerMonth = 1.0 / 30.6001;

// Rounds an intermediate to double precision (see the file comment).
double Round(double x) {
  volatile double stored = x;
  return stored;
}

int64_t Trunc(double x) { return static_cast<int64_t>(Round(x)); }

// Works on a year count that starts in March. 1 January 2000 becomes month 13 of 1999: 730134 +
// 428 + 1 - 13 + 1720994 = 2451544.
int64_t DayNumberOf(int month, int day, int year) {
  // Written years have no year 0, so 1 BC (-1) becomes 0 and the count runs on without a gap.
  int64_t y = year < 0 ? int64_t{year} + 1 : year;
  int64_t m = month;
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year.
  if (m == 1 || m == 2) {
    y -= 1;
    m += 12;
  }
  int64_t b = 0;
  // The comparison still orders dates correctly after the month shift: January 1583 reads as
  // 158213xx, above the start. On the first Gregorian day b is 2 - 15 + 3 = -10, the ten days the
  // calendar skipped.
  if ((y * 100 + m) * 100 + day >= kGregorianStart) {
    int64_t a = y / 100;
    b = 2 - a + a / 4;
  }
  return Trunc(365.25 * static_cast<double>(y)) + Trunc(30.6001 * static_cast<double>(m + 1)) +
         day + b + 1720994;
}

// 2451544 gives 2451546 % 7 + 1 = 7, a Saturday.
int WeekdayOf(int day_number) { return (day_number + 2) % 7 + 1; }

}  // namespace

bool IsLeapYear(int year) {
  if (year < 1582) return year % 4 == 0;
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int month, int year) {
  if (month < 1 || month > 12) return 0;
  int days = kMonthLengths[month - 1];
  if (month == 2 && IsLeapYear(year)) ++days;
  return days;
}

const char* MonthName(int month) { return month >= 1 && month <= 12 ? kMonthNames[month - 1] : ""; }

const char* WeekdayName(int weekday) {
  return weekday >= 1 && weekday <= 7 ? kWeekdayNames[weekday - 1] : "";
}

int ApplyTwoDigitYearRule(int year, int current_year) {
  // A year of exactly 100 still goes through the rule.
  if (year > 100) return year;
  int64_t now = current_year;
  int64_t base = now - now % 100;
  int64_t minus = base + year - 100;
  int64_t same = base + year;
  int64_t plus = base + year + 100;
  int64_t dm = minus > now ? minus - now : now - minus;
  int64_t d0 = same > now ? same - now : now - same;
  int64_t dp = plus > now ? plus - now : now - plus;
  int64_t result;
  // Both comparisons are strict, so equal distances fall to the later candidate.
  if (dm < d0) {
    result = dm < dp ? minus : plus;
  } else {
    result = d0 < dp ? same : plus;
  }
  return static_cast<int>(result);
}

// --- Date ---

void Date::Set(int new_month, int new_day, int new_year) {
  month = new_month;
  day = new_day;
  year = new_year > 100 ? new_year : ApplyTwoDigitYearRule(new_year, Today().year);
  // The month, day and year are already stored at this point, so a caller sees them even though
  // the derived fields are stale.
  if (month < 1) return;
  // Nothing is normalised: 30 February 2013 gets the day number of 2 March but keeps month 2 and
  // day 30, and IsValid then rejects it.
  day_number = static_cast<int32_t>(DayNumberOf(month, day, year));
  weekday = WeekdayOf(day_number);
}

// The inverse of DayNumberOf. For 2451544, alpha is 15, a 2451558, b 2453082, c 6715, d 2452653
// and e 14, which gives day 429 - 428 = 1, month 1 and year 6715 - 4715 = 2000.
void Date::SetDayNumber(int n) {
  if (n == 0) {
    *this = Date();
    return;
  }
  int64_t z = int64_t{n} + 1;
  int64_t a = z;
  if (z >= kGregorianStartJdn) {
    int64_t alpha = Trunc((static_cast<double>(z) - 1867216.25) * kPerGregorianCentury);
    a = z + 1 + alpha - alpha / 4;
  }
  // Days before AD 1 are moved back by 366 more, the length of 1 BC, so that the year comes out as
  // -1 instead of 0.
  int64_t b = a > 1721423 ? a + 1524 : a + 1158;
  int64_t c = Trunc((static_cast<double>(b) - 122.1) * kPerYear);
  int64_t d = Trunc(365.25 * static_cast<double>(c));
  int64_t e = Trunc(static_cast<double>(b - d) * kPerMonth);
  day_number = n;
  day = static_cast<int32_t>(b - d - Trunc(30.6001 * static_cast<double>(e)));
  month = static_cast<int32_t>(e <= 13 ? e - 1 : e - 13);
  year = static_cast<int32_t>(month >= 3 ? c - 4716 : c - 4715);
  weekday = WeekdayOf(n);
}

void Date::AddDays(int n) {
  if (day_number == 0) return;
  SetDayNumber(static_cast<int>(int64_t{day_number} + n));
}

bool Date::IsValid() const {
  // The weekday test also rejects fields filled in without a day number, since weekday is then
  // still 0.
  return month >= 1 && month <= 12 && weekday >= 1 && weekday <= 7 && day >= 1 &&
         day <= DaysInMonth(month, year);
}

int Date::Quarter() const { return IsValid() ? (month - 1) / 3 + 1 : INT_MIN; }

int Date::Compare(const Date& other) const {
  bool valid = IsValid();
  bool other_valid = other.IsValid();
  if (!valid || !other_valid) return valid == other_valid ? 0 : (valid ? 1 : -1);
  if (day_number == other.day_number) return 0;
  return day_number < other.day_number ? -1 : 1;
}

// --- DateTime ---

void DateTime::Set(int month, int day, int year, int new_hour, int new_minute, int new_second) {
  date.Set(month, day, year);
  hour = new_hour;
  minute = new_minute;
  second = new_second;
}

void DateTime::Set(const FileTimestamp& time) {
  Set(time.month, time.day, time.year, time.hour, time.minute, time.second);
}

// Expects a time that is present and in range; the remainder is then below 60 either way and one
// carry is enough. 10:50 plus 75 gives minute 65, so 5 and two hours on; 10:10 minus 75 gives -5,
// so 55 and two hours back.
void DateTime::AddMinutes(int n) {
  int q = n / 60;
  minute += n % 60;
  if (n > 0) {
    if (minute >= 60) {
      minute -= 60;
      ++q;
    }
  } else if (minute < 0) {
    minute += 60;
    --q;
  }
  AddHours(q);
}

void DateTime::AddHours(int n) {
  int q = n / 24;
  hour += n % 24;
  if (n > 0) {
    if (hour >= 24) {
      hour -= 24;
      ++q;
    }
  } else if (hour < 0) {
    hour += 24;
    --q;
  }
  // With an empty date the day carry is dropped and only the hour wraps.
  date.AddDays(q);
}

bool DateTime::IsTimeValid() const {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

bool DateTime::IsValid() const { return date.IsValid() && IsTimeValid(); }

int64_t DateTime::TotalSeconds() const {
  int64_t total = date.IsValid() ? int64_t{date.day_number} * 86400 : 0;
  if (IsTimeValid()) total += int64_t{hour} * 3600 + minute * 60 + second;
  return total;
}

int64_t DateTime::SecondsSince() const { return Now().TotalSeconds() - TotalSeconds(); }

int64_t DateTime::MinutesSince() const { return SecondsSince() / 60; }

int DateTime::Compare(const DateTime& other, bool with_time) const {
  int by_date = date.Compare(other.date);
  // Two invalid dates also compare as 0, so their times decide.
  if (by_date != 0 || !with_time) return by_date;
  const int32_t zero[3] = {0, 0, 0};
  const int32_t mine[3] = {hour, minute, second};
  const int32_t theirs[3] = {other.hour, other.minute, other.second};
  // One field out of range replaces the whole time with midnight, not just that field.
  const int32_t* a = IsTimeValid() ? mine : zero;
  const int32_t* b = other.IsTimeValid() ? theirs : zero;
  for (int i = 0; i < 3; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// --- FileTimestamp ---

bool FileTimestamp::IsValid() const {
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(month, year) && hour >= 0 &&
         hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

void FileTimestamp::Set(const DateTime& time) {
  year = time.date.year;
  month = time.date.month;
  day = time.date.day;
  hour = time.hour;
  minute = time.minute;
  second = time.second;
}

// Missing parts sort last here, whereas Date::Compare puts invalid dates first. When both dates
// are missing, the times alone decide.
int FileTimestamp::Compare(const FileTimestamp& other) const {
  if (!HasDate()) {
    if (other.HasDate()) return 1;
  } else {
    if (!other.HasDate()) return -1;
    const int32_t mine[3] = {year, month, day};
    const int32_t theirs[3] = {other.year, other.month, other.day};
    for (int i = 0; i < 3; ++i) {
      if (mine[i] != theirs[i]) return mine[i] < theirs[i] ? -1 : 1;
    }
  }
  if (!HasTime()) return other.HasTime() ? 1 : 0;
  if (!other.HasTime()) return -1;
  if (hour != other.hour) return hour < other.hour ? -1 : 1;
  if (minute != other.minute) return minute < other.minute ? -1 : 1;
  // This can be any difference, so callers must test the sign and not compare with 1 or -1.
  return second - other.second;
}

// --- durations ---

namespace {

// "<count> <unit>[s], <rest> <rest_unit>": the unit takes its "s" unless the count is 1.
String CountAndRest(int64_t count, const char* unit, int64_t rest, const char* rest_unit) {
  String text;
  text.AppendInt(count);
  text.AppendChar(' ');
  text.Append(unit);
  if (count != 1) text.AppendChar('s');
  text.Append(", ");
  text.AppendInt(rest);
  text.AppendChar(' ');
  text.Append(rest_unit);
  return text;
}

String MinutesForm(int64_t seconds) {
  return CountAndRest(seconds / 60, "minute", seconds % 60, "seconds");
}

// Leftover minutes are dropped: 1500 minutes are 25 hours, giving "1 day, 1 hours".
String DaysForm(int64_t minutes) {
  return CountAndRest(minutes / 60 / 24, "day", minutes / 60 % 24, "hours");
}

String HoursForm(int64_t minutes) {
  return CountAndRest(minutes / 60, "hour", minutes % 60, "minutes");
}

}  // namespace

String FormatDurationSeconds(int64_t seconds) {
  if (seconds < 100) {
    String text;
    text.AppendInt(seconds);
    text.Append(" seconds");
    return text;
  }
  if (seconds < 3600) return MinutesForm(seconds);
  int64_t minutes = seconds / 60;
  // Exactly 1440 minutes stay in hours here ("24 hours, 0 minutes"), while the milliseconds
  // version already switches to days.
  return minutes > 1440 ? DaysForm(minutes) : HoursForm(minutes);
}

String FormatDurationMilliseconds(int64_t milliseconds) {
  if (milliseconds < 1000) {
    String text;
    text.AppendInt(milliseconds);
    text.Append(milliseconds == 1 ? " millisecond" : " milliseconds");
    return text;
  }
  if (milliseconds < 100000) {
    // One decimal is rounded, so 99999 prints as "100.0 seconds"; from 100000 on the fraction is
    // cut and the text is "1 minute, 40 seconds".
    return String::Formatted("%.1f seconds", static_cast<double>(milliseconds) * 0.001);
  }
  int64_t seconds = milliseconds / 1000;
  if (seconds < 3600) return MinutesForm(seconds);
  int64_t minutes = seconds / 60;
  return minutes >= 1440 ? DaysForm(minutes) : HoursForm(minutes);
}

}  // namespace core
