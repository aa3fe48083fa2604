// The Windows side of the date layer: kernel32's optional time-zone entry points (and
// MoveFileExA, which the deferred file operations use), looked up by name once at start-up, and
// the file-time conversions with an explicit zone function.
#pragma once

#include "core/date.h"
#include "core/win32.h"

namespace core {

using SystemTimeToTzSpecificLocalTimeFn = BOOL(WINAPI*)(const TIME_ZONE_INFORMATION*,
                                                        const SYSTEMTIME*, SYSTEMTIME*);
using TzSpecificLocalTimeToSystemTimeFn = BOOL(WINAPI*)(const TIME_ZONE_INFORMATION*,
                                                        const SYSTEMTIME*, SYSTEMTIME*);
using MoveFileExAFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);

// kernel32's optional entry points; each is null where the system lacks it.
struct OptionalKernelFunctions {
  SystemTimeToTzSpecificLocalTimeFn system_time_to_tz_specific_local_time;
  TzSpecificLocalTimeToSystemTimeFn tz_specific_local_time_to_system_time;
  MoveFileExAFn move_file_ex;
};

// The table, looked up once (during static initialisation) and never changed afterwards.
const OptionalKernelFunctions& OptionalKernel();

// UtcFileTimeToLocal with the given zone function, the current TIME_ZONE_INFORMATION and the
// daylight-saving rule of the file's own date; a null function takes FileTimeToLocalFileTime
// (the bias in force now). False and *local unchanged when a Windows call fails.
bool UtcFileTimeToLocalWith(const FILETIME& utc, FILETIME* local,
                            SystemTimeToTzSpecificLocalTimeFn convert);
// LocalToUtcFileTime with the given zone function; null takes LocalFileTimeToFileTime.
bool LocalToUtcFileTimeWith(const FILETIME& local, FILETIME* utc,
                            TzSpecificLocalTimeToSystemTimeFn convert);

}  // namespace core
