// Calendar and clock: Date (a serial day number with the month, day, year and weekday it stands
// for), DateTime (a Date plus a wall-clock time), FileTimestamp (six-field file time), the format
// codes that turn them into text, the tolerant parsers that read them back, and two formatters of
// elapsed time. Every value is a local wall-clock time; none stores a time zone.
//
// Day numbers are the Julian Day Number less one (1 January 2000 is 2451544). Dates before
// 15 October 1582 are on the Julian calendar, later ones on the Gregorian calendar.
#pragma once

#include <cstdint>

#include "core/string.h"

#ifdef _WIN32
struct _FILETIME;  // FILETIME of <windows.h>; include "core/win32.h" to pass one.
#endif

namespace core {

// --- calendar functions ---

// Julian rule (divisible by 4) before 1582; from 1582 on the Gregorian rule.
bool IsLeapYear(int year);
// Length of the month in that year; 0 for a month outside 1 to 12.
int DaysInMonth(int month, int year);
// English month name for 1 to 12 ("January"), weekday name for 1 (Sunday) to 7; "" outside.
const char* MonthName(int month);
const char* WeekdayName(int weekday);
// The current offset of local time from UTC in minutes (+60 for Central European winter time).
int LocalUtcOffsetMinutes();
// The two-digit year rule: a year above 100 is kept; otherwise the year becomes the candidate of
// century base - 100, base or base + 100 (base = current_year rounded down to a hundred) that is
// nearest to current_year, a tie going to the later year. In 2013: 63 -> 2063, 64 -> 1964.
int ApplyTwoDigitYearRule(int year, int current_year);

// --- Date ---

// Five signed 32-bit fields in this order; the stream form is exactly these 20 bytes (each field
// 32-bit little-endian), taken as stored. The empty Date has all five fields 0.
struct Date {
  int32_t day_number = 0;  // Julian Day Number - 1; 0 in the empty date
  int32_t month = 0;       // 1 to 12; 0 in the empty date
  int32_t day = 0;         // 1 to 31
  int32_t year = 0;        // as written; negative n is n BC
  int32_t weekday = 0;     // 1 = Sunday to 7 = Saturday, derived from the day number

  // Stores the fields with the two-digit year rule applied to the year, then computes the day
  // number and weekday. A month of 0 or below leaves day number and weekday as they were.
  void Set(int month, int day, int year);
  // Stores n and derives month, day, year and weekday; 0 gives the empty date.
  void SetDayNumber(int n);
  // Moves by n days and derives the other fields. The empty date stays empty.
  void AddDays(int n);
  // Today's local date (the two-digit year rule is not applied).
  static Date Today();

  // Month 1 to 12, weekday 1 to 7 and the day within the month's length.
  bool IsValid() const;
  bool IsEmpty() const { return day_number == 0 && month == 0; }
  // 1 to 4; INT_MIN for an invalid date.
  int Quarter() const;
  // -1, 0 or 1. An invalid date sorts before every valid date; two invalid dates are equal; two
  // valid dates compare by day number.
  int Compare(const Date& other) const;

  // Text by the date format codes (d dd D DD m mm M MM w ww W WW y yy Y YY Q); other characters
  // are copied. A null or empty format selects the default Date format "m/d/y".
  String Format(const char* format = nullptr) const;
  // Reads a date as people write it ("Saturday, December 7th, 2013", "12/7/13", "2013-12-07",
  // "7-Dec-2013", "December 2013") from the start of text. Returns the position just after the
  // date, or null when no date was read, in which case this Date is empty. day_first swaps the
  // roles of the first two numbers in "7/12/2013".
  const char* Parse(const char* text, bool day_first = false);
};

// --- DateTime ---

struct FileTimestamp;

// A Date followed by hour (0 to 23), minute and second (0 to 59). A new DateTime has the empty
// date and -1, -1, -1: no time.
struct DateTime {
  Date date;
  int32_t hour = -1;
  int32_t minute = -1;
  int32_t second = -1;

  // Date::Set (with the two-digit year rule) and the three time fields as given.
  void Set(int month, int day, int year, int hour, int minute, int second);
  // The same Set with the fields of a file timestamp.
  void Set(const FileTimestamp& time);
  // The local date and time now, whole seconds.
  static DateTime Now();

