// The services of other parts of the engine that reading the settings needs: the installer
// window, the settings checksum, the system folders, path-variable expansion, file-system
// redirection and the corrupt report. Each is a replaceable function; the defaults do the plain
// thing (see each member), so that the reader stays pure code. The engine's Win32 side puts the
// real services in place before the settings are read.
#pragma once

#include "core/string.h"

namespace payload {

struct SettingsHooks {
  // Creates the installer window from the fields read so far (fields 1 to 7), unless F1 says
  // there is none. Default: nothing.
  void (*create_installer_window)();
  // Checks the unpacked settings against the payload header's key; ends the process with code 25
  // on a mismatch. Default: VerifySettingsChecksum over the process-wide payload.
  void (*verify_settings_checksum)();
  // The Windows directory (GetWindowsDirectoryA). Default: that call on Windows, "C:\Windows"
  // elsewhere.
  core::String (*windows_directory)();
  // The program-files, common program-files and common application-data folders. Defaults: the
  // folder lookup's fixed last resorts "c:\Program Files", "c:\Program Files\Common Files" and
  // the common program-files folder.
  core::String (*program_files_folder)();
  core::String (*common_files_folder)();
  core::String (*common_app_data_folder)();
  // Expands the path variables and environment variables of *text in place; true when the
  // environment step succeeded. Default: leaves the text as it is and returns true.
  bool (*expand_path_variables)(core::String* text);
  // Switches WOW64 file-system redirection off for the rest of the installation; false when the
  // system has no such control or the call fails. Default: false (no redirection to control).
  bool (*disable_fs_redirection)();
  // Reports damaged settings with the code; must not return. Default: ReportCorrupt.
  void (*report_corrupt)(int code);
};

// The hooks in force; members may be replaced at any time before the settings are read.
SettingsHooks& ActiveSettingsHooks();
// The defaults described above.
SettingsHooks DefaultSettingsHooks();

// Calls the report_corrupt hook; when that returns (it must not), ends through ReportCorrupt.
[[noreturn]] void ReportSettingsCorrupt(int code);

#ifdef _WIN32
// GetWindowsDirectoryA as the system answers it; empty when the call fails.
core::String SystemWindowsDirectory();
#endif

}  // namespace payload
