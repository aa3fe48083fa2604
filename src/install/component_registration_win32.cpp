// Registration of installed components: the per-file actions right after a file was written
// (fonts, driver list, installer packages, applets, binding) and the steps after all files
// (fonts-changed broadcast, shared-file reference counts, COM servers, type libraries, driver
// packages). Nothing here stops the installation: every failure goes to the step log, and the
// ones the user must see to the failure summary.
#include "install/component_registration.h"

#include "core/handles_win32.h"
#include "core/path.h"
#include "core/registry.h"
#include "core/system_library.h"
#include "core/system_message.h"
#include "core/windows_version.h"
#include "engine/install_log.h"
#include "engine/installation_state.h"
#include "engine/process_state_win32.h"
#include "engine/rollback_journal.h"
#include "engine/system_folders.h"
#include "engine/type_library.h"
#include "engine/uninstall_record.h"
#include "install/component_texts.h"
#include "install/file_rules.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"

namespace install {

namespace {

// The Windows Installer result of an exception inside it (ERROR_EXCEPTION_IN_SERVICE).
constexpr uint32_t kMsiExceptionResult = 1064;
// BindExecutable passes this flag only where core::IsWindows9x4() holds; elsewhere the flags are
// 0.
constexpr DWORD kBindNoBoundImports = 0x1;
constexpr DWORD kSetupPathMedia = 1;  // SPOST_PATH

// The window that owns what the Windows Installer shows: the open wizard dialog, else the
// installer window.
HWND CurrentWindow() {
  const engine::ProcessHandles& process = engine::Process();
  return process.current_dialog != nullptr ? process.current_dialog : process.installer_window;
}

// --- Windows Installer ---

using MsiInstallProductFn = UINT(WINAPI*)(const char* package_path, const char* command_line);
using MsiSetInternalUIFn = int(WINAPI*)(int ui_level, HWND* owner);

// A null field means that the entry point is not available. InstallMsiPackage tests
// install_product before any call, and CallMsi tests set_internal_ui, so a caller of Msi() must
// not use either pointer unchecked.
struct MsiLibrary {
  MsiInstallProductFn install_product = nullptr;
  MsiSetInternalUIFn set_internal_ui = nullptr;
};

// "MSI.DLL" and its two entry points, looked up on first use; the library stays loaded for the
// life of the process (it is never freed), as the entry points stay in use.
const MsiLibrary& Msi() {
  static const MsiLibrary library = [] {
    MsiLibrary lib;
    HMODULE module = core::LoadSystemLibrary("MSI.DLL");
    lib.install_product = core::FindProc<MsiInstallProductFn>(module, "MsiInstallProductA");
    lib.set_internal_ui = core::FindProc<MsiSetInternalUIFn>(module, "MsiSetInternalUI");
    return lib;
  }();
  return library;
}

// The fault guard hands its callee a single void pointer, so arguments and result travel together
// in this struct. The caller's path string must outlive the call, as only its character pointer is
// held.
struct MsiCall {
  const MsiLibrary* msi;
  const char* path;
  int ui_level;
  HWND owner;
  UINT result;
};

void CallMsi(void* context) {
  MsiCall* call = static_cast<MsiCall*>(context);
  // The user interface level has to be set before the package starts. MsiSetInternalUI also writes
  // the previous owner window back through the pointer, so owner no longer holds the caller's
  // window after this call.
  if (call->msi->set_internal_ui != nullptr)
    call->msi->set_internal_ui(call->ui_level, &call->owner);
  call->result = call->msi->install_product(call->path, "");
}

// --- the guarded registration calls ---

using DllRegisterServerFn = HRESULT(WINAPI*)();

// Runs inside the fault guard, the load included (a library's start-up code may fault too). A
// fault skips the holder's FreeLibrary: the faulting library stays loaded on purpose, as its
// state is unknown and its clean-up code could fault again outside the guard.
void RegisterComServer(void* context) {
  const core::String& path = *static_cast<const core::String*>(context);
  const core::Library library(core::LoadProductLibrary(path));
  // Handle values up to 31 were error codes in the old LoadLibrary convention; the test covers a
  // null handle too.
  if (reinterpret_cast<uintptr_t>(library.Get()) <= 31) {
    engine::Write("LoadLibrary() Failed\r\n");
    return;
  }
  DllRegisterServerFn register_server =
      core::FindProc<DllRegisterServerFn>(library.Get(), "DllRegisterServer");
  if (register_server != nullptr) {
    register_server();
    engine::Write("OK\r\n");
  } else {
    engine::Write("GetProcAddress(\"DllRegisterServer\") Failed\r\n");
  }
}

// Runs inside the fault guard and finishes the log line that RegisterComponents began. An ordinary
// failure goes to the step log only; a fault is reported by the caller.
void RegisterTypeLibrary(void* context) {
  const core::String& path = *static_cast<const core::String*>(context);
  if (engine::RegisterTypeLibraryFile(path)) {
    engine::Write("OK\r\n");
  } else {
    // The message is fetched before anything is logged, because a further system call could
    // replace the thread's last error.
    const core::String message = core::LastErrorMessage();
    engine::WritePieces("FAILED\r\n", message, "\r\n");
  }
}

using SetupCopyOEMInfFn = BOOL(WINAPI*)(const char* source, const char* media_location,
                                        DWORD media_type, DWORD copy_style, char* destination,
                                        DWORD destination_size, DWORD* required_size,
                                        char** destination_component);

struct DriverCall {
  SetupCopyOEMInfFn copy;
  const core::String* path;
};

// Runs inside the fault guard, once per driver package, and completes the open log line. Only a
// package whose final location is known gets a line in the collected INF text.
void InstallDriverPackage(void* context) {
  const DriverCall* call = static_cast<const DriverCall*>(context);
  // Zeroed so that a successful copy that leaves the buffer untouched can be told from one that
  // reports a path.
  char destination[MAX_PATH] = {};
  if (!call->copy(call->path->Text(), nullptr, kSetupPathMedia, 0, destination, MAX_PATH, nullptr,
                  nullptr)) {
    const core::String message = core::LastErrorMessage();
    engine::WritePieces("FAILED!  ", message, "\r\n");
    return;
  }
  if (destination[0] == 0) {
    engine::Write("OK, but resulting filepath is unknown\r\n");
    return;
  }
  engine::WritePieces("OK\r\nFinal driver location: ", destination, "\r\n");
  core::String& inf = engine::Collection().inf_text;
  inf.Append(destination);
  inf.Append("\r\n");
}

using BindImageExFn = BOOL(WINAPI*)(DWORD flags, const char* image, const char* dll_path,
                                    const char* symbol_path, void* status_routine);

// Input for BindImageEx plus its outcome. The fields result and error are filled by CallBind and
// mean nothing after a fault.
struct BindCall {
  BindImageExFn bind;
  DWORD flags;
  const char* path;
  BOOL result;
  DWORD error;
};

void CallBind(void* context) {
  BindCall* call = static_cast<BindCall*>(context);
  call->result = call->bind(call->flags, call->path, nullptr, nullptr, nullptr);
  // Read at once, inside the guarded call, since leaving the guard may change the last error.
  // BindExecutable uses it only when result is FALSE.
  call->error = GetLastError();
}

// --- per-file steps ---

void RegisterInstallerPackage(const payload::FileRecord& record, const core::String& path) {
  // The start text and the outcome are kept as strings because a failure repeats both in the
  // summary, where they join to one line such as: Installing MSI package "C:\App\a.msi"...FAILED
  // code 1603: followed by the system's message.
  const core::String start = MsiStartText(path);
  engine::WriteString(start);
  const uint32_t result = InstallMsiPackage(path, record.package_option, CurrentWindow());
  const core::String outcome =
      MsiResultText(result, result == 0 ? core::String() : core::SystemMessage(result));
  engine::WriteString(outcome);
  if (result != 0) {
    core::String& summary = engine::FailureSummary();
    summary.Append(start);
    summary.Append(outcome);
  }
}

// The value's name is the record's kind_text and its data is the path of the file. The value is
// journaled first, while the registry still holds whatever was there before.
void RegisterApplet(const payload::FileRecord& record, const core::String& path) {
  engine::WritePieces("Registering control panel applet \"", path, "\"...");
  // The bracketed key path without its "\HKLM\" root, for the rollback journal.
  engine::JournalRegistryValue(HKEY_LOCAL_MACHINE, kCplsKeyPath + 6, record.kind_text.Text());
  core::RegistryKey key;
  // The key is opened but not created, and the write is tried only when the open succeeded; either
  // failure leaves its last error for the message below.
  bool written = key.OpenFullPath(core::String(kCplsKeyPath), core::REGKEY_OPEN_ONLY,
                                  core::kRegistryReadWrite) != 0 &&
                 key.WriteString(record.kind_text.Text(), path, 0);
  if (written) {
    engine::Write("OK\r\n");
    engine::Collection().registry_text.Append(AppletRegistryLine(record.kind_text));
  } else {
    const core::String message = core::LastErrorMessage();
    engine::WritePieces("FAILED!\r\n", message, "\r\n\r\n");
  }
}

// Binding rewrites the executable, so the times just given to the installed file are kept by
// passing true. The error text is taken before the log is written, as logging could change the
// last error.
void BindAfterWrite(const core::String& path) {
  const bool bound = BindExecutable(path, true);
  const core::String message = bound ? core::String() : core::LastErrorMessage();
  engine::WritePieces("Binding ", path, " : ", bound ? "OK\r\n" : "FAILED\r\n");
  if (!bound) engine::WriteLine(message);
}

}  // namespace

// Journals the old registry value, writes the new one, then loads the font for the running
// session. The registry value and the load both use the bare file name, not a full path.
void AddFont(const core::String& registry_name, const core::String& file_name) {
  engine::JournalRegistryValue(HKEY_LOCAL_MACHINE, FontsKeyPath(core::IsWindowsNT()),
                               registry_name.Text());
  core::RegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, FontsKeyPath(core::IsWindowsNT()), 0,
               core::kRegistryReadWrite) != 0) {
    key.WriteString(registry_name.Text(), file_name, 0);
  }
  // AddFontResourceA returns the number of fonts added, so 0 means there is nothing for a rollback
  // to unload and nothing is journaled.
  if (AddFontResourceA(file_name.Text()) != 0) engine::JournalFontResource(file_name);
  engine::Installation().font_added = true;
}

