// The [options] table: the three option words, raw and through their named switches.
#include <cstdint>

#include "builder/project_sections.h"
#include "payload/settings_flags.h"

namespace builder {
namespace {

// One named key of [options] and the single option bit that it turns on or off.
struct Switch {
  const char* name;
  int word;  // 1, 2 or 3
  uint32_t bit;
  // Used only when neither the switch itself nor its raw word is in the project.
  bool on_by_default;
};

// Each row is one accepted key, so a new switch needs only a new row. The word must be 1, 2 or 3,
// because ReadOptions uses it as an array index without a check. The name must be unique as well:
// with two rows of one name, a single key would drive both bits. A changed default alters every
// project that gives neither the switch nor the raw word.
const Switch kSwitches[] = {
    {"uninstall_first", 1, payload::kF1UninstallFirst, false},
    {"start_menu_uninstall_shortcut", 1, payload::kF1StartMenuUninstallShortcut, true},
    {"uninstaller", 1, payload::kF1KeepUninstallInformation, true},
    {"ask_before_removing_fonts", 1, payload::kF1AskBeforeRemovingFonts, false},
    {"keep_log", 1, payload::kF1KeepLog, true},
    {"ask_directory", 1, payload::kF1AskForDirectory, true},
    {"single_instance", 1, payload::kF1SingleInstallation, true},
    {"silent_uninstall", 1, payload::kF1SilentUninstall, false},
    {"remove_install_folder", 1, payload::kF1DeleteInstallationFolder, false},
    {"replace_new_at_restart", 1, payload::kF1ReplaceNewAtRestart, false},
    {"autoexec_path", 1, payload::kF1EditAutoexecPath, false},
    {"restart_required", 1, payload::kF1RestartRequired, false},
    {"keep_background_picture", 1, payload::kF1KeepBackgroundPicture, false},
    {"ask_before_removing_shared", 1, payload::kF1AskBeforeRemovingShared, false},
    {"verify_writes", 1, payload::kF1VerifyWrites, false},
    {"clear_attributes", 1, payload::kF1ClearAttributes, true},
    {"log_source_names", 1, payload::kF1LogSourceNames, false},
    {"no_cancel", 1, payload::kF1NoCancel, false},
    {"no_completion_notice", 1, payload::kF1NoCompletionNotice, false},
    {"capture_pre_installation_batch", 1, payload::kF1CapturePreInstallationBatch, false},
    {"capture_post_installation_batch", 1, payload::kF1CapturePostInstallationBatch, false},
    {"capture_installation_exit_batch", 1, payload::kF1CaptureInstallationExitBatch, false},
    {"capture_uninstall_batch1", 1, payload::kF1CaptureUninstallBatch1, false},
    {"capture_uninstall_batch2", 1, payload::kF1CaptureUninstallBatch2, false},
    {"update_without_asking", 1, payload::kF1UpdateWithoutAsking, false},
    {"no_installer_window", 1, payload::kF1NoInstallerWindow, false},
    {"confirm_directory", 1, payload::kF1ConfirmDirectory, false},
    {"test_checksums", 2, payload::kF2TestChecksums, true},
    {"desktop_uninstall_shortcut", 2, payload::kF2DesktopUninstallShortcut, false},
    {"start_menu_page", 2, payload::kF2StartMenuPage, true},
    {"errors_in_automatic_mode", 2, payload::kF2ErrorsInAutomaticMode, false},
    {"compare_versions", 2, payload::kF2CompareVersions, true},
    {"local_drives_only", 2, payload::kF2LocalDrivesOnly, false},
    {"uninstall_folder_shortcut", 2, payload::kF2UninstallFolderShortcut, false},
    {"maximized_window", 2, payload::kF2MaximizedWindow, false},
    {"ask_restart", 2, payload::kF2AskRestartWhenAutomatic, true},
    {"fixed_window_title", 2, payload::kF2FixedWindowTitle, false},
    {"no_greeting", 2, payload::kF2NoGreeting, false},
    {"version_warning", 2, payload::kF2VersionWarning, false},
    {"offer_start", 2, payload::kF2RestartAfterUninstall, false},
    {"copy_readmes", 2, payload::kF2CopyReadmes, false},
    {"copy_licences", 2, payload::kF2CopyLicences, false},
    {"sixty_four_bit", 2, payload::kF2SixtyFourBit, false},
    {"quiet_status", 2, payload::kF2QuietStatus, false},
    {"grant_folder_rights", 2, payload::kF2GrantFolderRights, false},
    {"progress_page", 2, payload::kF2ProgressPage, true},
    {"dialog_icons", 2, payload::kF2DialogIcons, false},
    {"restart_marker", 2, payload::kF2RestartMarker, false},
    {"keep_log_on_uninstall", 2, payload::kF2KeepLogOnUninstall, false},
    {"no_removable_drives", 2, payload::kF2NoRemovableDrives, false},
    {"no_uninstaller_on_removable", 2, payload::kF2NoUninstallerOnRemovable, false},
    {"offer_log", 2, payload::kF2SummaryViewLog, false},
    {"bind_imports", 2, payload::kF2BindImports, false},
    {"start_menu_log_shortcut", 2, payload::kF2StartMenuLogShortcut, false},
    {"capture_upgrade_batch", 2, payload::kF2CaptureUpgradeBatch, false},
    {"capture_reinstall_batch", 2, payload::kF2CaptureReinstallBatch, false},
    {"grant_shared_folder_rights", 2, payload::kF2GrantSharedFolderRights, false},
    {"reinstall_only_same_version", 3, payload::kF3ReinstallBatchOnlySameVersion, false},
    {"restore_point", 3, payload::kF3RestorePoint, false},
    {"open_file_ticked", 3, payload::kF3ExitFileTicked, false},
    {"stripped_uninstaller", 3, payload::kF3StrippedUninstaller, true},
    {"standard_exit_codes", 3, payload::kF3StandardExitCodes, false},
};

}  // namespace

// Works in two passes: the raw words first, then the named switches on top of them, so a switch
// wins over the raw word for its own bit. Bits that no row names keep what the raw word or an
// earlier reader put there. One of these is kF1AddOn, which ReadProduct sets in the same F1; a raw
// f1 writes the whole word, so the order of the two readers matters.
void ReadOptions(Table table, SettingsData* s) {
  // Slot 0 is unused, so that a switch's word number indexes both arrays directly.
  uint32_t* words[4] = {nullptr, &s->F1, &s->F2, &s->F3};
  bool raw[4] = {false, false, false, false};
  // Each result tells whether the word was given, which later decides if the defaults apply to it.
  // The words are judged separately: a raw f1 does not stop the defaults of f2 and f3.
  raw[1] = table.U32("f1", &s->F1);
  raw[2] = table.U32("f2", &s->F2);
  raw[3] = table.U32("f3", &s->F3);
  for (const Switch& sw : kSwitches) {
    // Bool changes this only when the key is present, so afterwards it holds either the project's
    // choice or the default.
    bool on = sw.on_by_default;
    const bool given = table.Bool(sw.name, &on);
    // With f1 given and keep_log absent, the keep_log bit stays as f1 has it. With f2 absent,
    // test_checksums still gets its default and is turned on. Without this line the defaults would
    // overwrite the raw word.
    if (!given && raw[sw.word]) continue;
    // The bit is cleared as well as set, since a raw word may already hold it: f1 with the
    // keep_log bit and keep_log = false ends without that bit.
    if (on) {
      *words[sw.word] |= sw.bit;
    } else {
      *words[sw.word] &= ~sw.bit;
    }
  }
  // Must come after the loop, because a key counts as known only once it has been asked for. The
  // loop asks for each name in the table, so a misspelt switch such as "keep_logs" fails here as
  // an unknown key.
  table.Finish();
}

}  // namespace builder
