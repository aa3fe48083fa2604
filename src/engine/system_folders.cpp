// The choice among the sources of each system folder.
#include "engine/system_folders.h"

#include "core/path.h"

namespace engine {
namespace {

// Public CSIDL values of the shell's special folders.
enum Csidl {
  kCsidlPrograms = 2,
  kCsidlPersonal = 5,
  kCsidlFavorites = 6,
  kCsidlStartup = 7,
  kCsidlStartMenu = 11,
  kCsidlDesktopDirectory = 16,
  kCsidlFonts = 20,
  kCsidlCommonStartMenu = 22,
  kCsidlCommonPrograms = 23,
  kCsidlCommonStartup = 24,
  kCsidlCommonDesktopDirectory = 25,
  kCsidlAppData = 26,
  kCsidlCommonFavorites = 31,
  kCsidlCommonAppData = 35,
  kCsidlProgramFiles = 38,
  kCsidlProgramFilesCommon = 43,
  kCsidlCommonDocuments = 46,
};

// At most one backslash goes, and there is no length check here: "c:\" would become "c:". Callers
// that must keep a drive root test the length first, as FromRegistry does.
void RemoveTrailingBackslash(core::String* path) {
  if (path->EndsWith('\\')) path->DeleteLast(1);
}

// A registry path as the lookup uses it: one trailing backslash goes unless that would leave a
// bare drive root without its backslash.
core::String FromRegistry(core::String path) {
  // "c:\" has exactly three characters and stays whole, while "c:\x\" becomes "c:\x".
  if (path.Length() > 3) RemoveTrailingBackslash(&path);
  return path;
}

// base joined with name by one backslash.
core::String Below(const core::String& base, const char* name) {
  // The test avoids a doubled separator when base is a drive root: "c:\" with "Fonts" gives
  // "c:\Fonts", just as "c:\Windows" gives "c:\Windows\Fonts".
  core::String path(base);
  if (!path.EndsWith('\\')) path.AppendChar('\\');
  path.Append(name);
  return path;
}

// Removes the last path component: a trailing backslash before, the component, and the
// backslash that separated it.
void RemoveLastLevel(core::String* path) {
  RemoveTrailingBackslash(path);
  core::RemoveFileName(path);
  RemoveTrailingBackslash(path);
}

// The queries of one FolderPath call. It holds only a reference to the sources, so it must not
// outlive them, and it caches nothing: each call asks the sources again.
struct Lookup {
  FolderSources& sources;

  // special folder, else registry value, else empty.
  core::String Special(int csidl) { return sources.SpecialFolder(csidl); }
  core::String User(const char* name) { return FromRegistry(sources.UserShellFolder(name)); }
  core::String Common(const char* name) { return FromRegistry(sources.CommonShellFolder(name)); }
  core::String Version(const char* name) { return FromRegistry(sources.VersionValue(name)); }

