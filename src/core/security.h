// Access rights and power: the administrator test, taking ownership and granting Everyone full
// access to files and folders, and shutting down or restarting the computer. The security
// functions of advapi32 and powrprof are bound at run time.
#pragma once

#ifdef _WIN32
#include <cstdint>

#include "core/string.h"

namespace core {

// Whether the current user acts as a member of the Administrators group; the default when the
// test cannot be carried out.
bool IsAdministrator(bool default_answer);
// Error codes (0 = success); object type 1 is a file or folder.
// Makes the process's user the owner (with the take-ownership and restore privileges enabled
// around the call, both disabled afterwards); 1008 without a token or user.
uint32_t TakeOwnership(const String& path, int object_type);
// Takes ownership (its result ignored), removes every deny entry and grants Everyone
// GENERIC_ALL, inherited by sub-folders and files. 87 for an empty path, 1319 without the
// Everyone SID, else the system's code of reading, building or writing the list.
uint32_t GrantFullAccess(const String& path, int object_type);
uint32_t GrantFolderFullAccess(const String& folder);  // 3 when the folder does not exist
uint32_t GrantFileFullAccess(const String& file);      // 2 when the file does not exist
// kind 0 shut down, 1 power off, 2 restart, 3 log off, 4 sleep, 5 hibernate, 6 restart with
// applications (a plain restart before Vista); options bit 0x1 forces (otherwise only hung
// applications are forced), for sleep and hibernation bit 0x2 disables wake events. Any other
// kind fails with last error 87; sleep without powrprof's SetSuspendState fails with 120.
bool ShutdownSystem(int kind, unsigned options, uint32_t reason);
// The ExitWindowsEx flags of ShutdownSystem for kinds 0 to 3 and 6: EWX_FORCE (options bit 0x1)
// or EWX_FORCEIFHUNG, with EWX_SHUTDOWN, EWX_POWEROFF, EWX_REBOOT, nothing (log off) or, for kind
// 6, EWX_RESTARTAPPS on Vista or later and EWX_REBOOT before. 0 for every other kind.
uint32_t ExitWindowsFlags(int kind, unsigned options, bool vista_or_later);

}  // namespace core
#endif
