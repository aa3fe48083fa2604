// The format codes of Date and DateTime.
//
// The format is scanned left to right. At a code letter followed by the same letter the two form
// the doubled code and are both consumed, so "yyyy" prints the four-digit year twice. Characters
// that are no code are copied.
#include <cstring>

#include "core/date.h"
#include "core/number_words.h"

namespace core {
namespace {

const char kDefaultDateFormat[] = "m/d/y";
const char kDefaultDateTimeFormat[] = "m/d/y h:ii:ssap";

void AppendNumber(String& out, int value, bool two_digits) {
  out.AppendFormat(two_digits ? "%02d" : "%d", value);
}

// The name, or only its first three letters.
void AppendName(String& out, const char* name, bool full) {
  int length = static_cast<int>(std::strlen(name));
  out.Append(name, full || length < 3 ? length : 3);
}

// "st", "nd", "rd" or "th" for a day of the month.
const char* OrdinalSuffix(int n) {
  if (n >= 4 && n <= 20) return "th";
  switch (n % 10) {
    case 1:
      return "st";
    case 2:
      return "nd";
    case 3:
      return "rd";
    default:
      return "th";
  }
}

// Appends the output of a date code; false when c is none.
bool AppendDateCode(String& out, char c, bool doubled, const Date& date) {
  switch (c) {
    case 'd':
      AppendNumber(out, date.day, doubled);
      return true;
    case 'D':
      if (doubled) {
        out.Append(OrdinalInWords(date.day));
      } else {
        out.AppendInt(date.day);
        out.Append(OrdinalSuffix(date.day));
      }
      return true;
    case 'm':
      AppendNumber(out, date.month, doubled);
      return true;
    case 'M':
      AppendName(out, MonthName(date.month), doubled);
      return true;
    case 'w':
      AppendNumber(out, date.weekday, doubled);
      return true;
    case 'W':
      AppendName(out, WeekdayName(date.weekday), doubled);
      return true;
    case 'y':
      if (doubled) {
        out.AppendFormat("%04d", date.year);
      } else {
        out.AppendFormat("%02d", date.year % 100);
      }
      return true;
    case 'Y':
      if (doubled) {
        out.Append(YearInWords(date.year));
      } else {
        if (date.year % 100 < 10) out.Append("Oh ");
        out.Append(NumberInWords(date.year % 100));
      }
      return true;
    default:
      return false;
  }
}

// Appends the output of a time code of one letter or a doubled letter; false when c is none.
bool AppendTimeCode(String& out, char c, bool doubled, const DateTime& time) {
  switch (c) {
    case 'h': {
      int hour = time.hour;
      if (hour == 0 || hour == 12) {
        hour = 12;
      } else if (hour >= 13 && hour <= 23) {
        hour -= 12;
      }
      AppendNumber(out, hour, doubled);
      return true;
    }
    case 'H':
      AppendNumber(out, time.hour, doubled);
      return true;
    case 'i':
      AppendNumber(out, time.minute, doubled);
      return true;
    case 's':
      AppendNumber(out, time.second, doubled);
      return true;
    default:
      return false;
  }
}

// The local UTC offset as "+hhmm" or "-hhmm".
void AppendUtcOffset(String& out) {
  int offset = LocalUtcOffsetMinutes();
  int magnitude = offset < 0 ? -offset : offset;
  out.AppendChar(offset < 0 ? '-' : '+');
  out.AppendFormat("%02d%02d", magnitude / 60, magnitude % 60);
}

// One scanner for both types: time is null for a Date, which knows Q instead of the time codes.
String FormatCodes(const char* format, const Date& date, const DateTime* time) {
  String out;
  const char* p = format;
  while (*p != '\0') {
    char c = *p;
    bool doubled = p[1] == c;
    if (AppendDateCode(out, c, doubled, date) ||
        (time != nullptr && AppendTimeCode(out, c, doubled, *time))) {
      p += doubled ? 2 : 1;
      continue;
    }
    if (time == nullptr && c == 'Q') {
      int quarter = date.Quarter();
      out.AppendChar('Q');
      out.AppendInt(date.IsValid() ? quarter : 0);
    } else if (time != nullptr && c == 'a' && p[1] == 'p') {
      out.AppendChar(time->hour < 12 ? 'a' : 'p');
      ++p;
    } else if (time != nullptr && c == 'A' && p[1] == 'P') {
      out.Append(time->hour < 12 ? "a.m." : "p.m.");
      ++p;
    } else if (time != nullptr && c == 'b') {
      AppendUtcOffset(out);
    } else {
      out.AppendChar(c);
    }
    ++p;
  }
  return out;
}

}  // namespace

String Date::Format(const char* format) const {
  if (format == nullptr || *format == '\0') format = kDefaultDateFormat;
  return FormatCodes(format, *this, nullptr);
}

String DateTime::Format(const char* format) const {
  if (format == nullptr || *format == '\0') format = kDefaultDateTimeFormat;
  return FormatCodes(format, date, this);
}

}  // namespace core
