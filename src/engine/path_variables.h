// The %Name% path variables of the settings texts, replaced by real paths at the moment a text is
// used. (The <product>, <description>, <os> placeholders of the texts are filled by
// payload::ExpandTextPlaceholders.)
//
// The expansion is pure code over a PathVariableContext that answers each value; the forms
// without a context ask the running system and the installation state (Windows).
#pragma once

#include "core/string.h"
#include "engine/system_folders.h"

namespace engine {

constexpr int kPathVariableCount = 35;
// The names with their percent signs, in the order in which the replacements are made.
extern const char* const kPathVariableNames[kPathVariableCount];

// The answers behind the path variables. Every value is asked for anew at each expansion.
class PathVariableContext {
 public:
  virtual ~PathVariableContext() = default;
  virtual core::String Folder(SystemFolder folder) = 0;
  virtual bool Is64BitWindows() = 0;
  virtual char BootDriveLetter() = 0;          // upper case
  virtual core::String InstallerFilepath() = 0;  // empty when the system cannot tell
  virtual core::String InstallDir() = 0;
  virtual core::String UninstallSubdir() = 0;   // the settings' uninstall subfolder
  virtual core::String SharedDir() = 0;
  virtual core::String ProductName() = 0;
  virtual core::String Version() = 0;
  // Replaces *text by its environment expansion and returns true; on failure leaves it and
  // returns false.
  virtual bool ExpandEnvironment(core::String* text) = 0;
};

// The value of row (0 based) of the path-variable table.
core::String PathVariableValue(int row, PathVariableContext& context);

// Replaces, row by row in table order, every occurrence of each name (ASCII case ignored) by its
// value; the scan goes on behind each inserted value, so a value is searched only for the names
// of later rows. Then expands environment variables in the whole text. Returns whether the
// environment step succeeded; the text holds the replacements made in any case.
bool ExpandPathVariables(core::String* text, PathVariableContext& context);

// "E:" for a path that begins with an ASCII letter and ':' (letter upper-cased), else "".
core::String DriveWithColon(const core::String& path);
// The upper-case drive letter alone, else "".
core::String DriveLetter(const core::String& path);
// The uninstall data folder: the installation folder joined with the subfolder, or the folder
// itself for an empty subfolder. Empty when the installation folder is blank: never the bare
// subfolder name, which would name a folder below the current one.
core::String UninstallDataFolder(const core::String& install_dir, const core::String& subdir);

// Where the installation-specific values come from. The defaults read the process-wide state:
// the installation directory of the command-line options record (the installer's current
// value), and the uninstall subfolder, shared folder, product name and version text of the
// installation settings. The uninstaller may point them at what it read back.
struct InstallationValueSources {
  core::String (*install_dir)();
  core::String (*uninstall_subdir)();
  core::String (*shared_dir)();
  core::String (*product_name)();
  core::String (*version)();
};
// The sources in use (a member of the state record, engine/state.h); the defaults until changed.
InstallationValueSources& ActiveInstallationValueSources();
// The defaults described above.
InstallationValueSources DefaultInstallationValueSources();

#ifdef _WIN32
// ExpandPathVariables with the running system's folders and the active installation values.
bool ExpandPathVariables(core::String* text);
// The context behind that: the running system's folders and the active installation values.
PathVariableContext& SystemPathVariables();
// Puts path-variable expansion, the folder lookup (Windows, Program Files, Common Files, common
// application data) and the redirection switch (core::DisableFsRedirectionKept) in the settings
// reader's hooks (payload/settings_hooks.h); called before the settings are read.
void InstallSystemSettingsHooks();
#endif

}  // namespace engine