// Called by InstallFileRecord for a file just written, and also for a font or applet that is only
// scheduled for the restart. Driver packages are merely listed here; RegisterComponents installs
// them later.
void RegisterFileAfterWrite(const payload::FileRecord& record, const core::String& path) {
  engine::InstallationState& state = engine::Installation();
  switch (record.kind) {
    case kKindFont: {
      const core::String file_name = core::FileNamePart(path);
      AddFont(record.kind_text, file_name);
      // A font marked as not owned is still registered but stays out of ProductFonts, the text by
      // which the uninstaller knows the product's fonts.
      if ((record.options & kOptionNotOwned) == 0) {
        AppendProductFont(&state.ProductFonts, record.kind_text, file_name);
      }
      break;
    }
    case kKindDriverPackage:
      state.driver_packages.Append(path);
      break;
    case kKindInstallerPackage:
      RegisterInstallerPackage(record, path);
      break;
    case kKindApplet:
      RegisterApplet(record, path);
      break;
    default:
      break;
  }
  // Binding comes after the switch and does not depend on the kind: with the setting on,
  // C:\App\tool.exe is bound and C:\App\tool.dll is not.
  if ((payload::Settings().F2 & payload::kF2BindImports) != 0 && IsExecutablePath(path)) {
    BindAfterWrite(path);
  }
}

