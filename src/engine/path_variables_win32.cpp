// Path-variable expansion against the running system, and the settings reader's hooks that use
// it.
#include "core/win32.h"
#include "engine/path_variables.h"

#include "core/windows_version.h"
#include "payload/settings.h"
#include "payload/settings_hooks.h"

namespace engine {
namespace {

// The environment step's buffer: at most 31,999 characters and the terminator.
constexpr DWORD kEnvironmentBuffer = 32000;

class SystemContext : public PathVariableContext {
 public:
  core::String Folder(SystemFolder folder) override { return FolderPath(folder); }
  bool Is64BitWindows() override { return core::Is64BitWindows(); }
  char BootDriveLetter() override { return engine::BootDriveLetter(); }
  core::String InstallerFilepath() override {
    char buffer[500];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof(buffer));
    core::String path;
    if (length > 0 && length < sizeof(buffer)) path.Assign(buffer, static_cast<int>(length));
    return path;
  }
  core::String InstallDir() override { return ActiveInstallationValueSources().install_dir(); }
  core::String UninstallSubdir() override {
    return ActiveInstallationValueSources().uninstall_subdir();
  }
  core::String SharedDir() override { return ActiveInstallationValueSources().shared_dir(); }
  core::String ProductName() override { return ActiveInstallationValueSources().product_name(); }
  core::String Version() override { return ActiveInstallationValueSources().version(); }
  bool ExpandEnvironment(core::String* text) override {
    core::String expanded;
    expanded.SetLength(static_cast<int>(kEnvironmentBuffer));
    const DWORD length =
        ExpandEnvironmentStringsA(text->Text(), expanded.Data(), kEnvironmentBuffer);
    // A result that does not fit reports the size it needs; the system cannot expand beyond
    // 32K characters anyway (it cuts such a result), so the text is left as it is.
    if (length == 0 || length > kEnvironmentBuffer) return false;
    expanded.SetLength(static_cast<int>(lstrlenA(expanded.Text())));
    *text = expanded;
    return true;
  }
};

bool ExpandForSettings(core::String* text) { return ExpandPathVariables(text); }
core::String WindowsForSettings() { return FolderPath(SystemFolder::Windows); }
core::String ProgramFilesForSettings() { return FolderPath(SystemFolder::ProgramFiles); }
core::String CommonFilesForSettings() { return FolderPath(SystemFolder::CommonFiles); }
core::String AppDataAllForSettings() { return FolderPath(SystemFolder::AppDataAll); }

}  // namespace

bool ExpandPathVariables(core::String* text) {
  SystemContext context;
  return ExpandPathVariables(text, context);
}

PathVariableContext& SystemPathVariables() {
  static SystemContext context;
  return context;
}

void InstallSystemSettingsHooks() {
  payload::SettingsHooks& hooks = payload::ActiveSettingsHooks();
  hooks.expand_path_variables = &ExpandForSettings;
  hooks.windows_directory = &WindowsForSettings;
  hooks.program_files_folder = &ProgramFilesForSettings;
  hooks.common_files_folder = &CommonFilesForSettings;
  hooks.common_app_data_folder = &AppDataAllForSettings;
  hooks.disable_fs_redirection = &core::DisableFsRedirectionKept;
}

}  // namespace engine
