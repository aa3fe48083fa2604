// Privileges of the process token, through the run-time binding of advapi32.
#include "core/privileges.h"

#include "core/security_holders_win32.h"
#include "core/win32.h"

namespace core {

bool EnablePrivilege(const char* name, bool enable, void* process) {
  AccessToken token;
  if (!token.OpenProcess(TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, static_cast<HANDLE>(process))) {
    return false;
  }
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  // Zero attributes only switch the privilege off; it stays in the token and can be enabled again
  // later.
  privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  // The null system name means the local machine, whose identifier for the privilege is what the
  // token call needs.
  if (!advapi::LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid)) return false;
  return advapi::AdjustTokenPrivileges(token.get(), false, &privileges, 0, nullptr, nullptr);
}

}  // namespace core
