// The Windows GUI entry point of the engine.
#include <cstdlib>

#include "app/entry.h"
#include "core/win32.h"

// A GUI program has no console to print the run-time library's "terminate called after
// throwing" text on, so its termination handler only aborts. Defining it here keeps the
// library's verbose handler, and the symbol demangler that handler drags in (some 46 KB), out of
// the engine.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_tail, int) {
  app::RunEntry(instance, command_tail);
}
