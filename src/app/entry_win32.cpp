// The process entry: start-up in its fixed order, the command line and the dispatch.
#include "app/entry.h"
#include "core/win32.h"

#include <ole2.h>

#include "app/dispatch.h"
#include "core/fatal.h"
#include "core/path.h"
#include "core/privileges.h"
#include "core/system_library.h"
#include "engine/command_line.h"
#include "engine/crash_reporter.h"
#include "engine/exit.h"
#include "engine/message_box.h"
#include "engine/process_state_win32.h"
#include "engine/state.h"
#include "install/sequence.h"
#include "payload/language.h"
#include "payload/language_ids.h"

namespace app {
namespace {

constexpr char kApplicationTitle[] = "Vantorell Setup";
constexpr int kIconResource = 1;

// Libraries loaded by name come from the system folder only, never from the folder the
// installer was started from. The call exists from Windows 8 (and Windows 7 with its update), so
// it is looked up; without it the system's own search order stays.
void RestrictLibrarySearch() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return;
  auto set_directories = core::FindProc<SetDefaultDllDirectoriesFn>(kernel, "SetDefaultDllDirectories");
  if (set_directories != nullptr) set_directories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace


void InstallerFatalHandler(const char* message) {
  const core::String caption = payload::LanguageString(payload::kStringErrorCaption);
  engine::ShowMessage(message, caption.IsEmpty() ? "Error" : caption.Text(), MB_OK | MB_ICONERROR);
  engine::ExitWithOutcome(engine::RunOutcome::kFailed, 1);
}

void RunEntry(HINSTANCE instance, const char* command_tail) {
  core::SetApplicationName(kApplicationTitle);
  RestrictLibrarySearch();
  engine::InstallCrashHandler(&engine::InstallerCrashHandler);
  OleInitialize(nullptr);
  core::EnablePrivilege("SeTakeOwnershipPrivilege", true);  // a failure is not reported
  core::SetFatalHandler(&InstallerFatalHandler);
  // The process's state record: the entry fills its handles and its options.
  engine::State& state = engine::CurrentState();
  engine::ProcessHandles& process = state.process;
  process.instance = instance;
  process.small_icon = static_cast<HICON>(
      LoadImageA(instance, MAKEINTRESOURCEA(kIconResource), IMAGE_ICON,
                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));

  engine::CommandLineOptions& options = state.options;
  const engine::Route route = ReadCommandLine(core::String(command_tail), engine::ProgramFileName(), &options);
  if (route == engine::Route::kUninstall) RunUninstallation(options.product_to_uninstall);
  install::RunInstallation();
}

}  // namespace app
