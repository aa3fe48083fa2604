// Process-wide handles that the entry keeps and that ExitInstaller releases. Each later phase
// fills its own holder here: the installer window and the wizard pages set their windows, the
// installation log sets the temporary log file (the notification keeps its worker itself).
#pragma once

#include "core/file.h"
#include "core/handles_win32.h"
#include "core/win32.h"

namespace engine {

struct ProcessHandles {
  HINSTANCE instance = nullptr;     // the executable's instance handle, kept by the entry
  HICON small_icon = nullptr;       // icon resource 1 at the small-icon size, for the windows
  HWND current_dialog = nullptr;    // the wizard dialog that is open, if any
  HWND installer_window = nullptr;  // the full-screen installer window, while it exists
  // The step log: the temporary file in which the installation collects its log lines (opened
  // with FOPEN_TEMP by OpenStepLog; its Name() is the path). Closed, with an empty name,
  // until an installation opens it; CloseStepLog and ExitInstaller close and delete it.
  core::File temporary_log;
};

// The process's handles (a member of the state record, engine/state.h); they live until the
// process ends.
ProcessHandles& Process();

}  // namespace engine
