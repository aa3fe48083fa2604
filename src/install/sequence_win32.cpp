// The installation sequence: the payload, the start checks, the wizard and every phase that
// changes the system, in their fixed order with their progress values, and the end of the
// process.
#include "install/sequence.h"

#include <cstring>

#include "core/file.h"
#include "core/path.h"
#include "core/security.h"
#include "core/text_fill.h"
#include "core/version_compare.h"
#include "core/windows_version.h"
#include "engine/archive_boxes_win32.h"
#include "engine/autoexec_path.h"
#include "engine/command_line.h"
#include "engine/exit.h"
#include "engine/firewall.h"
#include "engine/install_log.h"
#include "engine/installation_state.h"
#include "engine/launching.h"
#include "engine/message_box.h"
#include "engine/notification.h"
#include "engine/path_variables.h"
#include "engine/pending_operations.h"
#include "engine/process_state_win32.h"
#include "engine/progress.h"
#include "engine/restore_point.h"
#include "engine/rollback_journal.h"
#include "engine/uninstall_record.h"
#include "install/component_registration.h"
#include "install/file_install.h"
#include "install/integration_steps.h"
#include "install/restart.h"
#include "install/uninstall_registration.h"
#include "install/wizard_sequence.h"
#include "payload/archive.h"
#include "payload/archive_setup.h"
#include "payload/archive_volumes_win32.h"
#include "payload/container.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_defaults.h"
#include "payload/settings_flags.h"
#include "payload/settings_hooks.h"
#include "ui/installer_window.h"
#include "ui/pages.h"

