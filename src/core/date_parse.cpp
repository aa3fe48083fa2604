// The tolerant readers of dates and times as people write them.
//
// Whitespace is blank, tab, carriage return and line feed; a letter is A to Z or a to z; a number
// is an optional "+" or "-" and decimal digits, 0 when no digit follows (and then nothing is
// consumed). Names compare without regard to letter case.
#include <cstring>

#include "core/date.h"

namespace core {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDecimal(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == '/' || c == '.' || c == '-'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// Reads a number at *p and moves *p past it. Values beyond 32 bits stop growing, so that a long
// run of digits cannot overflow; such a value is out of every range the callers accept.
int ReadNumber(const char** p) {
  const char* q = *p;
  bool negative = false;
  if (*q == '+' || *q == '-') {
    negative = *q == '-';
    ++q;
  }
  if (!IsDecimal(*q)) return 0;
  int64_t value = 0;
  while (IsDecimal(*q)) {
    if (value < 0x7FFFFFFF) value = value * 10 + (*q - '0');
    ++q;
  }
  if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  *p = q;
  return static_cast<int>(negative ? -value : value);
}

// Length of the match of name (full, else its first three letters) at p, ignoring case; 0 for
// none.
int MatchName(const char* p, const char* name) {
  int length = static_cast<int>(std::strlen(name));
  int i = 0;
  while (i < length && p[i] != '\0' && Lower(p[i]) == Lower(name[i])) ++i;
  if (i == length) return length;
  return i >= 3 ? 3 : 0;
}

// Tries the names of indices 1 to count in order; the index matched (0 for none), *p moved past.
int MatchNames(const char** p, const char* (*name_of)(int), int count) {
  for (int index = 1; index <= count; ++index) {
    int length = MatchName(*p, name_of(index));
    if (length > 0) {
      *p += length;
      return index;
    }
  }
  return 0;
}

bool IsOrdinalSuffix(const char* p) {
  return (p[0] == 't' && p[1] == 'h') || (p[0] == 's' && p[1] == 't') ||
         (p[0] == 'n' && p[1] == 'd') || (p[0] == 'r' && p[1] == 'd');
}

// The fields that a date text gave; null when it gave none.
const char* ReadDateFields(const char* text, bool day_first, int* month, int* day, int* year) {
  const char* p = SkipBlanks(text);
  if (IsAsciiLetter(*p) && MatchNames(&p, WeekdayName, 7) != 0) {
    if (*p == ',') ++p;
    p = SkipBlanks(p);
  }

  if (IsAsciiLetter(*p)) {
    // "December 7th, 2013" or "December 2013".
    *month = MatchNames(&p, MonthName, 12);
    if (*month == 0) return nullptr;
    p = SkipBlanks(p);
    *day = ReadNumber(&p);
    if (*day == 0) return nullptr;
    if (IsOrdinalSuffix(p)) p += 2;
    if (*p == ',') ++p;
    p = SkipBlanks(p);
    const char* noted = p;
    *year = ReadNumber(&p);
    if (*year > 0 && *p != ':') return p;
    *year = *day;
    *day = 1;
    return noted;
  }

  int first = ReadNumber(&p);
  if (first == 0) return nullptr;
  p = SkipBlanks(p);
  bool separated = false;
  if (IsSeparator(*p)) {
    ++p;
    separated = true;
  }
  if (IsAsciiLetter(*p)) {
    // "7 Dec 2013", "7-Dec-2013".
    *day = first;
    *month = MatchNames(&p, MonthName, 12);
    if (*month == 0) return nullptr;
    if (IsSeparator(*p)) {
      ++p;
    } else {
      p = SkipBlanks(p);
    }
    *year = ReadNumber(&p);
    return p;
  }
  if (!separated) return nullptr;
  // "12/7/2013", "2013-12-07", "12/2013".
  int second = ReadNumber(&p);
  if (second == 0) return nullptr;
  if (!IsSeparator(*p)) {
    // No third part: the second number was the year.
    *month = first;
    *day = 1;
    *year = second;
    return p;
  }
  ++p;
  *month = day_first ? second : first;
  *day = day_first ? first : second;
  *year = ReadNumber(&p);
  if (*month > 1000 && *year <= 31) {
    // The text was year, month, day.
    int y = *month;
    *month = *day;
    *day = *year;
    *year = y;
  }
  return p;
}

// Reads "h:mm[:ss] [am|pm]" into the time fields and moves *p past it. True when the time is in
// range; when no "h:" starts the text, the fields become -1 and *p stays.
bool ReadTime(const char** p, DateTime* time) {
  const char* q = SkipBlanks(*p);
  time->hour = time->minute = time->second = -1;
  if (!IsDecimal(*q)) return false;
  int hour = ReadNumber(&q);
  if (*q != ':') return false;
  ++q;
  time->hour = hour;
  time->minute = ReadNumber(&q);
  q = SkipBlanks(q);
  time->second = 0;
  if (*q == ':') {
    ++q;
    time->second = ReadNumber(&q);
    q = SkipBlanks(q);
  }
  if (*q == 'a' || *q == 'A' || *q == 'p' || *q == 'P') {
    if (*q == 'a' || *q == 'A') {
      if (time->hour == 12) time->hour = 0;
    } else if (time->hour < 12) {
      time->hour += 12;
    }
    ++q;
    if (*q == '.') ++q;
    if (*q == 'm' || *q == 'M') {
      ++q;
      if (*q == '.') ++q;
    }
  }
  *p = q;
  return time->IsTimeValid();
}

}  // namespace

const char* Date::Parse(const char* text, bool day_first) {
  *this = Date();
  if (text == nullptr) return nullptr;
  int month = 0;
  int day = 0;
  int year = 0;
  const char* end = ReadDateFields(text, day_first, &month, &day, &year);
  if (end == nullptr) return nullptr;
  Set(month, day, year);
  return end;
}

bool DateTime::Parse(const char* text) {
  if (text == nullptr) text = "";
  const char* p = date.Parse(text, false);
  if (p == nullptr) {
    p = text;
  } else if (*p == ',' || *p == ':') {
    ++p;
  }
  if (!ReadTime(&p, this)) return false;
  p = SkipBlanks(p);
  if (*p == '+' || *p == '-') {
    int offset = ReadNumber(&p);
    if (offset != 0) {
      AddMinutes(LocalUtcOffsetMinutes() - (offset / 100 * 60 + offset % 100));
    }
  }
  return true;
}

}  // namespace core
