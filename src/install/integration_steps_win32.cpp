// The integration steps, until each is written: they find nothing to do.
#include "install/integration_steps.h"

#include "install/uninstall_registration.h"

namespace install {

void CreateShortcuts() {}
void RefreshDesktop() {}
// The background picture is written by the uninstall registration; the readme and licence files
// join it once the wizard pages exist.
void InstallWizardFiles() { SaveBackgroundPicture(); }

}  // namespace install