namespace install {
namespace {

// The language strings of the start checks and the status line.
using payload::kStringAdministratorRecommended;
using payload::kStringAdministratorRequired;
using payload::kStringAlreadyRunning;
using payload::kStringFinishing;
using payload::kStringMasterMissing;
using payload::kStringNeeds64BitWindows;
using payload::kStringPreparing;
using payload::kStringQuestionCaption;
using payload::kStringRefusedWindows;
using payload::kStringRegistering;

// The restart at the end: restart (kind 2), the reason "planned application installation".
constexpr int kShutdownRestart = 2;
constexpr uint32_t kRestartReason = 0x80040002u;

// The batches' names in the step log.
constexpr char kPreInstallationBatch[] = "Pre-Installation Batch";
constexpr char kUpgradeBatch[] = "Upgrade Batch";
constexpr char kReinstallBatch[] = "Reinstall Batch";
constexpr char kPostInstallationBatch[] = "Post-Installation Batch";

core::String String(int n) { return payload::LanguageString(n); }

// A confirmed Cancel of the progress page takes effect here, at a safe point between steps and
// between files: what the run changed so far goes back, then the installation ends as
// cancelled (its box unless automatic, exit code 1, no Install.LOG, the step log deleted).
void HonourCancel() {
  if (!engine::CancelRequested() || !engine::InstallationJournal().IsOpen()) return;
  engine::RollBackInstallation();
  ui::CancelInstallation();
}

// Assembles the archive (progress 3 to 26 and the status texts come from the
// reader), applies the deletion rules, then installs every archived file in archive order.
// The end of the file phase is the point of no return: the progress page's Cancel is disabled,
// a Cancel confirmed until then is honoured, and the files kept aside for a rollback go.
void InstallArchive(payload::PayloadInfo& opened) {
  const payload::InstallSettings& settings = payload::Settings();
  payload::DiskVolumeFiles volumes;
  const payload::ArchiveSetup setup = payload::SetUpPayloadArchive(
      opened, settings, (settings.F2 & payload::kF2TestChecksums) != 0, &volumes);

  engine::UseArchiveMessageBoxes();
  engine::UseArchiveProgressHooks();
  payload::ArchiveReader reader(setup.figures, setup.settings, setup.sources);
  reader.AssembleArchive();
  HonourCancel();
  ApplyDeletionRules();
  HonourCancel();
  engine::SetProgress(27);
  for (int i = 0; i < opened.header.file_count; ++i) {
    const payload::FileRecord& record = reader.NextFileRecord();
    HonourCancel();
    InstallFileRecord(record);
    HonourCancel();
  }
  // The loop dispatches messages at a pace: whatever its last file left waiting is shown now.
  engine::PumpMessages();
  reader.FinishArchive();
  // From here on the run changes the registry, shortcuts and the rest, which it cannot take
  // back: a Cancel is no longer offered. One confirmed before this point still counts.
  ui::DisableProgressCancel();
  HonourCancel();
  engine::CommitJournal(engine::InstallationJournal());
}

// A settings batch with the command line's additions behind it, after making sure the settings'
// text ends with a line break.
core::String WithAdditions(const core::String& text, const core::String& additions) {
  core::String batch = text;
  if (additions.IsEmpty()) return batch;
  if (!batch.IsEmpty() && !batch.EndsWithLineBreak()) batch.Append("\r\n");
  batch.Append(additions);
  return batch;
}

// Ends an installation that a start check refused, or that the user declined there.
[[noreturn]] void Stop(engine::RunOutcome outcome = engine::RunOutcome::kFailed) {
  engine::ExitWithOutcome(outcome, 1);
}

// The start checks after the language choice: the checks that may stop the installation before
// anything is changed.
void RunStartChecks(bool directory_given) {
  payload::InstallSettings& settings = payload::Settings();
  engine::CommandLineOptions& options = engine::Options();

  if (settings.requested_64bit && !core::Is64BitWindows()) {
    if (!options.automatic_mode) engine::ShowError(String(kStringNeeds64BitWindows).Text());
    Stop();
  }
  if ((core::WindowsVersionBit() & settings.refused_windows_versions) != 0) {
    // The refusal names the running Windows in its short form without service pack ("Windows 7").
    const core::String windows =
        core::WindowsName(core::WINNAME_NO_SERVICE_PACK | core::WINNAME_SHORT);
    engine::ShowError(
        core::FillText(String(kStringRefusedWindows), {core::FillValue::Text(windows)}).Text());
    Stop();
  }
  const uint8_t requirement = settings.administrator_requirement;
  if (requirement >= 1 && requirement <= 3 && !core::IsAdministrator(true)) {
    if (requirement == 1) {
      engine::ShowError(String(kStringAdministratorRequired).Text());
      Stop();
    }
    if (!options.automatic_mode &&
        !engine::AskOkCancel(String(kStringAdministratorRecommended).Text(),
                         String(kStringQuestionCaption).Text())) {
      Stop(engine::RunOutcome::kCancelled);
    }
  }
  if ((settings.F1 & payload::kF1AddOn) != 0) {
    core::String master_directory;
    if (!FindMasterDirectory(&master_directory)) {
      engine::ShowError(core::FillText(String(kStringMasterMissing),
                                       {core::FillValue::Text(settings.master_display_name)})
                            .Text());
      Stop();
    }
    if (payload::InstallationDirectoryForm(settings.default_directory) ==
            payload::DirectoryForm::kMaster &&
        !directory_given) {
      options.installation_directory = master_directory;
    }
  }
  if ((settings.F1 & payload::kF1SingleInstallation) != 0 && !AcquireSingleInstanceLock()) {
    engine::ShowError(String(kStringAlreadyRunning).Text());
    Stop();
  }
  if ((settings.F1 & payload::kF1KeepUninstallInformation) != 0 && LookUpEarlierInstallation()) {
    engine::Installation().reinstall = true;
  }
}

// The exit actions, when no restart follows.
void RunExitActions() {
  const payload::InstallSettings& settings = payload::Settings();
  const engine::InstallationState& state = engine::Installation();
  const engine::CommandLineOptions& options = engine::Options();
  // The command line's program starts in its own folder, the settings' exit program in none.
  if (engine::FailureSummary().IsEmpty() && !options.program_to_run.IsEmpty()) {
    core::String program = options.program_to_run;
    engine::ExpandPathVariables(&program);
    engine::RunProcess(program);
  }
  if (state.open_exit_file) {
    core::String file = settings.exit_file;
    engine::ExpandPathVariables(&file);
    engine::ShellOpen(file);
  }
  if (state.run_exit_program) {
    core::String program = settings.exit_program;
    engine::ExpandPathVariables(&program);
    engine::RunProcess(program, 0, core::String());
  }
  if (state.show_log) engine::ShowLog();
  if (state.open_second_exit_file) {
    core::String file = settings.second_exit_file;
    engine::ExpandPathVariables(&file);
    engine::ShellOpen(file);
  }
}

// Everything that changes the system, from the step log on, then the end of the process.
[[noreturn]] void ChangeSystem(payload::PayloadInfo& opened) {
  payload::InstallSettings& settings = payload::Settings();
  engine::InstallationState& state = engine::Installation();
  const engine::CommandLineOptions& options = engine::Options();

  // What the run changes from here to the end of the file phase is journaled for a rollback.
  engine::InstallationJournal().Open();
  engine::OpenStepLog();
  engine::BeginInstallationRestorePoint(engine::InstallationRestorePoint());

  engine::SetProgress(1);
  if ((settings.F2 & payload::kF2GrantFolderRights) != 0) {
    GrantDirectoryRights(options.installation_directory);
  }
  PrepareUninstallFolders();

  if (state.estimated_size == 0) EstimateInstallationSize();
  const char drive = core::DriveOf(options.installation_directory);
  if ((settings.F2 & payload::kF2NoUninstallerOnRemovable) != 0 && drive != 0 &&
      core::IsRemovableDrive(drive)) {
    settings.F1 &= ~payload::kF1KeepUninstallInformation;
  }

  const core::String& folder = options.installation_directory;
  engine::RunBatch(WithAdditions(settings.pre_installation_batch, options.pre_installation_batch), folder,
           (settings.F1 & payload::kF1CapturePreInstallationBatch) != 0, kPreInstallationBatch);
  if (state.upgrade) {
    engine::RunBatch(settings.upgrade_batch, folder,
                     (settings.F2 & payload::kF2CaptureUpgradeBatch) != 0, kUpgradeBatch);
  }
  if (state.reinstall &&
      ((settings.F3 & payload::kF3ReinstallBatchOnlySameVersion) == 0 ||
       core::CompareVersions(state.earlier_version, settings.DisplayVersion) == 0)) {
    engine::RunBatch(settings.reinstall_batch, folder,
                     (settings.F2 & payload::kF2CaptureReinstallBatch) != 0, kReinstallBatch);
  }

  HonourCancel();
  engine::SetStatus(kStringPreparing);
  engine::SetProgress(2);
  InstallArchive(opened);

  NotifyFontsChanged();
  engine::SetProgress(91);
  engine::CancelPendingOperations(state.installed_files, true);
  engine::SetProgress(92);
  if ((settings.F1 & payload::kF1KeepUninstallInformation) != 0) CountSharedFiles();
  engine::SetProgress(93);
  RegisterComponents();
  engine::SetStatus(kStringRegistering);
  engine::SetProgress(95);
  CreateShortcuts();
  engine::SetProgress(97);
  InstallWizardFiles();
  engine::SetProgress(98);
  WriteRegistryEntries();
  WriteFileAssociations();
  engine::InstallFirewallExceptions();
  if ((settings.F1 & payload::kF1EditAutoexecPath) != 0) {
    engine::FailureSummary().Append(engine::EditAutoexecPath(true));
  }

  engine::SetProgress(99);
  if ((settings.F1 & payload::kF1KeepUninstallInformation) != 0) {
    PlaceUninstaller();
    RegisterUninstall();
  }
  if ((settings.F2 & payload::kF2RestartMarker) != 0) WriteRestartMarker();
  engine::HoldStatus();
  engine::SetStatus(kStringFinishing);
  engine::SetProgress(100);

  if ((settings.F1 & payload::kF1KeepUninstallInformation) != 0) {
    const core::String record_path = engine::UninstallDataPath(engine::kUninstallRecordName);
    if (!engine::WriteUninstallRecordTo(record_path)) engine::AddFileFailure(record_path);
  }
  engine::RunBatch(WithAdditions(settings.post_installation_batch, options.post_installation_batch),
           folder, (settings.F1 & payload::kF1CapturePostInstallationBatch) != 0,
           kPostInstallationBatch);

  const core::String& url = state.upgrade    ? settings.upgrade_notify_url
                            : state.reinstall ? settings.reinstall_notify_url
                                              : settings.install_notify_url;
  if (!url.IsEmpty()) engine::SendNotification(url);
  RefreshDesktop();
  engine::CommitInstallationRestorePoint(engine::InstallationRestorePoint());

  engine::HoldStatus();
  ui::CloseProgressPage();
  engine::ProcessHandles& process = engine::Process();
  if (process.current_dialog != nullptr) {
    DestroyWindow(process.current_dialog);
    process.current_dialog = nullptr;
  }
  if (!options.program_to_run.IsEmpty()) {
    engine::WriteFormat("Launch on exit: %s\r\n", options.program_to_run.Text());
  }
  // What deployment tools learn from the exit code (when the settings ask for such codes).
  const engine::RunOutcome outcome =
      !engine::FailureSummary().IsEmpty()                    ? engine::RunOutcome::kFailed
      : (settings.F1 & payload::kF1RestartRequired) != 0 ? engine::RunOutcome::kRestartNeeded
                                                             : engine::RunOutcome::kSucceeded;
  engine::FinishInstallation(state.reinstall, true, engine::FailureSummary());
  const bool restart = DecideRestart();
  // The Installation-Exit Batch has no name in the step log: its output is not copied.
  engine::RunBatch(WithAdditions(settings.installation_exit_batch, options.installation_exit_batch),
           folder, (settings.F1 & payload::kF1CaptureInstallationExitBatch) != 0, "");

  core::RemoveDirectory(settings.SharedPath);
  core::RemoveDirectory(engine::UninstallDataFolder());
  core::RemoveDirectory(options.installation_directory);
  if ((settings.F2 & payload::kF2SixtyFourBit) != 0) core::RevertKeptFsRedirection();

  if (restart) {
    core::ShutdownSystem(kShutdownRestart, 0, kRestartReason);
  } else {
    RunExitActions();
  }
  engine::ExitWithOutcome(outcome, 1);
}

}  // namespace

void RunInstallation() {
  // The payload, the settings (the installer window is created while they are
  // read) and the engine check; each ends the process on damage.
  payload::PayloadInfo& opened = payload::OpenPayload();
  engine::InstallSystemSettingsHooks();
  // The reader creates the window once its fields are read (unless F1 says there is none).
  payload::ActiveSettingsHooks().create_installer_window = &ui::CreateInstallerWindow;
  engine::CommandLineOptions& options = engine::Options();
  payload::SettingsOverrides overrides;
  overrides.product_name = options.product_name;
  overrides.automatic_mode = &options.automatic_mode;
  payload::ReadInstallSettings(opened.settings, overrides);
  payload::InstallSettings& settings = payload::Settings();
  payload::CheckEngine((settings.F2 & payload::kF2TestChecksums) != 0,
                       (settings.F3 & payload::kF3StrippedUninstaller) != 0,
                       settings.archive_in_file != 0);

  // The installation directory in use: the command line's, else the settings' default.
  const bool directory_given = !options.installation_directory.IsEmpty();
  if (!directory_given) options.installation_directory = settings.default_directory;

  // The language choice and the window's title fallback.
  if (payload::Languages().names.Count() > 1 && !options.automatic_mode &&
      !ui::RunLanguagePage(settings.wizard_page_options[1] == 1)) {
    engine::ExitWithOutcome(engine::RunOutcome::kCancelled, 1);
  }
  if (engine::Process().installer_window != nullptr) ui::ShowInstallerWindow();

  RunStartChecks(directory_given);
  install::RunWizardFirstPart();
  if (settings.auto_close.Count() > 0) ui::CloseRunningApplications(0x1, true);
  install::RunWizardSecondPart(directory_given);
  ChangeSystem(opened);
}

}  // namespace install
