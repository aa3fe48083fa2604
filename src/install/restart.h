// The installation's steps around rights, the single-installation lock and the restart.
#pragma once

#ifdef _WIN32
#include "core/string.h"

namespace install {

// With F2 0x40000: grants Everyone full access to the folder, logged in the step log.
void GrantDirectoryRights(const core::String& folder);
// The named mutex "Vantorell RTQ"; false when another installer holds it.
bool AcquireSingleInstanceLock();
// With F2 0x200000: an empty "reboot.dat" in the installation folder, deleted at the next restart.
void WriteRestartMarker();
// Whether to restart now (F1 0x4000 set; asks unless automatic without F2 0x200).
bool DecideRestart();

}  // namespace install
#endif
