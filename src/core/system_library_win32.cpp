// Loading DLLs from safe places.
#include "core/system_library.h"

#include "core/path.h"

namespace core {
namespace {

// Whether the loader takes the LOAD_LIBRARY_SEARCH_* flags (AddDllDirectory is their sign:
// Windows 8, or 7 with its update).
bool SearchFlagsKnown() {
  static const bool known =
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "AddDllDirectory") != nullptr;
  return known;
}

}  // namespace

HMODULE LoadSystemLibrary(const char* name) {
  if (SearchFlagsKnown()) {
    HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module != nullptr) return module;
  }
  char folder[MAX_PATH];
  const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  return LoadLibraryA(JoinPath(String(folder, static_cast<int>(length)), String(name)).Text());
}

HMODULE LoadProductLibrary(const String& path) {
  if (SearchFlagsKnown()) {
    return LoadLibraryExA(path.Text(), nullptr,
                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  }
  return LoadLibraryExA(path.Text(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace core