  // Adds n minutes (n hours), carrying into hours and days; negative n goes back.
  void AddMinutes(int n);
  void AddHours(int n);

  bool HasTime() const { return hour >= 0; }
  // All three time fields in range.
  bool IsTimeValid() const;
  // Date and time part both valid.
  bool IsValid() const;
  // Day number x 86400 when the date is valid (else 0), plus the seconds of the day when the
  // time part is valid.
  int64_t TotalSeconds() const;
  // Now().TotalSeconds() - TotalSeconds(); MinutesSince is that divided by 60, truncated.
  int64_t SecondsSince() const;
  int64_t MinutesSince() const;
  // -1, 0 or 1: the Date comparison; when the dates are equal and with_time is set, the times,
  // where a missing or invalid time counts as 00:00:00.
  int Compare(const DateTime& other, bool with_time) const;

  // Text by the date and time format codes (the date codes but Q, and h hh H HH i ii s ss ap AP
  // b). A null or empty format selects the default DateTime format "m/d/y h:ii:ssap".
  String Format(const char* format = nullptr) const;
  // Reads an optional date, a time ("3:04 pm", "10:00:30") and an optional zone offset ("-0500",
  // which moves the time into local time). True when a valid time was read; the date part is
  // set either way (empty when the text holds no date). With no time the time part is -1, -1, -1;
  // with an out-of-range time it keeps the values read.
  bool Parse(const char* text);
};

// --- FileTimestamp ---

// Six signed 32-bit fields in this order (24 bytes where stored). Month 0 means no date; a
// negative hour means no time. Milliseconds are never kept.
struct FileTimestamp {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t hour = -1;
  int32_t minute = -1;
  int32_t second = -1;

  bool HasDate() const { return month != 0; }
  bool HasTime() const { return hour >= 0; }
  // A real calendar date (month 1 to 12, day within the month) and a time within range.
  bool IsValid() const;
  // The fields of a DateTime (its date's year, month, day and its time as they stand).
  void Set(const DateTime& time);
  // Negative, 0 or positive. A missing date or time sorts after any present one; dates compare
  // by year, month, day, then times by hour, minute, and second (the difference of seconds).
  int Compare(const FileTimestamp& other) const;

#ifdef _WIN32
  // The fields of a FILETIME as it stands (UTC). False when Windows cannot convert it; then
  // this timestamp is unchanged.
  bool SetFromFileTime(const _FILETIME& file_time);
  // The local time of a UTC FILETIME (UtcFileTimeToLocal). False and unchanged on failure.
  bool SetLocalFromFileTime(const _FILETIME& utc);
  // The FILETIME of the fields as they stand (weekday and milliseconds 0). False when Windows
  // refuses the fields; then *out is unchanged.
  bool ToFileTime(_FILETIME* out) const;
  // The fields taken as local time, as a UTC FILETIME ready to set on a file
  // (LocalToUtcFileTime). False and *utc unchanged on failure.
  bool ToUtcFileTime(_FILETIME* utc) const;
#endif
};

#ifdef _WIN32
// UTC file time to local file time. Where the system offers SystemTimeToTzSpecificLocalTime, the
// daylight-saving rule of the file's own date applies; otherwise the bias in force now
// (FileTimeToLocalFileTime). False and *local unchanged when a Windows call fails.
bool UtcFileTimeToLocal(const _FILETIME& utc, _FILETIME* local);
// The reverse: TzSpecificLocalTimeToSystemTime where offered, else LocalFileTimeToFileTime.
bool LocalToUtcFileTime(const _FILETIME& local, _FILETIME* utc);
#endif

// --- durations ---

// "99 seconds", "1 minute, 40 seconds", "24 hours, 0 minutes", "1 day, 0 hours".
String FormatDurationSeconds(int64_t seconds);
// "1 millisecond", "1.5 seconds", then as FormatDurationSeconds on whole seconds (from 1440
// minutes on in days).
String FormatDurationMilliseconds(int64_t milliseconds);

}  // namespace core
