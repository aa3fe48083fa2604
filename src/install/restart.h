// The installation's steps around rights, the single-installation lock and the restart.
#pragma once

#ifdef _WIN32
#include "core/string.h"

namespace install {

// With F2 0x40000: grants Everyone full access to the folder (core::GrantFolderFullAccess) and
// writes "Granting rights to directory \"folder\"..." with "OK" or "FAILED code %d: %s" and the
// system's text to the step log; a fault inside counts as code 1124. Never a failure summary.
void GrantDirectoryRights(const core::String& folder);
// Takes the named mutex "Vantorell RTQ" for the rest of the process (the caller tests F1 0x100);
// false only when another process holds it. A mutex that cannot be made passes the check.
bool AcquireSingleInstanceLock();
// With F2 0x200000: an empty "reboot.dat" in the installation folder, deleted at the next restart.
void WriteRestartMarker();
// Whether to restart now: never without F1 0x4000; in automatic mode without F2 0x200 yes without
// asking; otherwise the Yes/No question of language strings 37 (text) and 20 (caption).
bool DecideRestart();

}  // namespace install
#endif
