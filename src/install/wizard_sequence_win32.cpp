// The wizard of an installation: the pages in their order and the checks between them.
#include "install/wizard_sequence.h"

#include "core/file.h"
#include "core/path.h"
#include "core/registry.h"
#include "core/system_message.h"
#include "core/text_fill.h"
#include "core/win32.h"
#include "engine/command_line.h"
#include "engine/exit.h"
#include "engine/install_log.h"
#include "engine/installation_state.h"
#include "engine/launching.h"
#include "engine/message_box.h"
#include "engine/system_folders.h"
#include "install/uninstall_registration.h"
#include "install/wizard_rules.h"
#include "payload/archive.h"
#include "payload/container.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_defaults.h"
#include "payload/settings_flags.h"
#include "ui/pages.h"

namespace install {
namespace {

// The language strings of the wizard's questions and errors. The drive-letter texts (16, 19, 96)
// take the letter as a character ("%c").
using payload::kStringBadDirectorySyntax;
using payload::kStringCannotCreateFolder;
using payload::kStringDriveRoot;
using payload::kStringExistingFolder;
using payload::kStringExistingInstallationCaption;
using payload::kStringInstallOverExisting;
using payload::kStringInstallationCancelled;
using payload::kStringInstallationFolderCaption;
using payload::kStringInstallerCaption;
using payload::kStringLowSpace;
using payload::kStringMustUninstall;
using payload::kStringNetworkDrive;
using payload::kStringNewFolder;
using payload::kStringNoSuchDrive;
using payload::kStringNotWritable;
using payload::kStringProgramFilesFolder;
using payload::kStringQuestionCaption;
using payload::kStringReadOnlyDrive;
using payload::kStringUninstallationCancelled;
using payload::kStringUninstallingCaption;
using payload::kStringVersionWarning;

const char kDirectoryMissingFormat[] =
    "Installation directory \"%s\" obtained from \"%s\" does not exist.";
const char kDirectoryUnreadableFormat[] = "Failed to obtain installation directory from \"%s\"";

core::String String(int n) { return payload::LanguageString(n); }

// Ends the installation where the user declined to go on, or (kFailed) where it cannot.
[[noreturn]] void EndInstallation(engine::RunOutcome outcome = engine::RunOutcome::kCancelled) {
  engine::ExitWithOutcome(outcome, 1);
}

// The uninstall command of the installed copy: "QuietUninstallString", else "UninstallString".
core::String InstalledUninstallCommand() {
  const core::String key = install::UninstallKeyPath(install::UninstallName());
  core::RegistryKey registry;
  core::String command;
  registry.ReadStringAt(HKEY_LOCAL_MACHINE, key.Text(), "QuietUninstallString", &command,
                        core::REGKEY_OPEN_ONLY);
  if (command.IsBlank()) {
    command.Clear();
    registry.ReadStringAt(HKEY_LOCAL_MACHINE, key.Text(), "UninstallString", &command,
                          core::REGKEY_OPEN_ONLY);
  }
  return command;
}

// An installed copy that must be uninstalled first: automatic mode ends here, the user is
// offered the hand-over to its uninstaller (which runs it and starts this installer again), and
// this installer ends either way.
[[noreturn]] void HandOverToInstalledCopy() {
  engine::Options().automatic_mode = false;
  const core::String command = InstalledUninstallCommand();
  if (command.IsBlank()) {
    engine::ShowError(String(kStringMustUninstall).Text());
    EndInstallation(engine::RunOutcome::kFailed);
  }
  if (!ui::RunMustUninstallPage()) CancelInstallation();
  engine::HandOverToUninstaller(command);
}

// The existing-installation step; true when the installed folder became the installation
// directory.
bool TakeExistingInstallation() {
  const payload::InstallSettings& settings = payload::Settings();
  engine::InstallationState& state = engine::Installation();
  if ((settings.F1 & payload::kF1KeepUninstallInformation) == 0 || !state.reinstall) return false;
  if (!MayUpdateInPlace((settings.F1 & payload::kF1UninstallFirst) != 0,
                        settings.minimum_upgradable_version, state.earlier_version)) {
    HandOverToInstalledCopy();
  }
  if (!engine::Options().automatic_mode && (settings.F1 & payload::kF1UpdateWithoutAsking) == 0) {
    const int n = ExistingInstallationString((settings.F2 & payload::kF2CompareVersions) != 0,
                                             state.earlier_version, settings.DisplayVersion);
    core::String text = String(n);
    text.Append("\r\n");
    text.Append(state.earlier_location);
    text.Append("\r\n\r\n");
    text.Append(String(kStringInstallOverExisting));
    if (!engine::AskYesNo(text.Text(), String(kStringExistingInstallationCaption).Text())) {
      EndInstallation();
    }
    if (NeedsVersionWarning((settings.F2 & payload::kF2VersionWarning) != 0, state.earlier_version,
                            settings.warning_version) &&
        !engine::AskOkCancel(String(kStringVersionWarning).Text(),
                     String(kStringQuestionCaption).Text())) {
      EndInstallation();
    }
  }
  state.upgrade = IsOlderVersion(state.earlier_version, settings.DisplayVersion);
  engine::OverwritingVersion() = state.earlier_version;
  engine::Options().installation_directory = state.earlier_location;
  return true;
}

// The directory source "HKLM\..." or "HKCU\...": true when it named the directory; ends the
// installation when the value is missing or names no folder.
bool TakeRegistryDirectory() {
  const core::String& source = payload::Settings().default_directory;
  if (payload::InstallationDirectoryForm(source) != payload::DirectoryForm::kRegistry) {
    return false;
  }
  core::RegistryKey registry;
  core::String directory = registry.ReadByFullPath("\\" + source);
  if (directory.IsEmpty()) {
    engine::ShowErrorFormat(kDirectoryUnreadableFormat, source.Text());
    EndInstallation(engine::RunOutcome::kFailed);
  }
  if (!core::DirectoryExists(directory)) {
    engine::ShowErrorFormat(kDirectoryMissingFormat, directory.Text(), source.Text());
    EndInstallation(engine::RunOutcome::kFailed);
  }
  engine::Options().installation_directory = directory;
  return true;
}

core::String& CreatedFolderRoot() { return engine::Installation().created_folder_root; }

// The outermost missing folder of a path (the path itself when only it is missing; empty when
// it exists).
core::String OutermostMissingFolder(const core::String& directory) {
  core::String missing;
  core::String probe = directory;
  probe.TrimRight("\\");
  while (probe.Length() > 3 && !core::DirectoryExists(probe)) {
    missing = probe;
    const core::String parent = core::DirectoryPart(probe);
    if (parent.Length() >= probe.Length()) break;
    probe = parent;
    probe.TrimRight("\\");
  }
  return missing;
}

// Removes the folders that the wizard created when they are still empty: a Cancel after the
// directory loop leaves nothing behind.
void RemoveCreatedFolders() {
  const core::String root = CreatedFolderRoot();
  if (root.IsEmpty()) return;
  core::String folder = engine::Options().installation_directory;
  folder.TrimRight("\\");
  while (folder.Length() >= root.Length() && folder.Length() > 3) {
    if (!core::RemoveDirectory(folder)) break;
    if (folder.EqualsNoCase(root)) break;
    folder = core::DirectoryPart(folder);
    folder.TrimRight("\\");
  }
  CreatedFolderRoot().Clear();
}

// Creates a missing installation folder with its parents; false (after the error box) when
// that fails.
bool CreateInstallationFolder(const core::String& directory) {
  if (core::DirectoryExists(directory)) return true;
  const core::String missing = OutermostMissingFolder(directory);
  if (core::CreateDirectories(directory)) {
    CreatedFolderRoot() = missing;
    return true;
  }
  const core::String reason = core::LastErrorMessage();
  core::String text = String(kStringCannotCreateFolder);
  text.Append("\r\n");
  text.Append(directory);
  text.Append("\r\n\r\n");
  text.Append(reason);
  engine::ShowError(text.Text());
  return false;
}

// The space the installation needs on the drive of the directory.
int64_t SpaceNeededOn(char drive) {
  const payload::PayloadInfo& payload = payload::CurrentPayload();
  const int count = payload.file_sizes.Count();
  core::Vector<int> sizes;
  for (int i = 0; i < count; ++i) sizes.Append(payload.file_sizes[i]);
  return SpaceNeeded(payload.engine.uninstaller_size, count > 0 ? &sizes[0] : nullptr, count,
                     core::ClusterSize(drive));
}

// The checks of a typed directory, from its syntax to a probe file written into it; true when the
// loop may end. Each failure has told the user why.
bool AcceptDirectory(const core::String& directory, bool existing_installation) {
  const payload::InstallSettings& settings = payload::Settings();
  if (!IsDirectorySyntaxValid(directory)) {
    engine::ShowErrorFormat("%s\r\n\r\n%s", String(kStringBadDirectorySyntax).Text(),
                            directory.Text());
    return false;
  }
  const char drive = DirectoryDriveLetter(directory);
  if (drive != 0 && !core::DriveExists(drive)) {
    engine::ShowError(
        core::FillText(String(kStringNoSuchDrive), {core::FillValue::Char(drive)}).Text());
    return false;
  }
  if ((settings.F2 & payload::kF2LocalDrivesOnly) != 0 &&
      (IsUncPath(directory) || (drive != 0 && core::IsNetworkDrive(drive)))) {
    engine::ShowError(String(kStringNetworkDrive).Text());
    return false;
  }
  if (IsDriveRootPath(directory)) {
    engine::ShowError(String(kStringDriveRoot).Text());
    return false;
  }
  const core::String program_files = engine::FolderPath(engine::SystemFolder::ProgramFiles);
  if (IsSameFolderText(directory, program_files)) {
    engine::ShowError(core::FillText(String(kStringProgramFilesFolder),
                                     {core::FillValue::Text(program_files)})
                          .Text());
    return false;
  }
  if (drive != 0 && (core::VolumeIsReadOnly(drive) ||
                     ((settings.F2 & payload::kF2NoRemovableDrives) != 0 &&
                      core::IsRemovableDrive(drive)))) {
    engine::ShowError(
        core::FillText(String(kStringReadOnlyDrive), {core::FillValue::Char(drive)}).Text());
    return false;
  }
  if (!existing_installation && drive != 0) {
    int64_t free_bytes = 0;
    int64_t total_bytes = 0;
    const int64_t needed = SpaceNeededOn(drive);
    if (core::DiskFree(drive, &free_bytes, &total_bytes) && free_bytes < needed) {
      const core::String needed_text = core::String::FormatSize(needed);
      const core::String free_text = core::String::FormatSize(free_bytes);
      const core::String question =
          core::FillText(String(kStringLowSpace),
                         {core::FillValue::Text(needed_text), core::FillValue::Char(drive),
                          core::FillValue::Text(free_text)});
      if (!engine::AskYesNo(question.Text(), String(kStringQuestionCaption).Text())) return false;
    }
  }
  const bool exists = core::DirectoryExists(directory);
  if ((settings.F1 & payload::kF1ConfirmDirectory) != 0) {
    const core::String question =
        core::FillText(String(exists ? kStringExistingFolder : kStringNewFolder),
                       {core::FillValue::Text(directory)});
    if (!engine::AskYesNo(question.Text(), String(kStringInstallationFolderCaption).Text())) {
      return false;
    }
  }
  if (!CreateInstallationFolder(directory)) return false;
  const core::String probe = core::MakeTempFile(directory, core::String(), core::FTEMP_NO_FALLBACK);
  if (probe.IsEmpty() || !core::DeleteFile(probe, 0)) {
    engine::ShowError(
        core::FillText(String(kStringNotWritable), {core::FillValue::Text(directory)}).Text());
    return false;
  }
  return true;
}

// The directory loop: the page and its checks until a directory is accepted; in automatic mode,
// or when the settings do not ask for the directory, only the creation of the folder (every other
// check can only send the user back to a page that is not shown).
void ChooseDirectory(bool existing_installation) {
  engine::CommandLineOptions& options = engine::Options();
  if (options.automatic_mode || (payload::Settings().F1 & payload::kF1AskForDirectory) == 0) {
    CreateInstallationFolder(options.installation_directory);
    return;
  }
  for (;;) {
    if (!ui::RunDirectoryPage(&SpaceNeededOn)) CancelInstallation();
    core::String directory = options.installation_directory;
    directory.Trim();
    if (directory.IsEmpty()) continue;
    directory = WithoutEnclosingQuotes(directory);
    options.installation_directory = directory;
    if (AcceptDirectory(directory, existing_installation)) return;
  }
}

// Automatic mode shows no summary page: its choices are taken as the page would preset them (the
// exit program ticked when there is one, the exit file when F3 0x4 says so, the log and the
// second file not).
void PresetSummaryChoices() {
  const payload::InstallSettings& settings = payload::Settings();
  engine::InstallationState& state = engine::Installation();
  state.run_exit_program = !settings.exit_program.IsEmpty();
  state.open_exit_file =
      !settings.exit_file.IsEmpty() && (settings.F3 & payload::kF3ExitFileTicked) != 0;
  state.show_log = false;
  state.open_second_exit_file = false;
}

}  // namespace

void CancelInstallation() { ui::CancelInstallation(); }

namespace {
// The summary page as the installation's closing step runs it.
void RunSummary() { ui::RunSummaryPage(); }
}  // namespace

void RunWizardFirstPart() {
  engine::SetSummaryPageRunner(&RunSummary);
  if (!ui::RunGreetingPage()) EndInstallation();
  if (!ui::RunPasswordPage()) EndInstallation();
  if (!ui::RunLicencePages()) EndInstallation();
  if (!ui::RunReadmePages()) EndInstallation();
}

void RunWizardSecondPart(bool directory_given) {
  const payload::InstallSettings& settings = payload::Settings();
  engine::CommandLineOptions& options = engine::Options();
  const bool existing = TakeExistingInstallation();
  if (!existing) {
    if (directory_given) {
      CreateInstallationFolder(options.installation_directory);
    } else if (!TakeRegistryDirectory()) {
      ChooseDirectory(existing);
    }
  }
  if (!options.automatic_mode && (settings.F2 & payload::kF2StartMenuPage) != 0 && !existing &&
      !ui::RunStartMenuPage()) {
    RemoveCreatedFolders();
    CancelInstallation();
  }
  if ((settings.F2 & payload::kF2ProgressPage) != 0) ui::OpenProgressPage(false);
  if (options.automatic_mode) PresetSummaryChoices();
}

}  // namespace install
