// The system folders asked of the running system: the shell's special folders (shell32 loaded on
// demand), the Shell Folders and CurrentVersion registry values, the Windows, system and
// temporary folders; the boot drive; the shell's change notifications.
#include "core/win32.h"
#include "engine/system_folders.h"

#include "core/handles_win32.h"
#include "core/registry.h"
#include "core/system_library.h"
#include "core/windows_version.h"

namespace engine {
namespace {

constexpr char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr char kVersionKeyTemplate[] = "Software\\Microsoft\\Windows\\CurrentVersion\\%s";
constexpr char kBootDirPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Setup\\BootDir";

// The shell's change-notification events and item forms (shlobj.h).
constexpr LONG kEventAssociationsChanged = 0x08000000;  // SHCNE_ASSOCCHANGED
constexpr LONG kEventUpdateDirectory = 0x00001000;      // SHCNE_UPDATEDIR
constexpr UINT kItemIdList = 0x0000;                    // SHCNF_IDLIST
constexpr UINT kItemPathA = 0x0001;                     // SHCNF_PATHA

using SHChangeNotifyFn = void(WINAPI*)(LONG, UINT, LPCVOID, LPCVOID);
using SHGetSpecialFolderPathAFn = BOOL(WINAPI*)(HWND, LPSTR, int, BOOL);
using SHGetSpecialFolderPathWFn = BOOL(WINAPI*)(HWND, LPWSTR, int, BOOL);

// shell32 with the three entry points the lookup and the notifications need. It is loaded at the
// first use and stays loaded; when the library or one of the entry points is missing it is
// released again and the next use tries anew. Used from the main thread only.
struct ShellLibrary {
  HMODULE module = nullptr;
  SHChangeNotifyFn change_notify = nullptr;
  SHGetSpecialFolderPathAFn special_folder_path = nullptr;
  SHGetSpecialFolderPathWFn special_folder_path_wide = nullptr;
};

// The loaded shell library, or null when it cannot be had now. Loaded from the system folder by
// the system folder, never from the installer's own folder.
const ShellLibrary* Shell() {
  static ShellLibrary shell;
  if (shell.module != nullptr) return &shell;
  core::Library library(core::LoadSystemLibrary("shell32.dll"));
  if (!library.IsValid()) return nullptr;
  const HMODULE module = library.Get();
  ShellLibrary loaded;
  loaded.change_notify = core::FindProc<SHChangeNotifyFn>(module, "SHChangeNotify");
  loaded.special_folder_path = core::FindProc<SHGetSpecialFolderPathAFn>(module, "SHGetSpecialFolderPathA");
  loaded.special_folder_path_wide =
      core::FindProc<SHGetSpecialFolderPathWFn>(module, "SHGetSpecialFolderPathW");
  if (loaded.change_notify == nullptr || loaded.special_folder_path == nullptr ||
      loaded.special_folder_path_wide == nullptr) {
    return nullptr;
  }
  loaded.module = library.Detach();  // kept loaded from now on: its entry points are in use
  shell = loaded;
  return &shell;
}

// A text from a system query that fills a buffer of 260 characters.
template <typename Query>
core::String FromQuery(Query query) {
  char buffer[MAX_PATH + 1] = {};
  const UINT length = query(buffer, MAX_PATH);
  core::String text;
  if (length > 0 && length < MAX_PATH) text.Assign(buffer, static_cast<int>(length));
  return text;
}

core::String ReadHklmValue(const core::String& path) {
  core::RegistryKey key;
  return key.ReadStringByPath(HKEY_LOCAL_MACHINE, path, core::String(), core::REGKEY_OPEN_ONLY);
}

class SystemSources : public FolderSources {
 public:
  core::String SpecialFolder(int csidl) override {
    const ShellLibrary* shell = Shell();
    if (shell == nullptr) return core::String();
    char buffer[MAX_PATH + 1] = {};
    if (!shell->special_folder_path(nullptr, buffer, csidl, FALSE)) return core::String();
    return core::String(buffer);
  }
  core::String UserShellFolder(const char* name) override {
    core::RegistryKey key;
    return key.ReadStringByPath(HKEY_CURRENT_USER, ShellFolderPath(name), core::String(),
                                core::REGKEY_OPEN_ONLY);
  }
  core::String CommonShellFolder(const char* name) override {
    return ReadHklmValue(ShellFolderPath(name));
  }
  core::String VersionValue(const char* name) override {
    return ReadHklmValue(core::String::Formatted(kVersionKeyTemplate, name));
  }
  core::String WebRootValue() override {
    return ReadHklmValue("SOFTWARE\\Microsoft\\INetStp\\PathWWWRoot");
  }
  core::String WindowsDirectory() override {
    return FromQuery([](char* b, UINT n) { return GetWindowsDirectoryA(b, n); });
  }
  core::String SystemDirectory() override {
    return FromQuery([](char* b, UINT n) { return GetSystemDirectoryA(b, n); });
  }
  core::String TempPath() override {
    return FromQuery([](char* b, UINT n) { return static_cast<UINT>(GetTempPathA(n, b)); });
  }
  core::String ExpandEnvironment(const core::String& text) override {
    char buffer[32000];
    const DWORD length = ExpandEnvironmentStringsA(text.Text(), buffer, sizeof(buffer));
    if (length == 0 || length > sizeof(buffer)) return text;
    return core::String(buffer);
  }
  bool IsWindowsNT() override { return core::IsWindowsNT(); }

 private:
  static core::String ShellFolderPath(const char* name) {
    core::String path(kShellFoldersKey);
    path.AppendChar('\\');
    path.Append(name);
    return path;
  }
};

struct Notification {
  SHChangeNotifyFn notify;
  LONG event;
  UINT flags;
  const void* item;
};

void Notify(void* context) {
  const Notification* n = static_cast<const Notification*>(context);
  n->notify(n->event, n->flags, n->item, nullptr);
}

}  // namespace

core::String FolderPath(SystemFolder folder) {
  SystemSources sources;
  return FolderPath(folder, sources);
}

char BootDriveLetter() { return BootDriveLetterOf(ReadHklmValue(kBootDirPath)); }

bool NotifyShellAssociationsChanged() {
  const ShellLibrary* shell = Shell();
  if (shell == nullptr) return true;
  Notification n{shell->change_notify, kEventAssociationsChanged, kItemIdList, nullptr};
  return CallWithFaultGuard(&Notify, &n);
}

bool NotifyShellFolderChanged(const core::String& path) {
  if (path.IsEmpty()) return true;
  const ShellLibrary* shell = Shell();
  if (shell == nullptr) return true;
  Notification n{shell->change_notify, kEventUpdateDirectory, kItemPathA, path.Text()};
  return CallWithFaultGuard(&Notify, &n);
}

}  // namespace engine
