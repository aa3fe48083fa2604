// Type libraries through oleaut32, loaded from the system folder on first use.
#include "engine/type_library.h"

#include "core/handles_win32.h"
#include "core/system_library.h"
#include "core/win32.h"

// After core/win32.h: the type-library interfaces.
#include <oleauto.h>

namespace engine {
namespace {

using LoadTypeLibFn = HRESULT(WINAPI*)(const wchar_t* file, ITypeLib** library);
using RegisterTypeLibFn = HRESULT(WINAPI*)(ITypeLib* library, const wchar_t* full_path,
                                           const wchar_t* help_folder);
using UnRegisterTypeLibFn = HRESULT(WINAPI*)(REFGUID id, WORD major, WORD minor, LCID locale,
                                             SYSKIND kind);

// Loaded once and never freed: the entry points below are kept in statics.
HMODULE OleAutomation() {
  static HMODULE module = core::LoadSystemLibrary("oleaut32.dll");
  return module;
}

// The path as at most 260 16-bit characters (code page 1252), zero-terminated.
void WidePath(const core::String& path, wchar_t (&wide)[MAX_PATH + 1]) {
  // Code page 1252 gives one character per byte: a longer path is cut, not lost.
  const int length = path.Length() < MAX_PATH ? path.Length() : MAX_PATH;
  int count = MultiByteToWideChar(1252, 0, path.Text(), length, wide, MAX_PATH);
  if (count < 0) count = 0;
  wide[count] = 0;
}

// LoadTypeLib of the path; empty with the result as the last error when it fails.
core::ComPtr<ITypeLib> LoadTypeLibrary(const core::String& path) {
  static LoadTypeLibFn load = core::FindProc<LoadTypeLibFn>(OleAutomation(), "LoadTypeLib");
  if (load == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return core::ComPtr<ITypeLib>();
  }
  wchar_t wide[MAX_PATH + 1];
  WidePath(path, wide);
  ITypeLib* library = nullptr;
  const HRESULT result = load(wide, &library);
  if (FAILED(result) || library == nullptr) {
    SetLastError(static_cast<DWORD>(result));
    return core::ComPtr<ITypeLib>();
  }
  return core::ComPtr<ITypeLib>(library);
}

}  // namespace

bool RegisterTypeLibraryFile(const core::String& path) {
  static RegisterTypeLibFn register_library =
      core::FindProc<RegisterTypeLibFn>(OleAutomation(), "RegisterTypeLib");
  if (register_library == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  const core::ComPtr<ITypeLib> library = LoadTypeLibrary(path);
  if (!library.IsValid()) return false;
  wchar_t wide[MAX_PATH + 1];
  WidePath(path, wide);
  const HRESULT result = register_library(library.Get(), wide, nullptr);
  if (FAILED(result)) {
    SetLastError(static_cast<DWORD>(result));
    return false;
  }
  return true;
}

bool UnregisterTypeLibraryFile(const core::String& path) {
  static UnRegisterTypeLibFn unregister_library =
      core::FindProc<UnRegisterTypeLibFn>(OleAutomation(), "UnRegisterTypeLib");
  if (unregister_library == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  const core::ComPtr<ITypeLib> library = LoadTypeLibrary(path);
  if (!library.IsValid()) return false;
  TLIBATTR* attributes = nullptr;
  HRESULT result = library->GetLibAttr(&attributes);
  if (SUCCEEDED(result) && attributes != nullptr) {
    result = unregister_library(attributes->guid, attributes->wMajorVerNum,
                                attributes->wMinorVerNum, attributes->lcid, attributes->syskind);
    library->ReleaseTLibAttr(attributes);
  }
  if (FAILED(result)) {
    SetLastError(static_cast<DWORD>(result));
    return false;
  }
  return true;
}

}  // namespace engine
