// The process entry: start-up in its fixed order, the command line and the dispatch.
#include "install/entry.h"

#include <ole2.h>

#include "core/fatal.h"
#include "core/path.h"
#include "core/privileges.h"
#include "crash/crash_handler.h"
#include "install/command_line.h"
#include "install/dispatch.h"
#include "install/exit.h"
#include "install/process_state_win32.h"
#include "payload/language.h"
#include "ui/message_box.h"

namespace install {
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
  auto set_directories = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (set_directories != nullptr) set_directories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

core::String ProgramFileName() {
  core::String path;
  for (int size = MAX_PATH + 1; size <= 65536; size *= 4) {
    path.SetLength(size);
    const DWORD length = GetModuleFileNameA(nullptr, path.Data(), static_cast<DWORD>(size));
    if (length < static_cast<DWORD>(size)) {
      path.SetLength(static_cast<int>(length));
      break;
    }
  }
  return core::FileNamePart(path);
}

void InstallerFatalHandler(const char* message) {
  const core::String caption = payload::LanguageString(21);
  ui::ShowMessage(message, caption.IsEmpty() ? "Error" : caption.Text(), MB_OK | MB_ICONERROR);
  ExitInstaller(1);
}

void RunEntry(HINSTANCE instance, const char* command_tail) {
  core::SetApplicationName(kApplicationTitle);
  RestrictLibrarySearch();
  crash::InstallCrashHandler();
  OleInitialize(nullptr);
  core::EnablePrivilege("SeTakeOwnershipPrivilege", true);  // a failure is not reported
  core::SetFatalHandler(&InstallerFatalHandler);
  ProcessHandles& process = Process();
  process.instance = instance;
  process.small_icon = static_cast<HICON>(
      LoadImageA(instance, MAKEINTRESOURCEA(kIconResource), IMAGE_ICON,
                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));

  CommandLineOptions& options = Options();
  const Route route = ReadCommandLine(core::String(command_tail), ProgramFileName(), &options);
  if (route == Route::kUninstall) RunUninstallation(options.product_to_uninstall);
  RunInstallation();
}

}  // namespace install
