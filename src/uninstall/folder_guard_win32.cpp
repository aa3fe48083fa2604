// The protected folders of the running system.
#include "core/win32.h"

#include <shlobj.h>

#include "core/string.h"
#include "install/system_folders.h"
#include "uninstall/folder_guard.h"
#include "uninstall/uninstall_driver.h"

namespace uninstall {
namespace {

// Every folder of the system-folder lookup.
constexpr install::SystemFolder kLookupFolders[] = {
    install::SystemFolder::Desktop,      install::SystemFolder::DesktopAll,
    install::SystemFolder::Document,     install::SystemFolder::DocumentAll,
    install::SystemFolder::Favorites,    install::SystemFolder::FavoritesAll,
    install::SystemFolder::Fonts,        install::SystemFolder::ProgramFiles,
    install::SystemFolder::CommonFiles,  install::SystemFolder::AppData,
    install::SystemFolder::AppDataAll,   install::SystemFolder::StartMenu,
    install::SystemFolder::StartMenuAll, install::SystemFolder::Programs,
    install::SystemFolder::ProgramsAll,  install::SystemFolder::Startup,
    install::SystemFolder::StartupAll,   install::SystemFolder::Device,
    install::SystemFolder::Media,        install::SystemFolder::Windows,
    install::SystemFolder::System,       install::SystemFolder::Temp,
    install::SystemFolder::Inetpub,
};

// The user profile: the shell's profile folder, else the environment's USERPROFILE.
core::String UserProfileFolder() {
  char buffer[MAX_PATH + 1] = {};
  using GetFolderPathFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
  HMODULE shell = LoadSystemLibrary("shell32.dll");
  if (shell != nullptr) {
    auto get_folder_path =
        reinterpret_cast<GetFolderPathFn>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathA")));
    const bool found = get_folder_path != nullptr &&
                       SUCCEEDED(get_folder_path(nullptr, CSIDL_PROFILE, nullptr, 0, buffer)) &&
                       buffer[0] != '\0';
    FreeLibrary(shell);
    if (found) return core::String(buffer);
  }
  const DWORD length = GetEnvironmentVariableA("USERPROFILE", buffer, sizeof(buffer));
  if (length == 0 || length >= sizeof(buffer)) return core::String();
  return core::String(buffer);
}

}  // namespace

core::Array<core::String> SystemProtectedFolders() {
  core::Array<core::String> folders;
  for (install::SystemFolder folder : kLookupFolders) {
    folders.Append(install::FolderPath(folder));
  }
  folders.Append(UserProfileFolder());
  return folders;
}

}  // namespace uninstall
