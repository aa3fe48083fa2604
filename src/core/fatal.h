// The fatal path: the one way in which an impossible state ends the process, and the
// out-of-memory handler that every failed allocation reaches.
#pragma once

#include <cstddef>

namespace core {

// Formats the message (at most 4,095 characters) and, on the first fatal error only, sets the
// fatal-in-progress flag, runs the clean-up callbacks (at most 100, each removed before it is
// called, exceptions ignored) and calls the fatal message handler. Then the process ends with
// exit code 1 through the run-time library's exit. Never returns.
[[noreturn]] void Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "Internal Fatal Error\r\nModule: %s\r\nLine: %d".
[[noreturn]] void FatalAt(const char* module, int line);
#define FATAL_HERE() ::core::FatalAt(__FILE__, __LINE__)

using FatalHandler = void (*)(const char* message);
// Replaces the fatal message handler; returns the previous one.
FatalHandler SetFatalHandler(FatalHandler handler);
void AddFatalCleanup(void (*callback)());
bool FatalInProgress();

// Application name used by the default fatal box caption "FATAL ERROR - %s" and by the
// installer's boxes. Default "Vantorell Setup". The pointer must stay valid.
void SetApplicationName(const char* name);
const char* ApplicationName();

// Out-of-memory advice, default "Make sure the hard drive is not full.".
void SetMemoryAdvice(const char* text);
bool OutOfMemoryOccurred();

// An object that can give memory back when an allocation fails.
class MemoryRelease {
 public:
  MemoryRelease();           // registers itself
  virtual ~MemoryRelease();  // unregisters itself
  virtual bool FreeMemory() = 0;  // true when something was freed
};

// The out-of-memory handler: true when a retry is due; otherwise it ends in Fatal with the
// "Out Of Memory" report. Called by Allocate/Reallocate and by operator new.
bool HandleOutOfMemory(size_t requested);

// Plain block allocator used by String and Vector; failures go through HandleOutOfMemory
// (retried while it asks for a retry). With the new mode switched off (SetNewMode(false)) a
// failure returns null instead. Reallocate(p, 0) frees and returns null.
void* Allocate(size_t size);
void* Reallocate(void* block, size_t size);
void Free(void* block);
// Returns the previous mode.
bool SetNewMode(bool call_handler);

}  // namespace core
