// First forms of the uninstall driver and the installation sequence (see the header).
#include "install/dispatch.h"

#include "install/exit.h"
#include "install/path_variables.h"
#include "payload/container.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"

namespace install {

bool RunUninstallDriver(const core::String& product_name) { return false; }

void RunInstallationSequence() {
  // Opening the payload, reading the settings and the engine check; each ends the process on
  // damage.
  payload::PayloadInfo& opened = payload::OpenPayload();
  InstallSystemSettingsHooks();  // folders, path variables and redirection for the reader
  payload::ReadInstallSettings(opened.settings);
  const payload::InstallSettings& settings = payload::Settings();
  payload::CheckEngine((settings.F2 & payload::kF2TestChecksums) != 0,
                       (settings.F3 & payload::kF3StrippedUninstaller) != 0);
  ExitInstaller(1);
}

}  // namespace install
