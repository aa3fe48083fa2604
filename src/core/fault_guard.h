// A guard against a processor fault inside a call into code that may crash (a shell extension,
// a COM server, a system library with a damaged argument).
//
// A fault skips the clean-up of everything inside the guarded call: the guard jumps straight
// back to its own frame, past the frames of fn and of what it called, so their destructors and
// clean-up code never run (no holder closes its handle, no COM reference is released, no lock
// taken inside is given back). The engine lives with that as follows:
// - What must be freed on both paths is held by the caller, outside the guard, and only used
//   inside it: the setup library of the driver packages is loaded, held and freed around the
//   guarded calls that use it.
// - What only the guarded call can load stays loaded when it faults, on purpose: a COM server's
//   library is loaded inside the guard (its start-up code may fault too) and is never freed after
//   a fault, as its state is unknown and its own clean-up code could fault again outside the
//   guard; a type library's reference is not released either. The process ends soon after, and
//   its end frees them.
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
