// Privileges of the process token, through advapi32 functions bound at run time.
#include "core/privileges.h"

#include "core/win32.h"

namespace core {
namespace {

using OpenProcessTokenFn = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
using LookupPrivilegeValueAFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, PLUID);
using AdjustTokenPrivilegesFn = BOOL(WINAPI*)(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD,
                                              PTOKEN_PRIVILEGES, PDWORD);

struct TokenFunctions {
  HMODULE library = nullptr;
  OpenProcessTokenFn open_process_token = nullptr;
  LookupPrivilegeValueAFn lookup_privilege_value = nullptr;
  AdjustTokenPrivilegesFn adjust_token_privileges = nullptr;
};

template <typename Fn>
void Bind(HMODULE library, const char* name, Fn* slot) {
  if (*slot == nullptr) {
    *slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  }
}

// Binds the token functions once advapi32 is loaded; a function still missing is looked up again
// only while the library is not loaded. advapi32 is one of the system's known libraries, so the
// plain load cannot pick up a copy from the installer's folder.
const TokenFunctions& Functions() {
  static TokenFunctions functions;
  if (functions.library == nullptr) {
    functions.library = LoadLibraryA("advapi32.dll");
    if (functions.library != nullptr) {
      Bind(functions.library, "OpenProcessToken", &functions.open_process_token);
      Bind(functions.library, "LookupPrivilegeValueA", &functions.lookup_privilege_value);
      Bind(functions.library, "AdjustTokenPrivileges", &functions.adjust_token_privileges);
    }
  }
  return functions;
}

}  // namespace

bool EnablePrivilege(const char* name, bool enable, void* process) {
  const TokenFunctions& fn = Functions();
  if (fn.open_process_token == nullptr || fn.lookup_privilege_value == nullptr ||
      fn.adjust_token_privileges == nullptr) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return false;
  }
  HANDLE token = nullptr;
  HANDLE owner = process != nullptr ? static_cast<HANDLE>(process) : GetCurrentProcess();
  if (!fn.open_process_token(owner, TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  bool adjusted = false;
  if (fn.lookup_privilege_value(nullptr, name, &privileges.Privileges[0].Luid)) {
    adjusted = fn.adjust_token_privileges(token, FALSE, &privileges, 0, nullptr, nullptr) != 0;
  }
  const DWORD error = GetLastError();
  CloseHandle(token);
  SetLastError(error);
  return adjusted;
}

}  // namespace core
