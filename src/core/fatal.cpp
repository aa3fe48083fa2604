// The fatal path: message formatting, the clean-up callbacks, the message handler and the exit.
#include "core/fatal.h"

#include "core/c_format.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace core {
namespace {

constexpr int kFatalBufferSize = 4096;

// Plain process-wide state, constant-initialised so that it is valid before any constructor.
bool g_fatal_in_progress = false;
FatalHandler g_handler = &DefaultFatalHandler;
void (*g_cleanups[kMaxFatalCleanups])() = {};
int g_cleanup_count = 0;
const char* g_application_name = "Vantorell Setup";

void RunCleanups() {
  for (int runs = 0; runs < kMaxFatalCleanups && g_cleanup_count > 0; ++runs) {
    void (*callback)() = g_cleanups[--g_cleanup_count];
    g_cleanups[g_cleanup_count] = nullptr;
#if defined(__cpp_exceptions)
    try {
      callback();
    } catch (...) {
    }
#else
    callback();  // built without exceptions (the Windows build): nothing can throw here
#endif
  }
}

}  // namespace

void Fatal(const char* format, ...) {
  char message[kFatalBufferSize];
  va_list args;
  va_start(args, format);
  int written = FormatV(message, sizeof(message), format ? format : "", args);
  va_end(args);
  if (written < 0) message[0] = '\0';

  if (!g_fatal_in_progress) {
    g_fatal_in_progress = true;
    RunCleanups();
    FatalHandler handler = g_handler;
    if (handler != nullptr) {
      // An exception leaving the handler must not unwind out of a function that never returns.
#if defined(__cpp_exceptions)
      try {
        handler(message);
      } catch (...) {
      }
#else
      handler(message);
#endif
    }
  }
  std::exit(1);
}

void FatalAt(const char* module, int line) {
  Fatal("Internal Fatal Error\r\nModule: %s\r\nLine: %d", module ? module : "", line);
}

FatalHandler SetFatalHandler(FatalHandler handler) {
  FatalHandler previous = g_handler;
  g_handler = handler;
  return previous;
}

bool AddFatalCleanup(void (*callback)()) {
  if (callback == nullptr || g_cleanup_count >= kMaxFatalCleanups) return false;
  g_cleanups[g_cleanup_count++] = callback;
  return true;
}

bool FatalInProgress() { return g_fatal_in_progress; }

void SetApplicationName(const char* name) { g_application_name = name ? name : ""; }

const char* ApplicationName() { return g_application_name; }

#ifndef _WIN32
// On the host there is no message box: the text goes to stderr, one line at the end.
void DefaultFatalHandler(const char* message) {
  std::fprintf(stderr, "FATAL ERROR - %s\n%s\n", g_application_name, message);
  std::fflush(stderr);
}
#endif

}  // namespace core
