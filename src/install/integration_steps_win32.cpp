// The integration steps that the sequence calls: the shortcuts, the desktop refresh and the files
// the wizard leaves behind (the registry and association steps live in their own files).
#include "install/integration_steps.h"

#include "install/shortcuts.h"
#include "install/uninstall_registration.h"

namespace install {

void CreateShortcuts() { InstallShortcuts(); }
void RefreshDesktop() { RefreshDesktopFolder(); }
// The background picture is written by the uninstall registration; the readme and licence
// copies follow it.
void InstallWizardFiles() {
  SaveBackgroundPicture();
  CopyTextsToInstallFolder();
}

}  // namespace install
