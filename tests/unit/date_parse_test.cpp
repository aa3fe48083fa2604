#include <gtest/gtest.h>

#include "core/date.h"

namespace core {
namespace {

constexpr int kNoDate = -1;

TEST(DateParse, Forms) {
  struct Case {
    const char* text;
    int end;  // offset of the returned position, or kNoDate
    int month;
    int day;
    int year;
  } cases[] = {
      // Names.
      {"Saturday, December 7th, 2013", 28, 12, 7, 2013},
      {"saturday december 7 2013", 24, 12, 7, 2013},
      {"Sat, Dec 7, 13", 14, 12, 7, 2013},
      {"Thu Dec 5 2013 rest", 14, 12, 5, 2013},
      {"December 22nd,2013", 18, 12, 22, 2013},
      {"  \t\r\nMarch 3rd 2014", 19, 3, 3, 2014},
      {"December 2013", 13, 12, 1, 2013},       // month and year
      {"December 2013 3:04", 14, 12, 1, 2013},  // a number before ":" starts the time
      {"December 7th", 12, 12, 1, 2007},        // no year: the number was the year
      {"7 Dec 2013", 10, 12, 7, 2013},
      {"7-Dec-2013", 10, 12, 7, 2013},
      {"7/December/13", 13, 12, 7, 2013},
      {"7 dec. 2013", 6, 12, 7, 2000},  // "." is the separator; the blank stops the year
      // Numbers.
      {"12/7/13", 7, 12, 7, 2013},
      {"12/7/2013", 9, 12, 7, 2013},
      {"12.7.2013", 9, 12, 7, 2013},
      {"12-7-2013", 9, 12, 7, 2013},
      {"12 /7/2013", 10, 12, 7, 2013},
      {"2013-12-07", 10, 12, 7, 2013},  // year, month, day
      {"2013-12-07 10:00", 10, 12, 7, 2013},
      {"12/2013", 7, 12, 1, 2013},  // month and year
      {"12/7", 4, 12, 1, 2007},     // the second number is the year
      {"  12/7/2013xyz", 11, 12, 7, 2013},
      {"2/30/2013", 9, 2, 30, 2013},  // read as written; IsValid tells
      // Failures.
      {"", kNoDate, 0, 0, 0},
      {" \t\r\n", kNoDate, 0, 0, 0},
      {"Smarch 3 2013", kNoDate, 0, 0, 0},
      {"Sunny 12/7/2013", kNoDate, 0, 0, 0},  // "Sun" matches; then a month name must follow
      {"December", kNoDate, 0, 0, 0},
      {"December 0, 2013", kNoDate, 0, 0, 0},
      {"0/12/2013", kNoDate, 0, 0, 0},
      {"12/0/2013", kNoDate, 0, 0, 0},
      {"12 7 2013", kNoDate, 0, 0, 0},
      {"12/ 7/2013", kNoDate, 0, 0, 0},
      {"10:30", kNoDate, 0, 0, 0},
      {"7 Smarch 2013", kNoDate, 0, 0, 0},
      {"-", kNoDate, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Date d;
    d.Set(1, 1, 1999);  // a failed parse must leave the empty date
    const char* end = d.Parse(c.text);
    if (c.end == kNoDate) {
      EXPECT_EQ(end, nullptr) << c.text;
      EXPECT_TRUE(d.IsEmpty()) << c.text;
      EXPECT_EQ(d.day_number, 0) << c.text;
      continue;
    }
    ASSERT_NE(end, nullptr) << c.text;
    EXPECT_EQ(end - c.text, c.end) << c.text;
    EXPECT_EQ(d.month, c.month) << c.text;
    EXPECT_EQ(d.day, c.day) << c.text;
    EXPECT_EQ(d.year, c.year) << c.text;
    Date expected;
    expected.Set(c.month, c.day, c.year);
    EXPECT_EQ(d.day_number, expected.day_number) << c.text;
    EXPECT_EQ(d.weekday, expected.weekday) << c.text;
  }
}

TEST(DateParse, NullTextAndDayFirst) {
  Date d;
  EXPECT_EQ(d.Parse(nullptr), nullptr);
  EXPECT_TRUE(d.IsEmpty());

  const char* text = "7/12/2013";
  EXPECT_EQ(d.Parse(text, true), text + 9);
  EXPECT_EQ(d.month, 12);
  EXPECT_EQ(d.day, 7);
  EXPECT_EQ(d.Parse(text, false), text + 9);
  EXPECT_EQ(d.month, 7);
  EXPECT_EQ(d.day, 12);

  // Two parts stay month and year either way.
  EXPECT_NE(d.Parse("12/2013", true), nullptr);
  EXPECT_EQ(d.month, 12);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.year, 2013);
}

TEST(DateParse, SuffixInCapitalsIsNotSkipped) {
  // "ST" is left in the text: the year that follows is not read and "21" becomes the year.
  Date d;
  const char* text = "December 21ST 2013";
  EXPECT_EQ(d.Parse(text), text + 11);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.year, 2021);
}

struct Expected {
  bool result;
  int month;
  int day;
  int year;
  int hour;
  int minute;
  int second;
};

TEST(DateTimeParse, DatesAndTimes) {
  struct Case {
    const char* text;
    Expected want;
  } cases[] = {
      {"Saturday, December 7th, 2013 3:04 pm", {true, 12, 7, 2013, 15, 4, 0}},
      {"2013-12-07 10:00", {true, 12, 7, 2013, 10, 0, 0}},
      {"12/7/13", {false, 12, 7, 2013, -1, -1, -1}},
      {"10:30", {true, 0, 0, 0, 10, 30, 0}},
      {"  10:30:45  ", {true, 0, 0, 0, 10, 30, 45}},
      {"12:15 am", {true, 0, 0, 0, 0, 15, 0}},
      {"12:15 pm", {true, 0, 0, 0, 12, 15, 0}},
      {"1:05:09 PM", {true, 0, 0, 0, 13, 5, 9}},
      {"11:59:59 p.m.", {true, 0, 0, 0, 23, 59, 59}},
      {"12:00 A.M.", {true, 0, 0, 0, 0, 0, 0}},
      {"9:00a", {true, 0, 0, 0, 9, 0, 0}},
      {"9:00 Apples", {true, 0, 0, 0, 9, 0, 0}},  // "A" is a marker; the rest is left
      {"9:00 xyz", {true, 0, 0, 0, 9, 0, 0}},     // another letter ends the time
      {"12/7/2013, 10:00", {true, 12, 7, 2013, 10, 0, 0}},
      {"12/7/2013:10:00", {true, 12, 7, 2013, 10, 0, 0}},
      {"December 2013 3:04:05", {true, 12, 1, 2013, 3, 4, 5}},
      {"7-Dec-2013 3:04:05p", {true, 12, 7, 2013, 15, 4, 5}},
      {"12/7/13 3:04:05p", {true, 12, 7, 2013, 15, 4, 5}},
      {"25:00", {false, 0, 0, 0, 25, 0, 0}},  // out of range: the values read are kept
      {"10:60", {false, 0, 0, 0, 10, 60, 0}},
      {"10:30:60", {false, 0, 0, 0, 10, 30, 60}},
      {"13:00 pm", {true, 0, 0, 0, 13, 0, 0}},  // pm adds 12 only below 12
      {"10", {false, 0, 0, 0, -1, -1, -1}},
      {"", {false, 0, 0, 0, -1, -1, -1}},
      {"x10:30", {false, 0, 0, 0, -1, -1, -1}},
      {"12/7/2013 noon", {false, 12, 7, 2013, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    DateTime t;
    EXPECT_EQ(t.Parse(c.text), c.want.result) << c.text;
    EXPECT_EQ(t.date.month, c.want.month) << c.text;
    EXPECT_EQ(t.date.day, c.want.day) << c.text;
    EXPECT_EQ(t.date.year, c.want.year) << c.text;
    EXPECT_EQ(t.hour, c.want.hour) << c.text;
    EXPECT_EQ(t.minute, c.want.minute) << c.text;
    EXPECT_EQ(t.second, c.want.second) << c.text;
    if (c.want.month == 0) {
      EXPECT_TRUE(t.date.IsEmpty()) << c.text;
    }
  }
}

TEST(DateTimeParse, NullText) {
  DateTime t;
  EXPECT_FALSE(t.Parse(nullptr));
  EXPECT_TRUE(t.date.IsEmpty());
  EXPECT_EQ(t.hour, -1);
}

// The local time of a UTC wall-clock time, by the running zone's current offset.
DateTime LocalOf(int month, int day, int year, int hour, int minute) {
  DateTime t;
  t.Set(month, day, year, hour, minute, 0);
  t.AddMinutes(LocalUtcOffsetMinutes());
  return t;
}

TEST(DateTimeParse, ZoneOffsetsBecomeLocalTime) {
  struct Case {
    const char* text;
    DateTime want;
  } cases[] = {
      {"2013-12-07 10:00 -0500", LocalOf(12, 7, 2013, 15, 0)},
      {"2013-12-07 16:30 +0130", LocalOf(12, 7, 2013, 15, 0)},
      {"2013-12-07 10:00 -0530", LocalOf(12, 7, 2013, 15, 30)},
      {"2013-12-07 22:00 -0500", LocalOf(12, 8, 2013, 3, 0)},
      {"2013-12-08 01:00:00 +0300", LocalOf(12, 7, 2013, 22, 0)},
      {"Dec 31 2013 23:30 -0100", LocalOf(1, 1, 2014, 0, 30)},
  };
  for (const Case& c : cases) {
    DateTime t;
    EXPECT_TRUE(t.Parse(c.text)) << c.text;
    EXPECT_EQ(t.Compare(c.want, true), 0)
        << c.text << " gave " << t.Format("m/d/yy HH:ii:ss").Text() << ", want "
        << c.want.Format("m/d/yy HH:ii:ss").Text();
  }
}

TEST(DateTimeParse, ZeroOffsetLeavesTheTime) {
  for (const char* text : {"2013-12-07 10:00 +0000", "2013-12-07 10:00 -0000", "2013-12-07 10:00 +",
                           "2013-12-07 10:00"}) {
    DateTime t;
    EXPECT_TRUE(t.Parse(text)) << text;
    EXPECT_EQ(t.date.day, 7) << text;
    EXPECT_EQ(t.hour, 10) << text;
    EXPECT_EQ(t.minute, 0) << text;
  }
}

TEST(DateTimeParse, OffsetOnATimeAloneKeepsTheDateEmpty) {
  // In every zone but UTC-12 the offset carries the time across midnight; there is no date to
  // move, and none may appear.
  DateTime t;
  EXPECT_TRUE(t.Parse("23:30 -1200"));
  EXPECT_TRUE(t.date.IsEmpty());
  EXPECT_EQ(t.date.day_number, 0);
  EXPECT_TRUE(t.IsTimeValid());
}

TEST(DateTimeParse, FormatThenParseRoundTrips) {
  const char* const formats[] = {"d-M-yy h:ii:ssap", "m/d/y h:ii:ssap", "m/d/yy HH:ii:ss",
                                 "WW, MM D, yy h:ii:ss AP", "yy-mm-dd HH:ii:ss"};
  DateTime t;
  t.Set(1, 31, 2014, 0, 0, 0);
  for (int step = 0; step < 40; ++step) {
    t.AddMinutes(12345);
    for (const char* format : formats) {
      String text = t.Format(format);
      DateTime back;
      EXPECT_TRUE(back.Parse(text.Text())) << text.Text();
      EXPECT_EQ(back.Compare(t, true), 0) << format << ": " << text.Text();
    }
  }
}

}  // namespace
}  // namespace core
