// A guard against a processor fault inside a call into code that may crash (a shell extension,
// a COM server, a system library with a damaged argument).
#pragma once

#ifdef _WIN32
namespace core {

// Calls fn(context) on this thread and returns true; false when a processor fault (access
// violation, illegal or privileged instruction, division by zero, misalignment, stack overflow,
// page error) that the called code did not handle itself ended it. The thread's last error is
// what fn left. Guards nest.
bool CallWithFaultGuard(void (*fn)(void* context), void* context);

}  // namespace core
#endif
