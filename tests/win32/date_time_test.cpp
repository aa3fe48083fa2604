// File-time conversions, the local clock and the time-zone rules, for real under Wine. The DST
// cases need a zone with daylight saving: the suite runs a second time with TZ=Europe/Berlin.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/date.h"
#include "core/date_win32.h"

namespace core {
namespace {

FILETIME Ticks(uint64_t ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

uint64_t TicksOf(const FILETIME& ft) {
  return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}

constexpr uint64_t kTicksPerSecond = 10000000;
constexpr uint64_t kTicksPerMinute = 60 * kTicksPerSecond;
// 7 December 2013 15:04:05.678 UTC.
constexpr uint64_t kSampleTicks = 0x1cef35d92292080ull + 678 * 10000;
// Noon UTC on 15 January and 15 July 2013.
constexpr uint64_t kJanuaryNoon = 0x1cdf317d8296000ull;
constexpr uint64_t kJulyNoon = 0x1ce8152d4ee2000ull;

FileTimestamp Stamp(int year, int month, int day, int hour, int minute, int second) {
  return {year, month, day, hour, minute, second};
}

std::string Text(const FileTimestamp& t) {
  char buffer[64];
  snprintf(buffer, sizeof(buffer), "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(t.year),
           static_cast<int>(t.month), static_cast<int>(t.day), static_cast<int>(t.hour),
           static_cast<int>(t.minute), static_cast<int>(t.second));
  return buffer;
}

bool Same(const FileTimestamp& a, const FileTimestamp& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

// Minutes that local time is ahead of UTC at the given UTC file time, by the zone function, to
// the nearest minute (the way through SYSTEMTIME drops the ticks below a millisecond).
int64_t LocalAheadMinutes(uint64_t utc_ticks, SystemTimeToTzSpecificLocalTimeFn convert) {
  FILETIME local;
  EXPECT_TRUE(UtcFileTimeToLocalWith(Ticks(utc_ticks), &local, convert));
  int64_t ahead = static_cast<int64_t>(TicksOf(local)) - static_cast<int64_t>(utc_ticks);
  int64_t half = static_cast<int64_t>(kTicksPerMinute / 2);
  return (ahead + (ahead >= 0 ? half : -half)) / static_cast<int64_t>(kTicksPerMinute);
}

TEST(DateTimeWinConvert, FieldsOfAUtcFileTime) {
  FileTimestamp t;
  ASSERT_TRUE(t.SetFromFileTime(Ticks(kSampleTicks)));
  EXPECT_EQ(Text(t), "2013-12-07 15:04:05");

  // Back to a file time: the milliseconds are gone.
  FILETIME ft;
  ASSERT_TRUE(t.ToFileTime(&ft));
  EXPECT_EQ(TicksOf(ft), kSampleTicks - 678 * 10000);

  // The first representable instant.
  ASSERT_TRUE(t.SetFromFileTime(Ticks(0)));
  EXPECT_EQ(Text(t), "1601-01-01 00:00:00");

  DateTime as_date_time;
  as_date_time.Set(Stamp(2013, 12, 7, 15, 4, 5));
  EXPECT_EQ(as_date_time.Format("d-M-yy h:ii:ssap"), "7-Dec-2013 3:04:05p");
}

TEST(DateTimeWinConvert, FailuresLeaveTheDestination) {
  const FileTimestamp before = Stamp(1999, 1, 2, 3, 4, 5);
  const FILETIME beyond = Ticks(0x8000000000000000ull);  // FileTimeToSystemTime refuses it

  FileTimestamp t = before;
  EXPECT_FALSE(t.SetFromFileTime(beyond));
  EXPECT_TRUE(Same(t, before)) << Text(t);
  EXPECT_FALSE(t.SetLocalFromFileTime(beyond));
  EXPECT_TRUE(Same(t, before)) << Text(t);

  struct Case {
    FileTimestamp stamp;
    const char* why;
  } refused[] = {
      {Stamp(2013, 13, 1, 0, 0, 0), "month 13"},
      {Stamp(2013, 2, 30, 0, 0, 0), "30 February"},
      {Stamp(2013, 12, 7, 24, 0, 0), "hour 24"},
      {Stamp(2013, 12, 7, -1, -1, -1), "no time"},
      {Stamp(0, 0, 0, 10, 0, 0), "no date"},
      {Stamp(1600, 12, 31, 0, 0, 0), "before 1601"},
      {Stamp(65536 + 2013, 12, 7, 0, 0, 0), "a year that would wrap into 2013"},
      {Stamp(2013, 12, 7 + 65536, 0, 0, 0), "a day that would wrap into 7"},
  };
  const FILETIME sentinel = Ticks(0x0123456789ABCDEFull);
  for (const Case& c : refused) {
    FILETIME ft = sentinel;
    EXPECT_FALSE(c.stamp.ToFileTime(&ft)) << c.why;
    EXPECT_EQ(TicksOf(ft), TicksOf(sentinel)) << c.why;
    EXPECT_FALSE(c.stamp.ToUtcFileTime(&ft)) << c.why;
    EXPECT_EQ(TicksOf(ft), TicksOf(sentinel)) << c.why;
  }

  FILETIME out = sentinel;
  EXPECT_FALSE(UtcFileTimeToLocal(beyond, &out));
  EXPECT_EQ(TicksOf(out), TicksOf(sentinel));
  EXPECT_FALSE(LocalToUtcFileTime(beyond, &out));
  EXPECT_EQ(TicksOf(out), TicksOf(sentinel));
}

TEST(DateTimeWinConvert, LocalRoundTripsToTheSecond) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const uint64_t instants[] = {kSampleTicks, kJanuaryNoon, kJulyNoon, TicksOf(now)};
  for (uint64_t utc : instants) {
    FileTimestamp local;
    ASSERT_TRUE(local.SetLocalFromFileTime(Ticks(utc)));
    FILETIME back;
    ASSERT_TRUE(local.ToUtcFileTime(&back)) << Text(local);
    EXPECT_EQ(TicksOf(back), utc - utc % kTicksPerSecond) << Text(local);
  }
}

TEST(DateTimeWinClock, NowAndOffsetAgreeWithTheSystemClock) {
  SYSTEMTIME utc_st;
  GetSystemTime(&utc_st);
  DateTime now = DateTime::Now();
  FILETIME utc_ft;
  ASSERT_TRUE(SystemTimeToFileTime(&utc_st, &utc_ft));
  FileTimestamp utc;
  ASSERT_TRUE(utc.SetFromFileTime(utc_ft));
  DateTime utc_time;
  utc_time.Set(utc);

  // Local minus UTC, to the nearest minute, is the offset in force now.
  int64_t ahead = now.TotalSeconds() - utc_time.TotalSeconds();
  int64_t ahead_minutes = (ahead + (ahead >= 0 ? 30 : -30)) / 60;
  EXPECT_EQ(ahead_minutes, LocalUtcOffsetMinutes());

  // The local file time of "now" is the local clock.
  FileTimestamp local;
  ASSERT_TRUE(local.SetLocalFromFileTime(utc_ft));
  DateTime local_time;
  local_time.Set(local);
  int64_t drift = now.TotalSeconds() - local_time.TotalSeconds();
  EXPECT_LE(drift < 0 ? -drift : drift, 2) << Text(local);

  EXPECT_EQ(Date::Today().day_number, now.date.day_number);
}

TEST(DateTimeWinZone, ZoneFunctionsAreLookedUpOnce) {
  const OptionalKernelFunctions& table = OptionalKernel();
  EXPECT_EQ(&table, &OptionalKernel());
  // Wine's kernel32, like every Windows from XP on, has all three.
  EXPECT_NE(table.system_time_to_tz_specific_local_time, nullptr);
  EXPECT_NE(table.tz_specific_local_time_to_system_time, nullptr);
  EXPECT_NE(table.move_file_ex, nullptr);
}

TEST(DateTimeWinZone, FallbackUsesTheBiasInForceNow) {
  // Without the zone functions every date gets today's offset.
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  for (uint64_t utc : {kJanuaryNoon, kJulyNoon, TicksOf(now)}) {
    EXPECT_EQ(LocalAheadMinutes(utc, nullptr), LocalUtcOffsetMinutes());
    FILETIME local;
    ASSERT_TRUE(UtcFileTimeToLocalWith(Ticks(utc), &local, nullptr));
    FILETIME back;
    ASSERT_TRUE(LocalToUtcFileTimeWith(local, &back, nullptr));
    EXPECT_EQ(TicksOf(back), utc);
  }
  // For the present moment both ways agree.
  EXPECT_EQ(
      LocalAheadMinutes(TicksOf(now), nullptr),
      LocalAheadMinutes(TicksOf(now), OptionalKernel().system_time_to_tz_specific_local_time));
}

// The zone in effect, with its daylight-saving facts; false when it has no daylight saving.
bool ZoneWithDaylightSaving(TIME_ZONE_INFORMATION* zone) {
  *zone = {};
  DWORD id = GetTimeZoneInformation(zone);
  return id != TIME_ZONE_ID_INVALID && zone->StandardDate.wMonth != 0 &&
         zone->DaylightDate.wMonth != 0 && zone->DaylightBias != 0;
}

#define SKIP_WITHOUT_DAYLIGHT_SAVING(zone)                                               \
  if (!ZoneWithDaylightSaving(&zone)) {                                                  \
    GTEST_SKIP() << "the time zone in effect has no daylight saving (bias " << zone.Bias \
                 << "); the wine.win32.tz run sets TZ=Europe/Berlin for this";           \
  }

TEST(DateTimeWinDst, EachFileTakesTheRuleOfItsOwnDate) {
  TIME_ZONE_INFORMATION zone;
  SKIP_WITHOUT_DAYLIGHT_SAVING(zone);
  // In the northern hemisphere daylight saving starts before it ends in the year: July is summer.
  bool northern = zone.DaylightDate.wMonth < zone.StandardDate.wMonth;
  int64_t standard = -(zone.Bias + zone.StandardBias);
  int64_t daylight = -(zone.Bias + zone.DaylightBias);
  SystemTimeToTzSpecificLocalTimeFn convert =
      OptionalKernel().system_time_to_tz_specific_local_time;
  ASSERT_NE(convert, nullptr);
  EXPECT_EQ(LocalAheadMinutes(kJulyNoon, convert), northern ? daylight : standard);
  EXPECT_EQ(LocalAheadMinutes(kJanuaryNoon, convert), northern ? standard : daylight);
  EXPECT_NE(LocalAheadMinutes(kJulyNoon, convert), LocalAheadMinutes(kJanuaryNoon, convert));
  // The offset in force now is one of the two.
  int now = LocalUtcOffsetMinutes();
  EXPECT_TRUE(now == standard || now == daylight) << now;
}

TEST(DateTimeWinDst, CentralEuropeanValues) {
  TIME_ZONE_INFORMATION zone;
  SKIP_WITHOUT_DAYLIGHT_SAVING(zone);
  if (zone.Bias != -60 || zone.DaylightBias != -60) {
    GTEST_SKIP() << "not a Central European zone (bias " << zone.Bias << ")";
  }
  FileTimestamp local;
  ASSERT_TRUE(local.SetLocalFromFileTime(Ticks(kJulyNoon)));
  EXPECT_EQ(Text(local), "2013-07-15 14:00:00");
  ASSERT_TRUE(local.SetLocalFromFileTime(Ticks(kJanuaryNoon)));
  EXPECT_EQ(Text(local), "2013-01-15 13:00:00");

  FILETIME utc;
  ASSERT_TRUE(Stamp(2013, 7, 15, 14, 0, 0).ToUtcFileTime(&utc));
  EXPECT_EQ(TicksOf(utc), kJulyNoon);
  ASSERT_TRUE(Stamp(2013, 1, 15, 13, 0, 0).ToUtcFileTime(&utc));
  EXPECT_EQ(TicksOf(utc), kJanuaryNoon);

  // The last Sunday of March 2013 (the 31st): 00:59:59 UTC is still winter time, 01:00 UTC is
  // already summer time (02:00 local becomes 03:00).
  FileTimestamp before;
  FileTimestamp after;
  FILETIME switch_ft;
  ASSERT_TRUE(Stamp(2013, 3, 31, 1, 0, 0).ToFileTime(&switch_ft));
  ASSERT_TRUE(before.SetLocalFromFileTime(Ticks(TicksOf(switch_ft) - kTicksPerSecond)));
  ASSERT_TRUE(after.SetLocalFromFileTime(switch_ft));
  EXPECT_EQ(Text(before), "2013-03-31 01:59:59");
  EXPECT_EQ(Text(after), "2013-03-31 03:00:00");

  // The fallback applies today's offset to both dates: one of them is off by the hour.
  int64_t july = LocalAheadMinutes(kJulyNoon, nullptr);
  int64_t january = LocalAheadMinutes(kJanuaryNoon, nullptr);
  EXPECT_EQ(july, january);
  EXPECT_TRUE(july == 60 || july == 120) << july;
}

}  // namespace
}  // namespace core
