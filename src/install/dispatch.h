// The two roads the entry dispatches to: the uninstallation and the installation sequence.
#pragma once

#include "core/string.h"

namespace install {

// The uninstall road: uninstalls the named product (uninstall::Uninstall); when that succeeds,
// starts the uninstall notification with the address the driver read back (the settings'
// NotifyURL) and writes and starts the self-deleting clean-up batch. Ends with ExitInstaller(0)
// in every case. Never returns.
[[noreturn]] void RunUninstallation(const core::String& product_name);

// The installation sequence, from opening the payload to ExitInstaller(1): the start checks, the
// wizard and every phase that changes the system in its fixed order. Never returns; the exit
// code is 1 after a successful installation as well as after a stop.
[[noreturn]] void RunInstallation();

}  // namespace install
