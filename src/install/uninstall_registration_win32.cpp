// The uninstall registration's folders, files and registry key, and the start checks' reads of
// the uninstall keys.
#include "install/uninstall_registration.h"

#include "core/date.h"
#include "core/file.h"
#include "core/path.h"
#include "core/registry.h"
#include "core/security.h"
#include "core/system_message.h"
#include "core/win32.h"
#include "engine/command_line.h"
#include "engine/install_log.h"
#include "engine/installation_state.h"
#include "engine/launching.h"
#include "engine/path_variables.h"
#include "engine/rollback_journal.h"
#include "engine/uninstall_record.h"
#include "install/file_install.h"
#include "install/replacement_texts.h"
#include "install/restart.h"
#include "payload/container.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"
#include "ui/installer_window.h"

namespace install {
namespace {

// Read from the options at each call, so it follows the wizard, which may still replace the
// directory while its pages run.
core::String InstallationFolder() { return engine::Options().installation_directory; }

// Whether the last PlaceUninstaller could neither write the uninstaller nor register it for the
// next restart; RegisterUninstall reads it once.
bool uninstaller_not_placed = false;

// The installer's own file as the system names its module.
core::String ModuleFileName() {
  char buffer[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  core::String path;
  // The length excludes the terminating zero and is 0 when the call fails; the path then stays
  // empty.
  if (length > 0 && length <= MAX_PATH) path.Assign(buffer, static_cast<int>(length));
  return path;
}

// The installer's own file path as it was started: the path the payload reader opened, else the
// module's file name.
core::String InstallerPath() {
  const core::String& opened = payload::PayloadFile().Name();
  return opened.IsEmpty() ? ModuleFileName() : opened;
}

// Opens the uninstall key of a product for reading; never creates it.
bool OpenUninstallKeyForReading(const core::String& uninstall_name, core::RegistryKey* key) {
  return key->Open(HKEY_LOCAL_MACHINE, UninstallKeyPath(uninstall_name).Text(),
                   core::REGKEY_OPEN_ONLY, core::kRegistryRead) != 0;
}

// The in-use replacement of the uninstaller copy: a temporary copy beside it, moved over it at
// the next restart; true when the move is registered.
bool ScheduleUninstallerReplacement(const core::String& installer, const core::String& path) {
  // The temporary file lies in the uninstaller's own folder, so the move at the restart is a
  // rename within one volume.
  const core::String temporary =
      core::MakeTempFile(core::DirectoryPart(path), core::String(), core::FTEMP_NO_FALLBACK);
  if (temporary.IsEmpty()) {
    engine::AddFailure(kNoTemporaryFileForReplacement, path.Text(), core::LastErrorMessage().Text());
    return false;
  }
  core::GrantFileFullAccess(temporary);
  const bool copied = core::CopyFile(installer, temporary, 0);
  // Taken at once, because the second grant below runs whether or not the copy succeeded and may
  // replace the thread's last error.
  const DWORD copy_error = GetLastError();
  core::GrantFileFullAccess(temporary);
  if (!copied) {
    // The file created by MakeTempFile already exists even when the copy fails, so it is removed
    // here.
    core::DeleteFile(temporary, 0);
    engine::AddFailure(kNoTemporaryFileForReplacement, path.Text(), core::SystemMessage(copy_error).Text());
    return false;
  }
  const core::String short_temporary = core::ShortPath(temporary);
  if (core::MoveFile(short_temporary, path, core::FMOVE_AT_RESTART)) {
    // The flag is set in the shared settings, so F1 already carries it when WriteUninstallValues
    // later passes F1 to ProductFlagsText.
    payload::Settings().F1 |= payload::kF1RestartRequired;
    engine::WriteFormat(kRegisteredForReplacement, path.Text(), temporary.Text());
    return true;
  }
  // The message is fetched before the temporary file is deleted, as the deletion may change the
  // last error.
  const core::String message = core::LastErrorMessage();
  engine::AddFailure(kReplacementNotRegistered, path.Text(), temporary.Text(), message.Text());
  core::DeleteFile(temporary, 0);
  return false;
}

// The values of the uninstall key in their order; false when "UninstallString" could not be
// written, with the system's message in *message.
bool WriteUninstallValues(core::RegistryKey* key, const core::String& uninstall_command,
                          core::String* message) {
  using core::REGKEY_DELETE_EMPTY;
  payload::InstallSettings& settings = payload::Settings();
  const engine::InstallationState& state = engine::Installation();
  const core::String uninstaller = UninstallerPath();
  const core::String name = UninstallName();

  // Only this write decides the result. The results of the writes that follow are ignored, so a
  // failure there does not make the registration fail.
  bool written = key->WriteString("UninstallString", uninstall_command, 0);
  if (!written) *message = core::SystemMessage(GetLastError());
  key->WriteString("QuietUninstallString", QuietUninstallCommand(uninstaller, name), 0);
  key->WriteString("DisplayName", settings.product_name, 0);
  key->WriteString("InstallSource", InstallerPath(), 0);
  key->WriteString("DisplayVersion", settings.DisplayVersion, REGKEY_DELETE_EMPTY);
  key->WriteString("Publisher", settings.Publisher, REGKEY_DELETE_EMPTY);
  uint32_t major = 0;
  uint32_t minor = 0;
  // Both numbers are written or both are removed. The key may be left from an earlier
  // installation, so a value that no longer applies has to be deleted here; merely skipping it
  // would leave the old number standing.
  if (VersionNumbers(settings.DisplayVersion, &major, &minor)) {
    key->WriteDword("VersionMajor", major, 0);
    key->WriteDword("VersionMinor", minor, 0);
  } else {
    key->DeleteValue("VersionMajor");
    key->DeleteValue("VersionMinor");
  }
  key->WriteString("ProductRegistry", settings.ProductRegistry, REGKEY_DELETE_EMPTY);
  key->WriteString("ProductStartMenu", settings.ProductStartMenu, REGKEY_DELETE_EMPTY);
  key->WriteString("SharedPath", settings.SharedPath, REGKEY_DELETE_EMPTY);
  key->WriteString("ProductFonts", state.ProductFonts, REGKEY_DELETE_EMPTY);
  key->WriteString("ProductFlags", ProductFlagsText(settings.F1, settings.F2), 0);
  key->WriteString("UninstallBatch1", settings.UninstallBatch1, REGKEY_DELETE_EMPTY);
  key->WriteString("UninstallBatch2", settings.UninstallBatch2, REGKEY_DELETE_EMPTY);
  key->WriteString("SharedFiles", state.SharedFiles, REGKEY_DELETE_EMPTY);
  key->WriteString("UninstallSubdir", settings.UninstallSubdir, REGKEY_DELETE_EMPTY);
  // Only mode 1 is stored as 1; any other mode, 2 for example, becomes 0.
  key->WriteDword("ShortcutMode", settings.ShortcutMode == 1 ? 1 : 0, REGKEY_DELETE_EMPTY);
  key->WriteString("NotifyURL", settings.NotifyURL, REGKEY_DELETE_EMPTY);
  // The exit codes for deployment tools reach the uninstaller here (the flag words hold F1 and F2
  // only); without the option the value is not there, as older uninstallers expect.
  if ((settings.F3 & payload::kF3StandardExitCodes) != 0) {
    key->WriteDword("StandardExitCodes", 1, 0);
  } else {
    key->DeleteValue("StandardExitCodes");
  }
  uint32_t kib = 0;
  // The size comes from the installation state and is not computed here; EstimateInstallationSize
  // has to run earlier to fill it.
  if (EstimatedSizeKib(state.estimated_size, &kib)) {
    key->WriteDword("EstimatedSize", kib, 0);
  } else {
    key->DeleteValue("EstimatedSize");
  }

  key->WriteString("DisplayTitle", settings.title_text, 0);
  key->WriteDword("TitleColor", settings.TitleColor, 0);
  key->WriteDouble("TitleSize", settings.TitleSize);
  key->WriteDword("TopColor", settings.TopColor, 0);
  // With a single colour there is no bottom colour, and one stored by an earlier installation is
  // removed.
  if (settings.MonoColor) {
    key->DeleteValue("BottomColor");
  } else {
    key->WriteDword("BottomColor", settings.BottomColor, 0);
  }
  key->WriteDword("MonoColor", settings.MonoColor ? 1 : 0, 0);
  key->WriteDword("TitleShadow", settings.TitleShadow, 0);
  key->WriteDword("TitlePosition", settings.TitlePosition, 0);
  key->WriteString("TitleFont", settings.TitleFont, 0);
  key->WriteString("TaskbarText", settings.TaskbarText, 0);
  // SaveBackgroundPicture sets this flag, so it has to run before RegisterUninstall. Otherwise the
  // three picture values are deleted although the picture file was written.
  if (engine::Installation().picture_saved) {
    key->WriteDword("BitmapSize", settings.BitmapSize, 0);
    // A value of -1 is expressed by the absence of the entry; cast to an unsigned DWORD it would
    // be stored as 4,294,967,295.
    if (settings.BitmapTPI == -1) {
      key->DeleteValue("BitmapTPI");
    } else {
      key->WriteDword("BitmapTPI", static_cast<uint32_t>(settings.BitmapTPI), 0);
    }
    key->WriteDword("StretchMode", settings.StretchMode, 0);
  } else {
    key->DeleteValue("BitmapSize");
    key->DeleteValue("BitmapTPI");
    key->DeleteValue("StretchMode");
  }

  // The optional writer adds its values to the same open key. It runs before the last two writes,
  // so InstallLocation and InstallDate end up with the values given here even if the writer used
  // those names.
  const RegistryValuesWriter writer = engine::Installation().registry_values_writer;
  if (writer != nullptr) writer(key);

  // FindMasterDirectory and LookUpEarlierInstallation read this value back in later runs to find
  // the installed folder.
  key->WriteString("InstallLocation", InstallationFolder(), 0);
  key->WriteString("InstallDate", core::DateTime::Now().Format(), 0);
  return written;
}

}  // namespace

// The writer stays in the installation state until WriteUninstallValues calls it, so it must be
// set before RegisterUninstall; null means that no extra values are written.
void SetRegistryValuesWriter(RegistryValuesWriter writer) {
  engine::Installation().registry_values_writer = writer;
}

// The name selects the registry key for the lookup of an earlier installation as well as for the
// registration, so both must take it from here. A name of only spaces counts as not given and the
// product name takes its place.
core::String UninstallName() {
  const payload::InstallSettings& settings = payload::Settings();
  return settings.uninstall_name.IsBlank() ? settings.product_name : settings.uninstall_name;
}

// The result can be empty, and PlaceUninstaller tests for that before it writes anything.
core::String UninstallerPath() {
  return engine::UninstallDataPath(payload::Settings().uninstaller_file_name);
}

// Finds the folder of the product that this one belongs to, through that product's uninstall key.
// *directory is changed only when the result is true, so a caller's earlier value survives a
// failed search.
bool FindMasterDirectory(core::String* directory) {
  const payload::InstallSettings& settings = payload::Settings();
  const core::String& master = settings.master_uninstall_name.IsBlank()
                                   ? settings.product_name
                                   : settings.master_uninstall_name;
  core::RegistryKey key;
  if (!OpenUninstallKeyForReading(master, &key)) return false;
  // A key without either uninstall command does not count as an installed product, even if it
  // names a location.
  if (!key.ValueExists("UninstallString") && !key.ValueExists("QuietUninstallString")) {
    return false;
  }
  const core::String location = key.ReadString("InstallLocation", core::String(), 0);
  if (location.IsBlank()) return false;
  *directory = location;
  return true;
}

// Looks for an installed copy first in the uninstall key, then in the registry value named by the
// settings. The shared files, earlier fonts and Start-menu folder are taken over as soon as the
// key opens, even if the function then returns false because the folder is gone. The wizard relies
// on the reinstall flag, location and version set at the end.
bool LookUpEarlierInstallation() {
  payload::InstallSettings& settings = payload::Settings();
  engine::InstallationState& state = engine::Installation();
  core::String location;
  core::String version;
  core::RegistryKey key;
  if (OpenUninstallKeyForReading(UninstallName(), &key)) {
    location = key.ReadString("InstallLocation", core::String(), 0);
    version = key.ReadString("DisplayVersion", core::String(), 0);
    state.SharedFiles = key.ReadString("SharedFiles", core::String(), 0);
    state.earlier_product_fonts = key.ReadString("ProductFonts", core::String(), 0);
    const core::String start_menu = key.ReadString("ProductStartMenu", core::String(), 0);
    // The folder recorded by the earlier installation wins over the one in the settings; a blank
    // entry leaves the setting alone.
    if (!start_menu.IsBlank()) settings.ProductStartMenu = start_menu;
    key.Close();
  }
  // Tried only when the key gave no location at all. A location of only spaces skips this fallback
  // and is refused by the next test.
  if (location.IsEmpty() && !settings.installation_folder_value.IsEmpty()) {
    location = key.ReadByFullPath(settings.installation_folder_value);
  }
  // A registered folder that has since been deleted is not an installation to update, so the
  // state's reinstall flag is left untouched.
  if (location.IsBlank() || !core::DirectoryExists(location)) return false;
  state.reinstall = true;
  state.earlier_location = location;
  state.earlier_version = version;
  return true;
}

int64_t EstimateInstallationSize() {
  engine::InstallationState& state = engine::Installation();
  // Zero stands for "not computed yet". The first nonzero result is kept, with the cluster size of
  // the drive chosen at that time, so the first call belongs after the wizard has settled the
  // directory.
  if (state.estimated_size != 0) return state.estimated_size;
  const payload::PayloadInfo& payload = payload::CurrentPayload();
  const int cluster = core::ClusterSize(core::DriveOf(InstallationFolder()));
  state.estimated_size =
      InstallationSize(payload.engine.uninstaller_size, payload.file_sizes, cluster);
  return state.estimated_size;
}

// Creates the folders that later steps write into. A failure is only logged and the installation
// goes on.
void PrepareUninstallFolders() {
  const payload::InstallSettings& settings = payload::Settings();
  if (!settings.UninstallSubdir.IsEmpty()) {
    const core::String folder = engine::UninstallDataFolder();
    if (!engine::CreateDirectoriesJournaled(folder)) {
      engine::WritePieces("Failed to create uninstall data folder \"", folder,
                  "\": ", core::LastErrorMessage(), "\r\n");
    }
  }
  if (!settings.SharedPath.IsEmpty()) {
    if (!engine::CreateDirectoriesJournaled(settings.SharedPath)) {
      engine::WritePieces("Failed to create shared folder \"", settings.SharedPath,
                  "\": ", core::LastErrorMessage(), "\r\n");
    }
    // Reached whether or not the folder could be created above, so a shared folder that already
    // existed gets the rights too.
    if ((settings.F2 & payload::kF2GrantSharedFolderRights) != 0) {
      GrantDirectoryRights(settings.SharedPath);
    }
  }
}

void SaveBackgroundPicture() {
  if ((payload::Settings().F1 & payload::kF1KeepBackgroundPicture) == 0 ||
      !ui::HasBackgroundPicture()) {
    return;
  }
  const core::String path = engine::UninstallDataPath(core::String(kBackgroundPictureName));
  // The flag and the record line follow only a successful save, so neither the registry nor the
  // uninstall record refers to a picture that was not written.
  if (!path.IsEmpty() && ui::SaveBackgroundPictureTo(path)) {
    engine::Installation().picture_saved = true;
    engine::AddRecordLine(path, engine::kRecordFile);
  }
}

// Writes the uninstaller either from the image in the payload or as a copy of the running
// installer. The path is returned even when that failed; the failure is passed on through
// uninstaller_not_placed, which RegisterUninstall reads, so this function has to run first.
core::String PlaceUninstaller() {
  const payload::InstallSettings& settings = payload::Settings();
  const core::String path = UninstallerPath();
  // Without an uninstall-data folder there is nowhere to put it (and no file name of its own
  // may be written into the current folder).
  if (path.IsEmpty()) return path;
  if ((settings.F3 & payload::kF3StrippedUninstaller) != 0) {
    const core::String& image = payload::CurrentPayload().engine.bytes;
    const FileDataResult result =
        InstallFileData(path, image.Text(), image.Length(), settings.uninstaller_time,
                        core::kNoAttributes, core::FileExists(path));
    // The icon is replaced only in a file that was written now, not when the new file still waits
    // for the restart.
    if (result.installed && !settings.uninstaller_icon.IsEmpty()) {
      ReplaceIcon(path, settings.uninstaller_icon);
    }
    // A replacement that waits for the restart counts as placed.
    uninstaller_not_placed = !result.installed && !result.replaced_at_restart;
    return path;
  }
  const core::String installer = ModuleFileName();
  // The replacement at restart is tried only after the direct copy failed, as it does when the old
  // uninstaller is running. The flag is set only if both fail.
  uninstaller_not_placed =
      !core::CopyFile(installer, path, 0) && !ScheduleUninstallerReplacement(installer, path);
  return path;
}

// Writes the uninstall key and then reads the command back; the result is true only if the
// registry returns the same text.
bool RegisterUninstall() {
  const payload::InstallSettings& settings = payload::Settings();
  const core::String uninstall_command = UninstallCommand(UninstallerPath(), UninstallName());
  core::String message;
  bool registered = false;
  // A key whose uninstaller is missing (a full drive refused it, no earlier one is there and none
  // comes at the restart) would list a product that nothing can remove: it is not written.
  const bool uninstaller_missing =
      uninstaller_not_placed && !core::FileExists(UninstallerPath());
  // Cleared after its single use, so the outcome of one placement cannot block a later
  // registration.
  uninstaller_not_placed = false;
  if (!uninstaller_missing) {
    core::RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, UninstallKeyPath(UninstallName()).Text(),
                 core::REGKEY_DEFAULT_SECURITY, core::kRegistryReadWrite) != 0) {
      WriteUninstallValues(&key, uninstall_command, &message);
      // The result of WriteUninstallValues is not needed here, as this comparison also covers a
      // write that failed.
      registered = key.ReadString("UninstallString", core::String(), 0) == uninstall_command;
      key.Close();
    } else {
      message = core::LastErrorMessage();
    }
  }
  // Written even when the uninstall key was not, since LookUpEarlierInstallation falls back on
  // this value when that key gives no location.
  if (!settings.installation_folder_value.IsEmpty()) {
    core::RegistryKey key;
    key.WriteByFullPath(settings.installation_folder_value, InstallationFolder());
  }
  if (!registered) {
    // There is no system message when the key was withheld for a missing uninstaller; only the
    // general failure text is added then.
    if (!message.IsEmpty()) engine::AddFailure("System error: %s\r\n\r\n", message.Text());
    engine::AddFailure(
        "Unable to save the uninstall information to the registry.  Uninstall will not work "
        "properly.\r\n\r\n");
  }
  return registered;
}

}  // namespace install