void NotifyFontsChanged() {
  // One broadcast serves all fonts, so this must follow the last file. Posting does not wait for
  // the receiving windows, so one that hangs cannot hold up the installation.
  if (engine::Installation().font_added) PostMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
}

// Raises the SharedDLLs count of each shared file that the SharedFiles text does not list yet. The
// list holds entries with their flag bytes, while the registry value is named by the bare path:
// the entry C:\App\a.dll^ is counted under C:\App\a.dll, and a count of 2 becomes 3.
void CountSharedFiles() {
  if ((payload::Settings().F1 & payload::kF1KeepUninstallInformation) == 0) return;
  engine::InstallationState& state = engine::Installation();
  core::RegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kSharedDllsKey, core::REGKEY_OPEN_ONLY,
               core::kRegistryReadWrite) == 0) {
    engine::AddFailure("%s", "Registry error: unable to increment shared file reference counts.\r\n\r\n");
    return;
  }
  for (int i = 0; i < state.shared_file_entries.Count(); ++i) {
    const core::String& entry = state.shared_file_entries[i];
    // Keeps a reinstallation from counting a file again. As each handled entry is appended below,
    // a repeated entry within this run is skipped too.
    if (SharedFilesListed(state.SharedFiles, entry)) continue;
    const core::String path = SharedEntryPath(entry);
    const int count = key.ReadInt(path.Text(), 0, 0);
    if (!key.WriteDword(path.Text(), static_cast<uint32_t>(count) + 1, 0)) {
      const core::String message = core::LastErrorMessage();
      engine::WritePieces("Failed to increment reference count of shared file \"", path, "\" : ", message,
                  "\r\n");
    }
    AppendSharedFile(&state.SharedFiles, entry);
  }
  key.Close();
}

