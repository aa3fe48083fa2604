// Loading DLLs without taking one that was planted beside the installer or in the current folder.
#pragma once

#ifdef _WIN32
#include "core/string.h"
#include "core/win32.h"

namespace core {

// Loads an optional system library (a file name such as "msi.dll") from the system folder only:
// with the system-folder search flag where the loader knows it, else by its full path in the
// system folder. Null when it cannot be loaded.
HMODULE LoadSystemLibrary(const char* name);
// Loads a product's library by its full path, the libraries it imports being found in its own
// folder first (the process's default search is limited to the system folder at start-up, which
// would miss what a product ships beside a DLL). Null when it cannot be loaded.
HMODULE LoadProductLibrary(const String& path);

// The entry point of a loaded library as the function type Fn; null when the module is null or
// does not export the name.
template <typename Fn>
Fn FindProc(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace core
#endif
