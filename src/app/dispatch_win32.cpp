// The uninstall road of the entry (the installation road is sequence_win32.cpp).
#include "app/dispatch.h"

#include "engine/exit.h"
#include "engine/launching.h"
#include "engine/notification.h"
#include "payload/settings.h"
#include "uninstall/deferred_ops.h"
#include "uninstall/uninstall_driver.h"

namespace app {

void RunUninstallation(const core::String& product_name) {
  if (uninstall::Uninstall(product_name)) {
    const core::String url = payload::Settings().NotifyURL;
    if (!url.IsEmpty()) engine::SendNotification(url);
    uninstall::StartSelfDeleteBatch();
  }
  engine::ExitInstaller(0);
}

}  // namespace app
