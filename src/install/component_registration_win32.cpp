// Registration of installed components: the per-file actions right after a file was written
// (fonts, driver list, installer packages, applets, binding) and the steps after all files
// (fonts-changed broadcast, shared-file reference counts, COM servers, type libraries, driver
// packages). Nothing here stops the installation: every failure goes to the step log, and the
// ones the user must see to the failure summary.
#include "install/component_registration.h"

// After core/win32.h (through the header above): the type-library interfaces.
#include <oleauto.h>

#include "core/path.h"
#include "core/registry.h"
#include "core/system_library.h"
#include "core/system_message.h"
#include "core/windows_version.h"
#include "install/component_texts.h"
#include "install/file_rules.h"
#include "install/install_log.h"
#include "install/installation_state.h"
#include "install/process_state_win32.h"
#include "install/system_folders.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"
#include "uninstall/uninstall_record.h"

namespace install {

namespace {

// The Windows Installer result of an exception inside it (ERROR_EXCEPTION_IN_SERVICE).
constexpr uint32_t kMsiExceptionResult = 1064;
constexpr DWORD kBindNoBoundImports = 0x1;
constexpr DWORD kSetupPathMedia = 1;  // SPOST_PATH

template <typename Fn>
Fn Lookup(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The window that owns what the Windows Installer shows: the open wizard dialog, else the
// installer window.
HWND CurrentWindow() {
  const ProcessHandles& process = Process();
  return process.current_dialog != nullptr ? process.current_dialog : process.installer_window;
}

// --- Windows Installer ---

using MsiInstallProductFn = UINT(WINAPI*)(const char* package_path, const char* command_line);
using MsiSetInternalUIFn = int(WINAPI*)(int ui_level, HWND* owner);

struct MsiLibrary {
  MsiInstallProductFn install_product = nullptr;
  MsiSetInternalUIFn set_internal_ui = nullptr;
};

// "MSI.DLL" and its two entry points, looked up on first use; the library stays loaded.
const MsiLibrary& Msi() {
  static const MsiLibrary library = [] {
    MsiLibrary lib;
    HMODULE module = core::LoadSystemLibrary("MSI.DLL");
    lib.install_product = Lookup<MsiInstallProductFn>(module, "MsiInstallProductA");
    lib.set_internal_ui = Lookup<MsiSetInternalUIFn>(module, "MsiSetInternalUI");
    return lib;
  }();
  return library;
}

struct MsiCall {
  const MsiLibrary* msi;
  const char* path;
  int ui_level;
  HWND owner;
  UINT result;
};

void CallMsi(void* context) {
  MsiCall* call = static_cast<MsiCall*>(context);
  if (call->msi->set_internal_ui != nullptr)
    call->msi->set_internal_ui(call->ui_level, &call->owner);
  call->result = call->msi->install_product(call->path, "");
}

// --- type libraries ---

using LoadTypeLibFn = HRESULT(WINAPI*)(const wchar_t* file, ITypeLib** library);
using RegisterTypeLibFn = HRESULT(WINAPI*)(ITypeLib* library, const wchar_t* full_path,
                                           const wchar_t* help_folder);
using UnRegisterTypeLibFn = HRESULT(WINAPI*)(REFGUID id, WORD major, WORD minor, LCID locale,
                                             SYSKIND kind);

HMODULE OleAutomation() {
  static HMODULE module = core::LoadSystemLibrary("oleaut32.dll");
  return module;
}

// The path as at most 260 16-bit characters (code page 1252), zero-terminated.
void WidePath(const core::String& path, wchar_t (&wide)[MAX_PATH + 1]) {
  // Code page 1252 gives one character per byte: a longer path is cut, not lost.
  const int length = path.Length() < MAX_PATH ? path.Length() : MAX_PATH;
  int count = MultiByteToWideChar(1252, 0, path.Text(), length, wide, MAX_PATH);
  if (count < 0) count = 0;
  wide[count] = 0;
}

// LoadTypeLib of the path; null with the result as the last error when it fails.
ITypeLib* LoadTypeLibrary(const core::String& path) {
  static LoadTypeLibFn load = Lookup<LoadTypeLibFn>(OleAutomation(), "LoadTypeLib");
  if (load == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  wchar_t wide[MAX_PATH + 1];
  WidePath(path, wide);
  ITypeLib* library = nullptr;
  const HRESULT result = load(wide, &library);
  if (FAILED(result) || library == nullptr) {
    SetLastError(static_cast<DWORD>(result));
    return nullptr;
  }
  return library;
}

// --- the guarded registration calls ---

using DllRegisterServerFn = HRESULT(WINAPI*)();

void RegisterComServer(void* context) {
  const core::String& path = *static_cast<const core::String*>(context);
  HMODULE module = core::LoadProductLibrary(path);
  if (reinterpret_cast<uintptr_t>(module) <= 31) {
    Write("LoadLibrary() Failed\r\n");
    return;
  }
  DllRegisterServerFn register_server = Lookup<DllRegisterServerFn>(module, "DllRegisterServer");
  if (register_server != nullptr) {
    register_server();
    Write("OK\r\n");
  } else {
    Write("GetProcAddress(\"DllRegisterServer\") Failed\r\n");
  }
  FreeLibrary(module);
}

void RegisterTypeLibrary(void* context) {
  const core::String& path = *static_cast<const core::String*>(context);
  if (RegisterTypeLibraryFile(path)) {
    Write("OK\r\n");
  } else {
    const core::String message = core::LastErrorMessage();
    WritePieces("FAILED\r\n", message, "\r\n");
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

void InstallDriverPackage(void* context) {
  const DriverCall* call = static_cast<const DriverCall*>(context);
  char destination[MAX_PATH] = {};
  if (!call->copy(call->path->Text(), nullptr, kSetupPathMedia, 0, destination, MAX_PATH, nullptr,
                  nullptr)) {
    const core::String message = core::LastErrorMessage();
    WritePieces("FAILED!  ", message, "\r\n");
    return;
  }
  if (destination[0] == 0) {
    Write("OK, but resulting filepath is unknown\r\n");
    return;
  }
  WritePieces("OK\r\nFinal driver location: ", destination, "\r\n");
  core::String& inf = uninstall::Collection().inf_text;
  inf.Append(destination);
  inf.Append("\r\n");
}

using BindImageExFn = BOOL(WINAPI*)(DWORD flags, const char* image, const char* dll_path,
                                    const char* symbol_path, void* status_routine);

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
  call->error = GetLastError();
}

// --- per-file steps ---

void RegisterInstallerPackage(const payload::FileRecord& record, const core::String& path) {
  const core::String start = MsiStartText(path);
  WriteString(start);
  const uint32_t result = InstallMsiPackage(path, record.package_option, CurrentWindow());
  const core::String outcome =
      MsiResultText(result, result == 0 ? core::String() : core::SystemMessage(result));
  WriteString(outcome);
  if (result != 0) {
    core::String& summary = FailureSummary();
    summary.Append(start);
    summary.Append(outcome);
  }
}

void RegisterApplet(const payload::FileRecord& record, const core::String& path) {
  WritePieces("Registering control panel applet \"", path, "\"...");
  core::RegistryKey key;
  bool written = key.OpenFullPath(core::String(kCplsKeyPath), core::REGKEY_OPEN_ONLY,
                                  core::kRegistryReadWrite) != 0 &&
                 key.WriteString(record.kind_text.Text(), path, 0);
  if (written) {
    Write("OK\r\n");
    uninstall::Collection().registry_text.Append(AppletRegistryLine(record.kind_text));
  } else {
    const core::String message = core::LastErrorMessage();
    WritePieces("FAILED!\r\n", message, "\r\n\r\n");
  }
}

void BindAfterWrite(const core::String& path) {
  const bool bound = BindExecutable(path, true);
  const core::String message = bound ? core::String() : core::LastErrorMessage();
  WritePieces("Binding ", path, " : ", bound ? "OK\r\n" : "FAILED\r\n");
  if (!bound) WriteLine(message);
}

}  // namespace

void AddFont(const core::String& registry_name, const core::String& file_name) {
  core::RegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, FontsKeyPath(core::IsWindowsNT()), 0,
               core::kRegistryReadWrite) != 0) {
    key.WriteString(registry_name.Text(), file_name, 0);
  }
  AddFontResourceA(file_name.Text());
  Installation().font_added = true;
}

void RegisterFileAfterWrite(const payload::FileRecord& record, const core::String& path) {
  InstallationState& state = Installation();
  switch (record.kind) {
    case kKindFont: {
      const core::String file_name = core::FileNamePart(path);
      AddFont(record.kind_text, file_name);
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
  if ((payload::Settings().F2 & payload::kF2BindImports) != 0 && IsExecutablePath(path)) {
    BindAfterWrite(path);
  }
}

void NotifyFontsChanged() {
  if (Installation().font_added) PostMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
}

void CountSharedFiles() {
  if ((payload::Settings().F1 & payload::kF1Uninstaller) == 0) return;
  InstallationState& state = Installation();
  core::RegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kSharedDllsKey, core::REGKEY_OPEN_ONLY,
               core::kRegistryReadWrite) == 0) {
    AddFailure("%s", "Registry error: unable to increment shared file reference counts.\r\n\r\n");
    return;
  }
  for (int i = 0; i < state.shared_file_entries.Count(); ++i) {
    const core::String& entry = state.shared_file_entries[i];
    if (SharedFilesListed(state.SharedFiles, entry)) continue;
    const core::String path = SharedEntryPath(entry);
    const int count = key.ReadInt(path.Text(), 0, 0);
    if (!key.WriteDword(path.Text(), static_cast<uint32_t>(count) + 1, 0)) {
      const core::String message = core::LastErrorMessage();
      WritePieces("Failed to increment reference count of shared file \"", path, "\" : ", message,
                  "\r\n");
    }
    AppendSharedFile(&state.SharedFiles, entry);
  }
  key.Close();
}

void RegisterComponents() {
  InstallationState& state = Installation();
  for (int i = 0; i < state.com_servers.Count(); ++i) {
    core::String path = state.com_servers[i];
    WriteFormat("Registering COM File \"%s\"...", path.Text());
    if (!CallWithFaultGuard(&RegisterComServer, &path)) {
      Write("CRASHED!\r\n");
      AddFailure("Crashed while registering COM file %s\r\n", core::FileNamePart(path).Text());
    }
  }
  for (int i = 0; i < state.type_libraries.Count(); ++i) {
    core::String path = state.type_libraries[i];
    WriteFormat("Registering Type Library \"%s\"...", path.Text());
    if (!CallWithFaultGuard(&RegisterTypeLibrary, &path)) {
      Write("CRASHED!\r\n");
      AddFailure("Crashed while registering TLB file %s\r\n", core::FileNamePart(path).Text());
    }
  }
  if (state.driver_packages.Count() == 0) return;
  HMODULE setup = core::LoadSystemLibrary("Setupapi.dll");
  if (setup == nullptr) {
    Write("Cannot install INF files...unable to open Setupapi.dll\r\n");
    return;
  }
  SetupCopyOEMInfFn copy = Lookup<SetupCopyOEMInfFn>(setup, "SetupCopyOEMInfA");
  if (copy == nullptr) {
    Write("Cannot install INF files...unable to link to SetupCopyOEMInf()\r\n");
  } else {
    Write("\r\n");
    for (int i = 0; i < state.driver_packages.Count(); ++i) {
      const core::String path = state.driver_packages[i];
      WritePieces("Installing driver \"", path, "\"...");
      DriverCall call{copy, &path};
      if (!CallWithFaultGuard(&InstallDriverPackage, &call)) Write("CRASHED!\r\n");
    }
  }
  FreeLibrary(setup);
}

bool RegisterTypeLibraryFile(const core::String& path) {
  static RegisterTypeLibFn register_library =
      Lookup<RegisterTypeLibFn>(OleAutomation(), "RegisterTypeLib");
  if (register_library == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  ITypeLib* library = LoadTypeLibrary(path);
  if (library == nullptr) return false;
  wchar_t wide[MAX_PATH + 1];
  WidePath(path, wide);
  const HRESULT result = register_library(library, wide, nullptr);
  library->Release();
  if (FAILED(result)) {
    SetLastError(static_cast<DWORD>(result));
    return false;
  }
  return true;
}

bool UnregisterTypeLibraryFile(const core::String& path) {
  static UnRegisterTypeLibFn unregister_library =
      Lookup<UnRegisterTypeLibFn>(OleAutomation(), "UnRegisterTypeLib");
  if (unregister_library == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  ITypeLib* library = LoadTypeLibrary(path);
  if (library == nullptr) return false;
  TLIBATTR* attributes = nullptr;
  HRESULT result = library->GetLibAttr(&attributes);
  if (SUCCEEDED(result) && attributes != nullptr) {
    result = unregister_library(attributes->guid, attributes->wMajorVerNum,
                                attributes->wMinorVerNum, attributes->lcid, attributes->syskind);
    library->ReleaseTLibAttr(attributes);
  }
  library->Release();
  if (FAILED(result)) {
    SetLastError(static_cast<DWORD>(result));
    return false;
  }
  return true;
}

bool BindExecutable(const core::String& path, bool keep_times) {
  static BindImageExFn bind =
      Lookup<BindImageExFn>(core::LoadSystemLibrary("imagehlp.dll"), "BindImageEx");
  if (bind == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  FILETIME created = {}, accessed = {}, written = {};
  if (keep_times) {
    HANDLE file = CreateFileA(path.Text(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    keep_times =
        file != INVALID_HANDLE_VALUE && GetFileTime(file, &created, &accessed, &written) != FALSE;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  BindCall call{bind, core::IsWindows9x4() ? kBindNoBoundImports : 0, path.Text(), FALSE, 0};
  if (!CallWithFaultGuard(&CallBind, &call)) {
    SetLastError(ERROR_EXCEPTION_IN_SERVICE);
    return false;
  }
  if (!call.result) {
    SetLastError(call.error);
    return false;
  }
  if (keep_times) {
    HANDLE file =
        CreateFileA(path.Text(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      SetFileTime(file, &created, &accessed, &written);
      CloseHandle(file);
    }
  }
  return true;
}

uint32_t InstallMsiPackage(const core::String& path, uint32_t ui_level, HWND owner) {
  const MsiLibrary& msi = Msi();
  if (msi.install_product == nullptr) return ERROR_CALL_NOT_IMPLEMENTED;
  MsiCall call{&msi, path.Text(), static_cast<int>(ui_level), owner, 0};
  if (!CallWithFaultGuard(&CallMsi, &call)) return kMsiExceptionResult;
  return call.result;
}

}  // namespace install