  // The registry is read only when the shell answers with an empty text. The shell's path is
  // returned as it came; only the registry's path passes through FromRegistry.
  core::String UserFolder(int csidl, const char* value) {
    core::String path = Special(csidl);
    if (path.IsEmpty()) path = User(value);
    return path;
  }
  core::String CommonFolder(int csidl, const char* value) {
    core::String path = Special(csidl);
    if (path.IsEmpty()) path = Common(value);
    return path;
  }
  core::String VersionFolder(int csidl, const char* value) {
    core::String path = Special(csidl);
    if (path.IsEmpty()) path = Version(value);
    return path;
  }
  // "Common Startup" with levels folder levels removed; empty when that value is unknown.
  core::String CommonStartupUp(int levels) {
    // With "C:\All\Start Menu\Programs\Startup", one level gives "C:\All\Start Menu\Programs" and
    // two give "C:\All\Start Menu". An unknown value is returned empty at once, so that Or goes on
    // to the next source.
    core::String path = Common("Common Startup");
    if (path.IsEmpty()) return path;
    for (int i = 0; i < levels; ++i) RemoveLastLevel(&path);
    return path;
  }
  // DevicePath may list several folders separated by semicolons, and only the first is used:
  // "%SystemRoot%\inf\;d:\drv" gives "C:\Windows\inf" when SystemRoot is C:\Windows. The value is
  // read raw, not through Version(), because the trailing backslash of the first folder can be
  // seen only after the cut.
  core::String Device() {
    core::String path = sources.VersionValue("DevicePath");
    const int semicolon = path.FindChar(';');
    if (semicolon >= 0) path.DeleteFrom(semicolon);
    const int root = path.Find("%SystemRoot%", core::kToZero, 0, core::FIND_NOCASE);
    if (root >= 0) {
      const core::String system_root = sources.ExpandEnvironment("%SystemRoot%");
      // ExpandEnvironment leaves an undefined variable as written, so getting the same text back
      // means there is nothing to put in. The 12 below is the length of "%SystemRoot%".
      if (!system_root.IsEmpty() && !system_root.EqualsNoCase("%SystemRoot%")) {
        path.ReplaceRange(root, 12, system_root.Text(), system_root.Length());
      }
    }
    return FromRegistry(path);
  }
  // The registry names the web root, and the result is its parent: the default
  // "c:\Inetpub\wwwroot" gives "c:\Inetpub". Only a value from the registry can hold environment
  // references, so only that one is expanded.
  core::String Inetpub() {
    core::String root = sources.WebRootValue();
    root = root.IsEmpty() ? core::String("c:\\Inetpub\\wwwroot") : sources.ExpandEnvironment(root);
    RemoveLastLevel(&root);
    return root;
  }
  core::String Temp() {
    core::String path = sources.TempPath();
    if (path.IsEmpty()) path = "c:\\temp";
    RemoveTrailingBackslash(&path);
    return path;
  }
};

// The fallback is a callable, so a later source is asked only when path is empty. Calls nest to
// form longer chains, the innermost being tried first.
template <typename Fallback>
core::String Or(core::String path, Fallback fallback) {
  if (!path.IsEmpty()) return path;
  return fallback();
}

}  // namespace

// Fallbacks call FolderPath again, so a folder that falls back to another goes through that one's
// whole chain: Startup, Programs, Start Menu, then the Windows folder. The recursion ends because
// no chain leads back to its start; a new fallback must keep it so.
core::String FolderPath(SystemFolder folder, FolderSources& sources) {
  Lookup at{sources};
  auto windows_below = [&](const char* name) {
    return [&sources, name] { return Below(FolderPath(SystemFolder::Windows, sources), name); };
  };
  auto folder_of = [&](SystemFolder other) {
    return [&sources, other] { return FolderPath(other, sources); };
  };
  auto fixed = [](const char* path) { return [path] { return core::String(path); }; };
  switch (folder) {
    case SystemFolder::Desktop:
      return Or(at.UserFolder(kCsidlDesktopDirectory, "Desktop"), windows_below("Desktop"));
    case SystemFolder::DesktopAll:
      return Or(at.CommonFolder(kCsidlCommonDesktopDirectory, "Common Desktop"),
                folder_of(SystemFolder::Desktop));
    case SystemFolder::Document:
      return Or(at.UserFolder(kCsidlPersonal, "Personal"), fixed("c:\\My Documents"));
    case SystemFolder::DocumentAll:
      return Or(at.CommonFolder(kCsidlCommonDocuments, "Common Documents"),
                folder_of(SystemFolder::Document));
    case SystemFolder::Favorites:
      return Or(at.UserFolder(kCsidlFavorites, "Favorites"), windows_below("Favorites"));
    case SystemFolder::FavoritesAll:
      return Or(at.CommonFolder(kCsidlCommonFavorites, "Common Favorites"),
                folder_of(SystemFolder::Favorites));
    case SystemFolder::Fonts:
      return Or(at.UserFolder(kCsidlFonts, "Fonts"), windows_below("Fonts"));
    case SystemFolder::ProgramFiles:
      return Or(at.VersionFolder(kCsidlProgramFiles, "ProgramFilesDir"),
                fixed("c:\\Program Files"));
    case SystemFolder::CommonFiles:
      return Or(at.VersionFolder(kCsidlProgramFilesCommon, "CommonFilesDir"), [&sources] {
        return Below(FolderPath(SystemFolder::ProgramFiles, sources), "Common Files");
      });
    case SystemFolder::AppData:
      return Or(at.UserFolder(kCsidlAppData, "AppData"), folder_of(SystemFolder::CommonFiles));
    case SystemFolder::AppDataAll:
      // The other "All" folders fall back to the current user's counterpart; this one goes
      // straight to the common files folder, as AppData itself does.
      return Or(at.CommonFolder(kCsidlCommonAppData, "Common AppData"),
                folder_of(SystemFolder::CommonFiles));
    case SystemFolder::StartMenu:
      return Or(at.UserFolder(kCsidlStartMenu, "Start Menu"), windows_below("Start Menu"));
    case SystemFolder::StartMenuAll:
      // Four sources in order: the shell, the registry value, the folder two levels above "Common
      // Startup", and the current user's start menu.
      return Or(Or(at.CommonFolder(kCsidlCommonStartMenu, "Common Start Menu"),
                   [&at] { return at.CommonStartupUp(2); }),
                folder_of(SystemFolder::StartMenu));
    case SystemFolder::Programs:
      return Or(at.UserFolder(kCsidlPrograms, "Programs"), [&sources] {
        return Below(FolderPath(SystemFolder::StartMenu, sources), "Programs");
      });
    case SystemFolder::ProgramsAll:
      // As for StartMenuAll, but the programs folder is only one level above "Common Startup".
      return Or(Or(at.CommonFolder(kCsidlCommonPrograms, "Common Programs"),
                   [&at] { return at.CommonStartupUp(1); }),
                folder_of(SystemFolder::Programs));
    case SystemFolder::Startup:
      return Or(at.UserFolder(kCsidlStartup, "Startup"), [&sources] {
        return Below(FolderPath(SystemFolder::Programs, sources), "StartUp");
      });
    case SystemFolder::StartupAll:
      return Or(at.CommonFolder(kCsidlCommonStartup, "Common Startup"),
                folder_of(SystemFolder::Startup));
    case SystemFolder::Device:
      return Or(at.Device(), windows_below("INF"));
    case SystemFolder::Media:
      return Or(at.Version("MediaPath"), windows_below("Media"));
    case SystemFolder::Windows:
      return sources.WindowsDirectory();
    case SystemFolder::System:
      return Or(sources.SystemDirectory(), [&sources] {
        return Below(FolderPath(SystemFolder::Windows, sources),
                     sources.IsWindowsNT() ? "System32" : "System");
      });
    case SystemFolder::Temp:
      return at.Temp();
    case SystemFolder::Inetpub:
      return at.Inetpub();
  }
  // Every enumerator returns inside the switch; only a value cast from outside the enumeration
  // gets here.
  return core::String();
}

char BootDriveLetterOf(const core::String& boot_dir) {
  // The length is tested first, so both characters exist when they are read. "d:\" gives 'D'; an
  // empty text or a network path such as "\\server\share" gives 'C'.
  if (boot_dir.Length() >= 2 && boot_dir[1] == ':' && core::IsLetter(boot_dir[0])) {
    return static_cast<char>(core::AsciiUpper(boot_dir[0]));
  }
  return 'C';
}

}  // namespace engine
