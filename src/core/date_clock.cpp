// The local clock of the host build (the Windows build reads it in date_win32.cpp).
#ifndef _WIN32

#include <ctime>

#include "core/date.h"

namespace core {
namespace {

std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

int LocalUtcOffsetMinutes() { return static_cast<int>(LocalNow().tm_gmtoff / 60); }

Date Date::Today() {
  std::tm local = LocalNow();
  Date today;
  today.Set(local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
  return today;
}

DateTime DateTime::Now() {
  std::tm local = LocalNow();
  DateTime now;
  now.Set(local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min,
          local.tm_sec > 59 ? 59 : local.tm_sec);
  return now;
}

}  // namespace core

#endif  // !_WIN32
