// The uninstall driver: the opening checks, the values of the product key, the confirmation, the
// removal steps in their order with status and progress, and the end messages.
#include "uninstall/uninstall_driver.h"

#include "core/file.h"
#include "core/file_error.h"
#include "core/path.h"
#include "core/registry.h"
#include "core/security.h"
#include "core/text_fill.h"
#include "core/win32.h"
#include "core/windows_version.h"
#include "engine/command_line.h"
#include "engine/exit.h"
#include "engine/firewall.h"
#include "engine/install_log.h"
#include "engine/installation_state.h"
#include "engine/launching.h"
#include "engine/message_box.h"
#include "engine/path_variables.h"
#include "engine/progress.h"
#include "engine/system_folders.h"
#include "engine/uninstall_record.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"
#include "ui/installer_window.h"
#include "ui/pages.h"

namespace uninstall {

const char kUninstallKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

namespace {

constexpr int kProgressPageMs = 600;
constexpr char kBackgroundPictureName[] = "Installer Background.BMP";

// The moments of the window-closing list for the uninstaller's two phases.
constexpr uint8_t kCloseBeforeQuestion = 0x2;
constexpr uint8_t kCloseAfterQuestion = 0x4;

// The restart after an uninstallation: restart, planned, application maintenance.
constexpr int kShutdownRestart = 2;
constexpr uint32_t kRestartReason = 0x80040002u;

// Reads the key's values into the settings where the engine's readers look for them.
void ReadProductValues(core::RegistryKey& key, const core::String& name_from_command_line,
                       UninstallRun& run) {
  payload::InstallSettings& settings = payload::Settings();
  const core::String none;

  settings.product_name = key.ReadString("DisplayName", none, 0);
  // The fallback matters beyond display: RemoveAssociations derives the name of the backup values
  // from run.product_name, so another name here would look for other backups.
  if (settings.product_name.IsBlank()) settings.product_name = name_from_command_line;
  run.product_name = settings.product_name;

  run.installation_folder = key.ReadString("InstallLocation", none, 0);
  // StartSelfDeleteBatch takes the folder from these options and not from the run, so both must
  // hold the same text.
  engine::Options().installation_directory = run.installation_folder;
}

// The flag words; F1 low, F2 high of one 64-bit number.
void ReadProductFlags(core::RegistryKey& key) {
  payload::InstallSettings& settings = payload::Settings();
  const core::String text = key.ReadString("ProductFlags", core::String("0"), 0);
  // For example "4294967808" is 0x100000200, which gives F1 = 0x200 and F2 = 1. A negative number
  // keeps its bit pattern through the cast, so the top bit of F2 can be stored too.
  const uint64_t flags = static_cast<uint64_t>(text.ParseInt64());
  settings.F1 = static_cast<uint32_t>(flags);
  settings.F2 = static_cast<uint32_t>(flags >> 32);
  // The flag can only switch automatic mode on; a mode already chosen on the command line stays on
  // when the flag is missing.
  if ((settings.F1 & payload::kF1SilentUninstall) != 0) engine::Options().automatic_mode = true;
  if (key.ReadInt("StandardExitCodes", 0, 0) == 1) settings.F3 |= payload::kF3StandardExitCodes;
  // Redirection is switched off only for a product with this flag. When that fails the flag is
  // cleared, so the end of Uninstall, which tests the same flag, does not revert something that
  // was never switched off.
  if ((settings.F2 & payload::kF2SixtyFourBit) != 0 && !core::DisableFsRedirectionKept()) {
    settings.F2 &= ~payload::kF2SixtyFourBit;
  }
}

// The settings' texts kept in the uninstall key, each read in one loop rather than by a call
// of its own (an empty text when the value is missing).
struct SettingsText {
  const char* name;
  core::String payload::InstallSettings::*field;
};
constexpr SettingsText kSettingsTexts[] = {
    {"DisplayTitle", &payload::InstallSettings::title_text},
    {"TitleFont", &payload::InstallSettings::TitleFont},
    {"TaskbarText", &payload::InstallSettings::TaskbarText},
    {"DisplayVersion", &payload::InstallSettings::DisplayVersion},
    {"UninstallSubdir", &payload::InstallSettings::UninstallSubdir},
    {"NotifyURL", &payload::InstallSettings::NotifyURL},
    {"SharedPath", &payload::InstallSettings::SharedPath},
    {"UninstallBatch1", &payload::InstallSettings::UninstallBatch1},
    {"UninstallBatch2", &payload::InstallSettings::UninstallBatch2},
    {"ProductStartMenu", &payload::InstallSettings::ProductStartMenu},
    {"ProductRegistry", &payload::InstallSettings::ProductRegistry},
};

void ReadRemainingValues(core::RegistryKey& key) {
  payload::InstallSettings& settings = payload::Settings();
  engine::InstallationState& state = engine::Installation();
  const core::String none;
  for (const SettingsText& text : kSettingsTexts) {
    settings.*text.field = key.ReadString(text.name, none, 0);
  }
  settings.TitleSize = key.ReadDouble("TitleSize", 1.0, 0);
  // Colours pass through the signed ReadInt and are cast back, which keeps all 32 bits. When the
  // value is missing, the title takes the system's window text colour.
  settings.TitleColor = static_cast<uint32_t>(
      key.ReadInt("TitleColor", static_cast<int>(GetSysColor(COLOR_WINDOWTEXT)), 0));
  settings.TitleShadow = static_cast<uint8_t>(key.ReadInt("TitleShadow", 1, 0));
  settings.TopColor = static_cast<uint32_t>(
      key.ReadInt("TopColor", static_cast<int>(GetSysColor(COLOR_WINDOW)), 0));
  settings.BottomColor = static_cast<uint32_t>(key.ReadInt("BottomColor", 0, 0));
  settings.MonoColor = key.ReadBool("MonoColor", true, 0);
  settings.TitlePosition = static_cast<uint8_t>(key.ReadInt("TitlePosition", 0, 0));
  state.ProductFonts = key.ReadString("ProductFonts", none, 0);
  settings.ShortcutMode = static_cast<uint8_t>(key.ReadInt("ShortcutMode", 0, 0));
  // These values are read only when the product kept its picture; otherwise the settings stay as
  // they were. The test needs F1, so ReadProductFlags must have run before.
  if ((settings.F1 & payload::kF1KeepBackgroundPicture) != 0) {
    settings.BitmapTPI = key.ReadInt("BitmapTPI", -1, 0);
    settings.StretchMode = static_cast<uint32_t>(key.ReadInt("StretchMode", 0, 0));
    settings.BitmapSize = static_cast<uint32_t>(key.ReadInt("BitmapSize", 0, 0));
  }
  state.SharedFiles = key.ReadString("SharedFiles", none, 0);
}

// Opens the product's uninstall key, reads its values, sets up the installer window and reads
// the uninstall record: true when the key is open and the record was read; otherwise the
// message was shown and nothing was changed.
bool OpenProduct(const core::String& name, core::RegistryKey& key, UninstallRun& run) {
  const core::String key_path = core::JoinPath(core::String(kUninstallKeyPath), name);
  if (!key.KeyExists(HKEY_LOCAL_MACHINE, key_path.Text(), 0)) {
    // The last error has to be read directly after KeyExists, since any call in between could
    // replace it. It separates a key that may not be read from one that does not exist.
    if (GetLastError() == ERROR_ACCESS_DENIED) {
      engine::ShowErrorFormat(
          "Permission denied.  Please login with an administrator account before "
          "uninstalling.");
    } else {
      engine::ShowErrorFormat("No product named '%s' is installed.", name.Text());
    }
    return false;
  }
  // The key was found just above, so a failure here means that it exists but cannot be opened for
  // reading and writing, hence a message of its own.
  if (key.Open(HKEY_LOCAL_MACHINE, key_path.Text(), core::REGKEY_OPEN_ONLY,
               core::kRegistryReadWrite) == 0) {
    engine::ShowErrorFormat(
        "Unable to access the uninstall information for:\r\n%s\r\n\r\nThe uninstallation "
        "cannot be performed.",
        name.Text());
    return false;
  }
  ReadProductValues(key, name, run);
  // The data folder, the record's path and the folder of the first batch all derive from this
  // value, so a blank one ends the run before anything is built on it.
  if (run.installation_folder.IsBlank()) {
    engine::ShowErrorFormat(
        "The uninstall information for %s is corrupt.\r\n\r\nThe uninstallation cannot be "
        "performed.",
        run.product_name.Text());
    return false;
  }
  // The order counts: the flags decide automatic mode and which values ReadRemainingValues reads,
  // and that call supplies the UninstallSubdir from which the data folder is formed.
  ReadProductFlags(key);
  run.automatic = engine::Options().automatic_mode;
  ReadRemainingValues(key);

  payload::InstallSettings& settings = payload::Settings();
  run.data_folder = engine::UninstallDataFolder(run.installation_folder, settings.UninstallSubdir);
  if ((settings.F1 & payload::kF1KeepBackgroundPicture) != 0) {
    ui::LoadBackgroundPicture(core::JoinPath(run.data_folder, kBackgroundPictureName));
  }
  if ((settings.F1 & payload::kF1NoInstallerWindow) == 0) ui::CreateInstallerWindow();

  const core::String record_path = core::JoinPath(run.data_folder, engine::kUninstallRecordName);
  // What is read here is what the removal steps later find through engine::LoadedRecord, so none
  // of them may run before this has succeeded.
  const int code = engine::ReadUninstallRecord(record_path);
  if (code != core::FILE_OK) {
    engine::ShowErrorFormat(
        "The uninstall information for %s could not be loaded.\r\n\r\nFilepath: %s\r\nCode "
        "%d: %s",
        run.product_name.Text(), record_path.Text(), code, core::FileErrorText(code));
    return false;
  }
  return true;
}

// The working folder of the second batch: the root of the installation folder's drive.
core::String DriveRootOf(const core::String& folder) {
  if (folder.Length() >= 2 && core::IsLetter(static_cast<unsigned char>(folder[0])) &&
      folder[1] == ':') {
    // "D:\Apps\Tool" gives "D:\". The backslash is needed because "D:" alone means the current
    // directory of that drive. A path without a drive letter, such as "\\server\share\tool", is
    // returned whole.
    core::String root = folder.Left(2);
    root.AppendChar('\\');
    return root;
  }
  return folder;
}

// The run finished, so its record goes, a PATH edit of the installation is undone, the second
// batch runs and the product's uninstall key goes.
void FinishRegistration(UninstallRun& run, const core::String& name) {
  payload::InstallSettings& settings = payload::Settings();
  // Reached only when run.failures is empty: the record and the product key are what a repeated
  // uninstallation would start from, so they must outlast a run with failures.
  core::DeleteFile(core::JoinPath(run.data_folder, engine::kUninstallRecordName), 0);
  if ((settings.F1 & payload::kF1EditAutoexecPath) != 0) UndoPathEdit(run);
  engine::RunBatch(settings.UninstallBatch2, DriveRootOf(run.installation_folder),
                    (settings.F1 & payload::kF1CaptureUninstallBatch2) != 0);
  // The value goes while the key is still open and after the batch has run, so if the key cannot
  // be deleted below, a later run does not find the batch again.
  run.product_key->DeleteValue("UninstallBatch2");
  // Windows removes a deleted key only once its last handle is closed, so this one is closed
  // first.
  run.product_key->Close();
  core::RegistryKey parent;
  // The key is deleted by the name it was opened with; run.product_name may hold a different
  // "DisplayName".
  parent.DeleteKeyAt(HKEY_LOCAL_MACHINE, kUninstallKeyPath, name.Text(), 0);
}

}  // namespace

core::String FillLanguageFormat(int n, const core::String& value) {
  return core::FillText(payload::LanguageString(n), {core::FillValue::Text(value)});
}

// OpenProduct fills the run and the settings, then the removal steps work through them in a fixed
// order. The steps return nothing: whatever they could not do is collected in run.failures, which
// decides at the end whether the product is unregistered, which message appears and what is
// returned.
bool Uninstall(const core::String& product_name) {
  core::RegistryKey key;
  UninstallRun run;
  run.product_key = &key;
  if (!OpenProduct(product_name, key, run)) return false;
  payload::InstallSettings& settings = payload::Settings();

  // Confirmation.
  ui::CloseRunningApplications(kCloseBeforeQuestion, false);
  if (!run.automatic) {
    const core::String question = payload::LanguageString(payload::kStringConfirmUninstall);
    const core::String caption = payload::LanguageString(payload::kStringUninstallingCaption);
    if (!engine::AskYesNo(question.Text(), caption.Text())) {
      engine::ExitWithOutcome(engine::RunOutcome::kCancelled, 1);
    }
  }
  ui::CloseRunningApplications(kCloseAfterQuestion, true);
  ui::OpenProgressPage(true);

  // Removal. The first batch runs before the first status text.
  if (!settings.UninstallBatch1.IsEmpty()) {
    engine::RunBatch(settings.UninstallBatch1, run.installation_folder,
                      (settings.F1 & payload::kF1CaptureUninstallBatch1) != 0);
    // After a run with failures the product key remains and the uninstallation can be started
    // again; without this value the first batch is not run a second time.
    key.DeleteValue("UninstallBatch1");
  }
  engine::SetStatus(payload::kStringRemovingAssociations);
  engine::SetProgress(1);
  // The shell is told and the status held only when the record lists associations, so other
  // products pass this step without a wait.
  if (engine::LoadedRecord().associations.Count() > 0) {
    RemoveAssociations(run);
    engine::NotifyShellAssociationsChanged();
    engine::HoldStatusFor(kProgressPageMs);
  }

  engine::SetStatus(payload::kStringRemovingFonts);
  engine::SetProgress(3);
  RemoveFonts(run);

  engine::SetStatus(payload::kStringRemovingFiles);
  engine::SetProgress(5);
  // The log goes before the folder steps, as a file left in the data folder would keep that folder
  // from being empty.
  if ((settings.F2 & payload::kF2KeepLogOnUninstall) == 0) {
    core::DeleteFile(core::JoinPath(run.data_folder, engine::kInstallLogName), 0);
  }
  RemoveSharedFiles(run);
  engine::SetProgress(10);

  RemoveRecordedFiles(run);
  // This needs the complete set of paths in run.deleted_files, so it must follow the steps that
  // delete files.
  engine::CancelPendingOperations(run.deleted_files, false);
  engine::SetProgress(93);
  // Folders come after the files, because Windows does not remove a directory that still has
  // contents.
  RemoveRecordedFolders(run);
  engine::WriteUninstallRecord();
  engine::ClearRecord();
  RemoveStartMenuGroup(run);
  engine::HoldStatusFor(kProgressPageMs);

  engine::SetStatus(payload::kStringRemovingRegistryEntries);
  engine::SetProgress(96);
  RemoveRegistryValues(run);
  RemoveFirewallExceptions(run);
  RemoveDriverPackages(run);
  if ((settings.F1 & payload::kF1DeleteInstallationFolder) != 0) DeleteInstallationFolder(run);
  engine::SetProgress(98);
  // A missing "SharedPath" value reads as an empty text and is skipped here.
  if (!settings.SharedPath.IsBlank()) core::RemoveDirectory(settings.SharedPath);

  // With any failure collected so far this is left out, which keeps the second batch from running
  // and leaves the product registered.
  if (run.failures.IsEmpty()) FinishRegistration(run, product_name);

  // After a finished run FinishRegistration has already closed this key through run.product_key;
  // after one with failures it is still open at this point.
  key.CloseAll();
  key.Close();
  // The desktop to refresh follows the ShortcutMode stored in the product key: 1 means the desktop
  // of all users, any other value the current user's.
  engine::NotifyShellFolderChanged(engine::FolderPath(
      settings.ShortcutMode == 1 ? engine::SystemFolder::DesktopAll
                                 : engine::SystemFolder::Desktop));
  engine::SetProgress(100);
  // Redirection comes back only now, after the last removal step, so that all steps see the same
  // view of the system folder.
  if ((settings.F2 & payload::kF2SixtyFourBit) != 0) core::RevertKeptFsRedirection();
  if ((settings.F2 & payload::kF2ProgressPage) != 0) {
    engine::HoldStatusFor(kProgressPageMs);
    ui::CloseProgressPage();
  }

  // End.
  if (!run.failures.IsEmpty()) {
    if (!run.automatic) {
      // The collected failures are passed as the value and not as the format, so a '%' in a file
      // name is shown as it is.
      const core::String text = FillLanguageFormat(payload::kStringNotRemoved, run.failures);
      const core::String caption = payload::LanguageString(payload::kStringQuestionCaption);
      engine::ShowMessage(text.Text(), caption.Text(), MB_OK | MB_ICONEXCLAMATION);
    }
    return false;
  }
  if (!run.automatic) {
    const core::String text = payload::LanguageString(payload::kStringRemoved);
    const core::String caption = payload::LanguageString(payload::kStringUninstallCompleteCaption);
    engine::ShowMessage(text.Text(), caption.Text(), MB_OK | MB_ICONINFORMATION);
  }
  // Only a run without failures gets this far. In automatic mode the restart follows without a
  // question; otherwise the answer decides, and either way the result is true.
  if ((settings.F2 & payload::kF2RestartAfterUninstall) != 0) {
    bool restart = true;
    if (!run.automatic) {
      const core::String question =
          payload::LanguageString(payload::kStringAskRestartAfterUninstall);
      const core::String caption = payload::LanguageString(payload::kStringQuestionCaption);
      restart = engine::AskYesNo(question.Text(), caption.Text());
    }
    if (restart) core::ShutdownSystem(kShutdownRestart, 0, kRestartReason);
  }
  return true;
}

}  // namespace uninstall
