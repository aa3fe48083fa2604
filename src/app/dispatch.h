// The uninstallation road as the entry dispatches to it.
#pragma once

#include "core/string.h"

namespace app {

// The uninstall road: uninstalls the named product (uninstall::Uninstall); when that succeeds,
// starts the uninstall notification with the address the driver read back (the settings'
// NotifyURL) and writes and starts the self-deleting clean-up batch. Ends with ExitInstaller(0)
// in every case. Never returns.
[[noreturn]] void RunUninstallation(const core::String& product_name);

}  // namespace app
