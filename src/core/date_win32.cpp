// The Windows clock and the file-time conversions of the date layer.
#include "core/date_win32.h"
#include "core/system_library.h"

namespace core {
namespace {

// Reads the Windows local clock and converts file times between UTC, local time and the separate
// fields of a FileTimestamp. Both conversion directions take their zone function from one table of
// kernel32 entry points, which is filled once and then shared. The field methods build on them:
// reading a UTC file time converts to local and then splits it, while writing joins the fields and
// then converts to UTC. Windows failures in these conversions come back as false, with the result
// left unwritten.
OptionalKernelFunctions LookUpKernelFunctions() {
  // GetModuleHandleA takes no reference, so there is nothing to free; kernel32 stays loaded for
  // the life of the process, which keeps the stored pointers valid.
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  OptionalKernelFunctions table;
  table.system_time_to_tz_specific_local_time =
      FindProc<SystemTimeToTzSpecificLocalTimeFn>(kernel, "SystemTimeToTzSpecificLocalTime");
  table.tz_specific_local_time_to_system_time =
      FindProc<TzSpecificLocalTimeToSystemTimeFn>(kernel, "TzSpecificLocalTimeToSystemTime");
  table.move_file_ex = FindProc<MoveFileExAFn>(kernel, "MoveFileExA");
  return table;
}

// Looks the table up during static initialisation, so that it is settled before any thread runs.
[[maybe_unused]] const OptionalKernelFunctions& startup_lookup = OptionalKernel();

DateTime FromSystemTime(const SYSTEMTIME& st) {
  DateTime time;
  time.Set(st.wMonth, st.wDay, st.wYear, st.wHour, st.wMinute, st.wSecond);
  return time;
}

void SetFields(FileTimestamp* stamp, const SYSTEMTIME& st) {
  stamp->year = st.wYear;
  stamp->month = st.wMonth;
  stamp->day = st.wDay;
  stamp->hour = st.wHour;
  stamp->minute = st.wMinute;
  stamp->second = st.wSecond;
}

}  // namespace

const OptionalKernelFunctions& OptionalKernel() {
  // Being local to the function, the table is built by the first call, so a static initialiser in
  // another file that runs earlier still gets a filled one.
  static const OptionalKernelFunctions table = LookUpKernelFunctions();
  return table;
}

// Windows defines the bias as UTC minus local time, hence the negation: Bias 300 with DaylightBias
// -60 gives -240, four hours behind UTC.
int LocalUtcOffsetMinutes() {
  TIME_ZONE_INFORMATION zone = {};
  DWORD id = GetTimeZoneInformation(&zone);
  if (id == TIME_ZONE_ID_DAYLIGHT) return -(zone.Bias + zone.DaylightBias);
  return -(zone.Bias + zone.StandardBias);
}

Date Date::Today() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  // The current year is above 100, so Set leaves it alone.
  Date today;
  today.Set(st.wMonth, st.wDay, st.wYear);
  return today;
}

DateTime DateTime::Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return FromSystemTime(st);
}

bool UtcFileTimeToLocalWith(const FILETIME& utc, FILETIME* local,
                            SystemTimeToTzSpecificLocalTimeFn convert) {
  TIME_ZONE_INFORMATION zone = {};
  // A failed zone query takes the same fallback as a null function.
  if (convert != nullptr && GetTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID) {
    SYSTEMTIME utc_st;
    SYSTEMTIME local_st;
    FILETIME result;
    // The steps run in order and stop at the first failure. Working in a local result keeps the
    // caller's value intact until all three succeed.
    if (!FileTimeToSystemTime(&utc, &utc_st) || !convert(&zone, &utc_st, &local_st) ||
        !SystemTimeToFileTime(&local_st, &result)) {
      return false;
    }
    *local = result;
    return true;
  }
  FILETIME result;
  if (!FileTimeToLocalFileTime(&utc, &result)) return false;
  *local = result;
  return true;
}

bool LocalToUtcFileTimeWith(const FILETIME& local, FILETIME* utc,
                            TzSpecificLocalTimeToSystemTimeFn convert) {
  TIME_ZONE_INFORMATION zone = {};
  // Mirrors the UTC-to-local direction, including the fallback to the current bias.
  if (convert != nullptr && GetTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID) {
    SYSTEMTIME local_st;
    SYSTEMTIME utc_st;
    FILETIME result;
    if (!FileTimeToSystemTime(&local, &local_st) || !convert(&zone, &local_st, &utc_st) ||
        !SystemTimeToFileTime(&utc_st, &result)) {
      return false;
    }
    *utc = result;
    return true;
  }
  FILETIME result;
  if (!LocalFileTimeToFileTime(&local, &result)) return false;
  *utc = result;
  return true;
}

bool UtcFileTimeToLocal(const FILETIME& utc, FILETIME* local) {
  return UtcFileTimeToLocalWith(utc, local, OptionalKernel().system_time_to_tz_specific_local_time);
}

bool LocalToUtcFileTime(const FILETIME& local, FILETIME* utc) {
  return LocalToUtcFileTimeWith(local, utc, OptionalKernel().tz_specific_local_time_to_system_time);
}

// The fields change only after the conversion succeeds; milliseconds are dropped.
bool FileTimestamp::SetFromFileTime(const FILETIME& file_time) {
  SYSTEMTIME st;
  if (!FileTimeToSystemTime(&file_time, &st)) return false;
  SetFields(this, st);
  return true;
}

bool FileTimestamp::SetLocalFromFileTime(const FILETIME& utc) {
  FILETIME local;
  if (!UtcFileTimeToLocal(utc, &local)) return false;
  return SetFromFileTime(local);
}

bool FileTimestamp::ToFileTime(FILETIME* out) const {
  // Checked before the casts below: a year of 67560 would otherwise become 2024.
  const int32_t fields[6] = {year, month, day, hour, minute, second};
  for (int32_t field : fields) {
    // A field that does not fit a WORD would wrap into another, valid-looking time.
    if (field < 0 || field > 0xFFFF) return false;
  }
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  // SystemTimeToFileTime ignores the weekday, so zero serves for every date.
  st.wDayOfWeek = 0;
  st.wDay = static_cast<WORD>(day);
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second);
  st.wMilliseconds = 0;
  FILETIME result;
  // Values that fit a WORD but form no date, such as month 13, are rejected here.
  if (!SystemTimeToFileTime(&st, &result)) return false;
  *out = result;
  return true;
}

// Takes the fields as local time, the inverse of SetLocalFromFileTime to whole seconds.
bool FileTimestamp::ToUtcFileTime(FILETIME* utc) const {
  FILETIME local;
  if (!ToFileTime(&local)) return false;
  return LocalToUtcFileTime(local, utc);
}

}  // namespace core
