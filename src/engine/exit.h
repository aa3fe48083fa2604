// The orderly end of the process.
#pragma once

#include <cstdint>

namespace engine {

// What an installation or an uninstallation came to.
enum class RunOutcome {
  kSucceeded,
  kRestartNeeded,  // succeeded, but files wait for the next restart
  kCancelled,      // the user stopped it
  kFailed,         // stopped by an error, or ended with failures
};

// The process's exit code for an outcome: with F3 kF3StandardExitCodes 0, 3010, 1602 or 1603;
// otherwise the classic code that the caller gives (1 for an installation, 0 for an
// uninstallation that ran).
int ExitCodeFor(RunOutcome outcome, uint32_t f3, int classic_code);

// Ends the process in order: destroys the current wizard dialog, minimises and destroys the
// installer window, dispatches the waiting messages, closes and deletes the temporary log file,
// waits for the notification worker (for a minute at most), uninitialises OLE and exits with
// exit_code (0 after an uninstallation, 1 otherwise). Never returns.
[[noreturn]] void ExitInstaller(int exit_code);

// ExitInstaller with the code of the outcome under the current settings' F3.
[[noreturn]] void ExitWithOutcome(RunOutcome outcome, int classic_code);

}  // namespace engine
