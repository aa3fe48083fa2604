// The process entry of the installer and uninstaller.
#pragma once

#include "core/string.h"
#include "core/win32.h"

namespace app {

// Prepares the process (title, DLL search path, crash handler, OLE, the take-ownership
// privilege, the installer's fatal handler, and the instance handle and small icon of the state
// record, engine/state.h), reads the command-line tail (the text after the executable's name)
// into the record's options and dispatches: /u runs the uninstall driver and ends with
// ExitInstaller(0), anything else runs the installation sequence. Never returns: every path ends
// in ExitInstaller or in the fatal path.
[[noreturn]] void RunEntry(HINSTANCE instance, const char* command_tail);

// The installer's fatal message handler: the fatal text in an error box captioned with language
// string 21 ("Error" while that is empty), then ExitInstaller(1).
void InstallerFatalHandler(const char* message);

}  // namespace app
