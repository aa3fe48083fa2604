// The system-folder lookup: every folder that the path variables and the installation steps ask
// for, from the shell's special folders, then the registry values that older systems keep, then
// fixed defaults. A lookup never fails: it always yields a path, possibly a made-up default.
//
// The choice among the sources is pure code over a FolderSources object, so that each fallback
// can be checked with any answers; the forms without sources ask the running system (Windows).
#pragma once

#include "core/fault_guard.h"
#include "core/string.h"

namespace engine {

enum class SystemFolder {
  Desktop,
  DesktopAll,
  Document,
  DocumentAll,
  Favorites,
  FavoritesAll,
  Fonts,
  ProgramFiles,
  CommonFiles,
  AppData,
  AppDataAll,
  StartMenu,
  StartMenuAll,
  Programs,
  ProgramsAll,
  Startup,
  StartupAll,
  Device,
  Media,
  Windows,
  System,
  Temp,
  Inetpub,
};

// What the lookup asks of the system. Every answer is a text, empty when the system has none.
class FolderSources {
 public:
  virtual ~FolderSources() = default;
  // The shell's special folder with this CSIDL value, not created, as the shell returns it;
  // empty when the shell does not know it or offers no special-folder query.
  virtual core::String SpecialFolder(int csidl) = 0;
  // Value name of "Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders" under
  // HKEY_CURRENT_USER (user) or HKEY_LOCAL_MACHINE (common), as read.
  virtual core::String UserShellFolder(const char* name) = 0;
  virtual core::String CommonShellFolder(const char* name) = 0;
  // Value name of HKEY_LOCAL_MACHINE "Software\Microsoft\Windows\CurrentVersion", as read.
  virtual core::String VersionValue(const char* name) = 0;
  // Value "PathWWWRoot" of HKEY_LOCAL_MACHINE "SOFTWARE\Microsoft\INetStp", as read.
  virtual core::String WebRootValue() = 0;
  // The system's Windows-directory, system-directory and temporary-path queries.
  virtual core::String WindowsDirectory() = 0;
  virtual core::String SystemDirectory() = 0;
  virtual core::String TempPath() = 0;
  // The text with its environment-variable references expanded (undefined ones stay as
  // written); the text unchanged when the expansion fails.
  virtual core::String ExpandEnvironment(const core::String& text) = 0;
  virtual bool IsWindowsNT() = 0;
};

// The folder by the first source that yields a non-empty path (special folder, registry value,
// last resort). Registry paths longer than three characters lose one trailing backslash.
core::String FolderPath(SystemFolder folder, FolderSources& sources);

// The upper-case drive letter of a "BootDir" value ("c:\" gives 'C'); 'C' for any value whose
// first character is not an ASCII letter followed by ':'.
char BootDriveLetterOf(const core::String& boot_dir);

#ifdef _WIN32
// FolderPath asked of the running system; never fails.
core::String FolderPath(SystemFolder folder);
// The boot drive from HKEY_LOCAL_MACHINE "Software\Microsoft\Windows\CurrentVersion\Setup"
// value "BootDir" (key opened for reading only); 'C' when it cannot be determined.
char BootDriveLetter();
// The shell's change notifications: SHCNE_ASSOCCHANGED with no items, and SHCNE_UPDATEDIR for
// the folder as an 8-bit path (nothing for an empty path). Both do nothing and return true when
// the shell library or its entry point is missing; false only when the notification faulted.
bool NotifyShellAssociationsChanged();
bool NotifyShellFolderChanged(const core::String& path);
// The exception guard of the calls into the shell, COM servers, drivers and packages.
using core::CallWithFaultGuard;
#endif

}  // namespace engine
