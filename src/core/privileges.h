// Privileges of the process token.
#pragma once

namespace core {

// Enables (enable = true) or disables one privilege, named as "SeTakeOwnershipPrivilege", in the
// token of process (a process handle; null for the current process). The token functions of
// advapi32 are bound at run time; when they are missing the result is false with last error 120.
// Returns whether the adjustment call succeeded: an account that does not hold the privilege at
// all is not detected. Any other failure returns false with the system's last error.
bool EnablePrivilege(const char* name, bool enable = true, void* process = nullptr);

}  // namespace core
