// The two roads the entry dispatches to. Their owning parts replace these first forms.
#pragma once

#include "core/string.h"

namespace install {

// The uninstall driver: uninstalls the named product and returns whether it was uninstalled.
// Its first form uninstalls nothing and returns false, until the uninstall driver takes over.
bool RunUninstallDriver(const core::String& product_name);

// The installation sequence, from opening the payload to ExitInstaller(1). Its first form opens
// the payload, reads the settings, checks the engine and reads every archived file through the
// archive reader (each stops the process on damage), then
// ends with ExitInstaller(1), until the installation sequence takes over. Never returns.
[[noreturn]] void RunInstallationSequence();

}  // namespace install
