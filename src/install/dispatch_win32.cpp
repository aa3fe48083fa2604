// First forms of the uninstall driver and the installation sequence (see the header).
#include "install/dispatch.h"

#include "install/exit.h"

namespace install {

bool RunUninstallDriver(const core::String& product_name) { return false; }

void RunInstallationSequence() { ExitInstaller(1); }

}  // namespace install
