// The exit codes of the outcomes.
#include "engine/exit.h"

#include "payload/settings_flags.h"

namespace engine {

int ExitCodeFor(RunOutcome outcome, uint32_t f3, int classic_code) {
  if ((f3 & payload::kF3StandardExitCodes) == 0) return classic_code;
  switch (outcome) {
    case RunOutcome::kSucceeded:
      return 0;
    case RunOutcome::kRestartNeeded:
      return 3010;  // ERROR_SUCCESS_REBOOT_REQUIRED
    case RunOutcome::kCancelled:
      return 1602;  // ERROR_INSTALL_USEREXIT
    case RunOutcome::kFailed:
      break;
  }
  return 1603;  // ERROR_INSTALL_FAILURE
}

}  // namespace engine
