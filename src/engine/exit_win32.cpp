// ExitInstaller and the process-wide handles it releases.
#include "engine/exit.h"
#include "core/win32.h"

#include <ole2.h>

#include "engine/notification.h"
#include "engine/process_state_win32.h"
#include "engine/state.h"
#include "payload/settings.h"

namespace engine {

ProcessHandles& Process() { return CurrentState().process; }

namespace {

// Dispatches what waits in the thread's queue until it is empty or a WM_DESTROY or WM_QUIT
// message has been dispatched.
void DrainMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (msg.message == WM_DESTROY || msg.message == WM_QUIT) break;
  }
}

}  // namespace

void ExitInstaller(int exit_code) {
  ProcessHandles& process = Process();
  if (process.current_dialog != nullptr) {
    DestroyWindow(process.current_dialog);
    process.current_dialog = nullptr;
  }
  if (process.installer_window != nullptr) {
    ShowWindow(process.installer_window, SW_MINIMIZE);
    DestroyWindow(process.installer_window);
    process.installer_window = nullptr;
  }
  DrainMessages();
  const core::String log_name = process.temporary_log.Name();
  process.temporary_log.Close();
  if (!log_name.IsEmpty()) core::DeleteFile(log_name, 0);
  FinishNotification();
  OleUninitialize();
  ExitProcess(static_cast<UINT>(exit_code));
}

void ExitWithOutcome(RunOutcome outcome, int classic_code) {
  ExitInstaller(ExitCodeFor(outcome, payload::Settings().F3, classic_code));
}

}  // namespace engine
