// The uninstall road of the entry (the installation road is sequence_win32.cpp).
#include "app/dispatch.h"

#include "engine/exit.h"
#include "engine/launching.h"
#include "engine/notification.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"
#include "uninstall/deferred_ops.h"
#include "uninstall/uninstall_driver.h"

namespace app {

void RunUninstallation(const core::String& product_name) {
  const bool finished = uninstall::Uninstall(product_name);
  if (finished) {
    const core::String url = payload::Settings().NotifyURL;
    if (!url.IsEmpty()) engine::SendNotification(url);
    uninstall::StartSelfDeleteBatch();
  }
  // A product whose uninstallation is followed by a restart needs one: the user declined it, or
  // the restart that the uninstaller asked for is under way.
  const engine::RunOutcome outcome =
      !finished ? engine::RunOutcome::kFailed
      : (payload::Settings().F2 & payload::kF2RestartAfterUninstall) != 0
          ? engine::RunOutcome::kRestartNeeded
          : engine::RunOutcome::kSucceeded;
  engine::ExitWithOutcome(outcome, 0);
}

}  // namespace app
