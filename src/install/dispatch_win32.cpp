// The uninstall road of the entry (the installation road is sequence_win32.cpp).
#include "install/dispatch.h"

#include "install/exit.h"
#include "install/later_steps.h"
#include "payload/settings.h"
#include "uninstall/deferred_ops.h"
#include "uninstall/uninstall_driver.h"

namespace install {

void RunUninstallation(const core::String& product_name) {
  if (uninstall::Uninstall(product_name)) {
    const core::String url = payload::Settings().NotifyURL;
    if (!url.IsEmpty()) StartNotification(url);
    uninstall::StartSelfDeleteBatch();
  }
  ExitInstaller(0);
}

}  // namespace install