// Works through the lists that the file phase filled: COM servers, type libraries, then driver
// packages. Each item has its own guarded call, so a fault ends only that item and the loop goes
// on. The log line opened here is completed by the guarded function, or by CRASHED! when it
// faulted.
void RegisterComponents() {
  engine::InstallationState& state = engine::Installation();
  for (int i = 0; i < state.com_servers.Count(); ++i) {
    // A local copy that is not const, because the guard takes its context as a plain void pointer.
    core::String path = state.com_servers[i];
    engine::WriteFormat("Registering COM File \"%s\"...", path.Text());
    if (!CallWithFaultGuard(&RegisterComServer, &path)) {
      engine::Write("CRASHED!\r\n");
      engine::AddFailure("Crashed while registering COM file %s\r\n", core::FileNamePart(path).Text());
    }
  }
  for (int i = 0; i < state.type_libraries.Count(); ++i) {
    core::String path = state.type_libraries[i];
    engine::WriteFormat("Registering Type Library \"%s\"...", path.Text());
    if (!CallWithFaultGuard(&RegisterTypeLibrary, &path)) {
      engine::Write("CRASHED!\r\n");
      engine::AddFailure("Crashed while registering TLB file %s\r\n", core::FileNamePart(path).Text());
    }
  }
  // Setupapi.dll is loaded only when there is a driver package to install.
  if (state.driver_packages.Count() == 0) return;
  // Held here, outside the guarded calls, so that it is freed after a fault as well.
  const core::Library setup(core::LoadSystemLibrary("Setupapi.dll"));
  if (!setup.IsValid()) {
    engine::Write("Cannot install INF files...unable to open Setupapi.dll\r\n");
    return;
  }
  SetupCopyOEMInfFn copy = core::FindProc<SetupCopyOEMInfFn>(setup.Get(), "SetupCopyOEMInfA");
  if (copy == nullptr) {
    engine::Write("Cannot install INF files...unable to link to SetupCopyOEMInf()\r\n");
  } else {
    engine::Write("\r\n");
    for (int i = 0; i < state.driver_packages.Count(); ++i) {
      const core::String path = state.driver_packages[i];
      engine::WritePieces("Installing driver \"", path, "\"...");
      DriverCall call{copy, &path};
      if (!core::CallWithFaultGuard(&InstallDriverPackage, &call)) engine::Write("CRASHED!\r\n");
    }
  }
}

// Reads the file times if asked, binds under the fault guard, then puts the times back. Every
// false return sets the last error first, which BindAfterWrite relies on for its message.
bool BindExecutable(const core::String& path, bool keep_times) {
  // imagehlp stays loaded for the life of the process (never freed): the entry point is kept.
  static BindImageExFn bind =
      core::FindProc<BindImageExFn>(core::LoadSystemLibrary("imagehlp.dll"), "BindImageEx");
  if (bind == nullptr) {
    // The lookup runs only on the first call, so later calls would otherwise report an unrelated
    // last error.
    SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  FILETIME created = {}, accessed = {}, written = {};
  if (keep_times) {
    const core::FileHandle file(CreateFileA(path.Text(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
    // If the times cannot be read, keep_times turns false, and the zeroed values are not written
    // to the file afterwards.
    keep_times =
        file.IsValid() && GetFileTime(file.Get(), &created, &accessed, &written) != FALSE;
  }
  BindCall call{bind, core::IsWindows9x4() ? kBindNoBoundImports : 0, path.Text(), FALSE, 0};
  if (!core::CallWithFaultGuard(&CallBind, &call)) {
    SetLastError(ERROR_EXCEPTION_IN_SERVICE);
    return false;
  }
  if (!call.result) {
    // Sets the error again as it was right after BindImageEx, since the guard may have changed it
    // in between.
    SetLastError(call.error);
    return false;
  }
  if (keep_times) {
    const core::FileHandle file(CreateFileA(path.Text(), FILE_WRITE_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
    // Failing to restore the times does not undo the binding, so the function still returns true.
    if (file.IsValid()) SetFileTime(file.Get(), &created, &accessed, &written);
  }
  return true;
}

// Returns the Windows Installer's own result, or a substitute code when the library lacks the
// entry point or the call faulted. RegisterInstallerPackage treats all of them alike, turning the
// number into a system message.
uint32_t InstallMsiPackage(const core::String& path, uint32_t ui_level, HWND owner) {
  const MsiLibrary& msi = Msi();
  // Tested before the guarded call because CallMsi uses the pointer unchecked.
  if (msi.install_product == nullptr) return ERROR_CALL_NOT_IMPLEMENTED;
  MsiCall call{&msi, path.Text(), static_cast<int>(ui_level), owner, 0};
  if (!core::CallWithFaultGuard(&CallMsi, &call)) return kMsiExceptionResult;
  return call.result;
}

}  // namespace install
