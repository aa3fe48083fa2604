// The fatal path: the one way in which an impossible state ends the process, and the
// out-of-memory handler that every failed allocation reaches.
#pragma once

#include <cstddef>

#include "core/c_format.h"

namespace core {

// Formats the message (at most 4,095 characters) and, on the first fatal error only, sets the
// fatal-in-progress flag, runs the clean-up callbacks (at most 100, each removed before it is
// called, exceptions ignored) and calls the fatal message handler. Then the process ends with
// exit code 1 through the run-time library's exit. Never returns.
[[noreturn]] void Fatal(const char* format, ...) CORE_C_FORMAT(1, 2);
// "Internal Fatal Error\r\nModule: %s\r\nLine: %d".
[[noreturn]] void FatalAt(const char* module, int line);
#define FATAL_HERE() ::core::FatalAt(__FILE__, __LINE__)

using FatalHandler = void (*)(const char* message);
// Replaces the fatal message handler; returns the previous one. A null handler shows nothing.
FatalHandler SetFatalHandler(FatalHandler handler);
// The library's default fatal message handler, installed before the entry point runs: on
// Windows the "FATAL ERROR - <application name>" message box, on the host a line on stderr.
void DefaultFatalHandler(const char* message);

// Most clean-up callbacks kept (and run) by the fatal path.
constexpr int kMaxFatalCleanups = 100;
// Registers a callback for the first fatal error; the most recently added runs first. Returns
// false (and keeps nothing) when kMaxFatalCleanups callbacks are already registered.
bool AddFatalCleanup(void (*callback)());
// True from the first fatal error on.
bool FatalInProgress();

// Application name used by the default fatal box caption "FATAL ERROR - %s" and by the
// installer's boxes. Default "Vantorell Setup". The pointer must stay valid.
void SetApplicationName(const char* name);
const char* ApplicationName();

// Out-of-memory advice, default "Make sure the hard drive is not full.". The pointer must stay
// valid; null restores the default.
void SetMemoryAdvice(const char* text);
const char* MemoryAdvice();
// True once the out-of-memory handler has run.
bool OutOfMemoryOccurred();

// Most retries the out-of-memory handler grants in the life of the process.
constexpr int kMaxMemoryRetries = 50000;

// An object that can give memory back when an allocation fails. Registration is intrusive (no
// allocation), so objects may be made and destroyed at any time on the owning thread.
class MemoryRelease {
 public:
  MemoryRelease();           // registers itself
  virtual ~MemoryRelease();  // unregisters itself
  MemoryRelease(const MemoryRelease&) = delete;
  MemoryRelease& operator=(const MemoryRelease&) = delete;
  virtual bool FreeMemory() = 0;  // true when something was freed

 private:
  friend bool HandleOutOfMemory(size_t requested);
  MemoryRelease* prev_;
  MemoryRelease* next_;
};

// The out-of-memory handler: sets the out-of-memory flag; while the process-wide retry counter
// stays within kMaxMemoryRetries it asks every MemoryRelease to free memory and returns true
// (retry due) when one did. Otherwise it ends in Fatal with the "Out Of Memory" report (advice,
// requested size, stack words). Called by Allocate/Reallocate and by operator new.
bool HandleOutOfMemory(size_t requested);

// Plain block allocator used by String and Vector; failures go through HandleOutOfMemory
// (retried while it asks for a retry). With the new mode switched off (SetNewMode(false)) a
// failure returns null instead. Allocate(0) returns a valid, unique block. Reallocate(p, 0)
// frees and returns null; Reallocate(nullptr, n) is Allocate(n). A failed Reallocate (only with
// the new mode off) leaves the old block valid.
void* Allocate(size_t size);
void* Reallocate(void* block, size_t size);
void Free(void* block);  // null is ignored
// Switches the call of the handler on failed block allocations; returns the previous mode.
bool SetNewMode(bool call_handler);

}  // namespace core
