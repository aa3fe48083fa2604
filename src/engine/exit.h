// The orderly end of the process.
#pragma once

namespace engine {

// Ends the process in order: destroys the current wizard dialog, minimises and destroys the
// installer window, dispatches the waiting messages, closes and deletes the temporary log file,
// waits for the notification worker (for a minute at most), uninitialises OLE and exits with
// exit_code (0 after an uninstallation, 1 otherwise). Never returns.
[[noreturn]] void ExitInstaller(int exit_code);

}  // namespace engine
