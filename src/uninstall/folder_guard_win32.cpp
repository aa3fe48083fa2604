// The protected folders of the running system.
#include "core/handles_win32.h"
#include "core/system_library.h"
#include "core/win32.h"

#include <shlobj.h>

#include "core/string.h"
#include "engine/system_folders.h"
#include "uninstall/folder_guard.h"
#include "uninstall/uninstall_driver.h"

namespace uninstall {
namespace {

// Every folder of the system-folder lookup.
constexpr engine::SystemFolder kLookupFolders[] = {
    engine::SystemFolder::Desktop,      engine::SystemFolder::DesktopAll,
    engine::SystemFolder::Document,     engine::SystemFolder::DocumentAll,
    engine::SystemFolder::Favorites,    engine::SystemFolder::FavoritesAll,
    engine::SystemFolder::Fonts,        engine::SystemFolder::ProgramFiles,
    engine::SystemFolder::CommonFiles,  engine::SystemFolder::AppData,
    engine::SystemFolder::AppDataAll,   engine::SystemFolder::StartMenu,
    engine::SystemFolder::StartMenuAll, engine::SystemFolder::Programs,
    engine::SystemFolder::ProgramsAll,  engine::SystemFolder::Startup,
    engine::SystemFolder::StartupAll,   engine::SystemFolder::Device,
    engine::SystemFolder::Media,        engine::SystemFolder::Windows,
    engine::SystemFolder::System,       engine::SystemFolder::Temp,
    engine::SystemFolder::Inetpub,
};

// The shell's profile folder; empty when shell32 or its answer is missing.
core::String ShellProfileFolder() {
  // SHGetFolderPathA is looked up at run time, so a system that lacks the library or the function
  // yields an empty text and the caller falls back to the environment.
  const core::Library shell(LoadSystemLibrary("shell32.dll"));
  if (!shell.IsValid()) return core::String();
  using GetFolderPathFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
  auto get_folder_path = core::FindProc<GetFolderPathFn>(shell.Get(), "SHGetFolderPathA");
  char buffer[MAX_PATH + 1] = {};
  // The null test must stand first: the call goes through that pointer. An answer that counts as
  // success but writes nothing leaves the zeroed buffer, which becomes an empty text.
  if (get_folder_path == nullptr ||
      FAILED(get_folder_path(nullptr, CSIDL_PROFILE, nullptr, 0, buffer))) {
    return core::String();
  }
  return core::String(buffer);
}

// The user profile: the shell's profile folder, else the environment's USERPROFILE.
core::String UserProfileFolder() {
  const core::String shell_folder = ShellProfileFolder();
  if (!shell_folder.IsEmpty()) return shell_folder;
  char buffer[MAX_PATH + 1] = {};
  const DWORD length = GetEnvironmentVariableA("USERPROFILE", buffer, sizeof(buffer));
  // On success the length leaves out the terminating zero; when the buffer is too small it is the
  // size needed. With 261 bytes, 260 characters still fit, while 261 or more means that no usable
  // text was stored.
  if (length == 0 || length >= sizeof(buffer)) return core::String();
  return core::String(buffer);
}

}  // namespace

core::Array<core::String> SystemProtectedFolders() {
  core::Array<core::String> folders;
  for (engine::SystemFolder folder : kLookupFolders) {
    // An empty lookup result can be appended as it stands, because IsProtectedFolder skips such
    // entries.
    folders.Append(engine::FolderPath(folder));
  }
  folders.Append(UserProfileFolder());
  return folders;
}

}  // namespace uninstall
