// The crash handler's entry: the process's unhandled-exception filter, which fills the crash
// record and hands it to the handler installed at start-up (the installer's is in
// crash_reporter.h).
#pragma once

#include <cstdint>

#include "engine/crash_report.h"

namespace engine {

// Called with the crash record on the faulting thread. Its result becomes the filter's: 1 = the
// exception is handled and the process ends, 0 = the system's own handling continues.
using CrashHandler = int (*)(const CrashRecord& record);

#ifdef _WIN32
// Keeps the handler and installs the process's unhandled-exception filter; the calling thread is
// taken as the main thread. Called first thing at start, on the main thread.
//
// The filter passes breakpoints, single steps, non-continuable exceptions and the compiler's
// language exceptions on at once (0). A stack overflow is reported on a stack pointer moved
// 65,536 bytes toward the faulting thread's older frames, which are never resumed, and the
// filter's own stack pointer is restored before it returns. A fault on one of the engine's
// worker threads gives 1 at once (the worker's own handler takes over). Without a handler, or
// while another thread's report is being made, the result is 0. A fault inside the handler on
// the thread that is making the report ends the process at once with that fault's code.
void InstallCrashHandler(CrashHandler handler);

// The id of the thread that installed the handler (the main thread); 0 before.
uint32_t MainThreadId();
#endif

}  // namespace engine
