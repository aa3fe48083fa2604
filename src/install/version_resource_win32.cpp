// The "FileVersion" text of a file through the system's version functions.
#include "install/version_resource_win32.h"

#include "core/system_library.h"
#include "core/win32.h"

namespace install {

namespace {

using GetFileVersionInfoSizeAFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
using GetFileVersionInfoAFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
using VerQueryValueAFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);

struct VersionFunctions {
  bool loaded = false;
  GetFileVersionInfoSizeAFn info_size = nullptr;
  GetFileVersionInfoAFn info = nullptr;
  VerQueryValueAFn query = nullptr;
};

// version.dll from the system folder, so that a copy planted beside the installer
// or in the current folder is never the one loaded. Bound once per process; the library is never
// freed, as its entry points stay in use.
const VersionFunctions& Functions() {
  static VersionFunctions functions;
  if (functions.loaded) return functions;
  functions.loaded = true;
  HMODULE module = core::LoadSystemLibrary("version.dll");
  if (module == nullptr) return functions;
  functions.info_size = core::FindProc<GetFileVersionInfoSizeAFn>(module, "GetFileVersionInfoSizeA");
  functions.info = core::FindProc<GetFileVersionInfoAFn>(module, "GetFileVersionInfoA");
  functions.query = core::FindProc<VerQueryValueAFn>(module, "VerQueryValueA");
  return functions;
}

// The text of one string-table entry; empty when it is absent or empty.
core::String QueryText(const VersionFunctions& functions, const core::String& block,
                       const char* table) {
  const core::String query = core::String::Formatted("\\StringFileInfo\\%s\\FileVersion", table);
  void* value = nullptr;
  UINT count = 0;
  if (!functions.query(block.Data(), query.Text(), &value, &count) || value == nullptr ||
      count == 0) {
    return core::String();
  }
  // The count is in characters and may include the terminating zero.
  const char* text = static_cast<const char*>(value);
  int length = 0;
  while (length < static_cast<int>(count) && text[length] != '\0') ++length;
  return core::String(text, length);
}

}  // namespace

core::String FileVersionText(const core::String& path) {
  const VersionFunctions& functions = Functions();
  if (functions.info_size == nullptr || functions.info == nullptr || functions.query == nullptr) {
    return core::String();
  }
  DWORD ignored = 0;
  const DWORD size = functions.info_size(path.Text(), &ignored);
  if (size == 0 || size > 0x1000000) return core::String();
  core::String block;
  block.SetLength(static_cast<int>(size));
  if (!functions.info(path.Text(), 0, size, block.Data())) return core::String();

  core::String text;
  void* value = nullptr;
  UINT bytes = 0;
  if (functions.query(block.Data(), "\\VarFileInfo\\Translation", &value, &bytes) &&
      value != nullptr) {
    const WORD* pairs = static_cast<const WORD*>(value);
    for (UINT i = 0; i + 1 < bytes / sizeof(WORD) && text.IsBlank(); i += 2) {
      const core::String table = core::String::Formatted("%04x%04x", pairs[i], pairs[i + 1]);
      text = QueryText(functions, block, table.Text());
    }
  }
  static const char* const kCommonTables[] = {"040904b0", "040904e4", "04090000"};
  for (const char* table : kCommonTables) {
    if (!text.IsBlank()) break;
    text = QueryText(functions, block, table);
  }
  text.Trim();
  text.Replace(",", ".");
  return text;
}

}  // namespace install
