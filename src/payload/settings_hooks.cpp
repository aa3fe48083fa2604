// The default settings services and the process-wide hook table.
#include "payload/settings_hooks.h"

#include "payload/container.h"
#include "payload/corrupt.h"
#include "payload/payload_state.h"

namespace payload {

namespace {

void NoWindow() {}

core::String WindowsDirectoryDefault() {
#ifdef _WIN32
  return SystemWindowsDirectory();
#else
  return core::String("C:\\Windows");
#endif
}

core::String ProgramFilesDefault() { return core::String("c:\\Program Files"); }

core::String CommonFilesDefault() { return core::String("c:\\Program Files\\Common Files"); }

bool NoExpansion(core::String*) { return true; }

bool NoRedirectionControl() { return false; }

void CorruptDefault(int code) { ReportCorrupt(code); }

}  // namespace

SettingsHooks DefaultSettingsHooks() {
  // The members have no initialisers, so each one must be assigned here; one left out would hold
  // an indeterminate pointer.
  SettingsHooks hooks;
  hooks.create_installer_window = &NoWindow;
  hooks.verify_settings_checksum = &VerifySettingsChecksum;
  hooks.windows_directory = &WindowsDirectoryDefault;
  hooks.program_files_folder = &ProgramFilesDefault;
  hooks.common_files_folder = &CommonFilesDefault;
  hooks.common_app_data_folder = &CommonFilesDefault;
  hooks.expand_path_variables = &NoExpansion;
  hooks.disable_fs_redirection = &NoRedirectionControl;
  hooks.report_corrupt = &CorruptDefault;
  return hooks;
}

SettingsHooks& ActiveSettingsHooks() { return CurrentPayloadState().settings_hooks; }

void ReportSettingsCorrupt(int code) {
  void (*report)(int) = ActiveSettingsHooks().report_corrupt;
  // A null hook is allowed here and goes straight to ReportCorrupt.
  if (report != nullptr) report(code);
  ReportCorrupt(code);
}

}  // namespace payload
