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
uint32_t TakeOwnership(const String& path, int object_type);
uint32_t GrantFullAccess(const String& path, int object_type);
uint32_t GrantFolderFullAccess(const String& folder);  // 3 when the folder does not exist
uint32_t GrantFileFullAccess(const String& file);      // 2 when the file does not exist
// kind 0 shut down, 1 power off, 2 restart, 3 log off, 4 sleep, 5 hibernate, 6 restart with
// applications; options bit 0x1 forces.
bool ShutdownSystem(int kind, unsigned options, uint32_t reason);

}  // namespace core
#endif
