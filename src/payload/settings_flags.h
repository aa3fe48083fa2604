// The bits of the settings option words F1, F2 and F3, each named once for the engine and the
// builder. F1 and F2 are also stored together as the product flags of the uninstall registration
// and read back by the uninstall driver; bits that no step tests are carried along unchanged.
#pragma once

#include <cstdint>

namespace payload {

// --- F1 ---
// An earlier installation must be uninstalled first (unless it is at least the minimum
// upgradable version).
constexpr uint32_t kF1UninstallFirst = 0x1;
// An uninstaller shortcut in the Start-menu group.
constexpr uint32_t kF1StartMenuUninstallShortcut = 0x2;
// Uninstall information is kept: the product gets an uninstaller, an uninstall record and an
// uninstall registration; the shared path is made absolute and the uninstaller icon is read.
constexpr uint32_t kF1KeepUninstallInformation = 0x4;
// The uninstaller asks before it removes each font.
constexpr uint32_t kF1AskBeforeRemovingFonts = 0x10;
// Archive blocks are packed.
constexpr uint32_t kF1PackedBlocks = 0x20;
// The installation log is kept (written even without failures).
constexpr uint32_t kF1KeepLog = 0x40;
// The directory page asks for the installation directory.
constexpr uint32_t kF1AskForDirectory = 0x80;
// Only one installation runs at a time (the named mutex).
constexpr uint32_t kF1SingleInstallation = 0x100;
// A silent uninstall: automatic mode, no questions and no messages.
constexpr uint32_t kF1SilentUninstall = 0x200;
// The uninstaller deletes the installation folder with its contents.
constexpr uint32_t kF1DeleteInstallationFolder = 0x400;
// An in-use destination is replaced at restart even when it did not exist before.
constexpr uint32_t kF1ReplaceNewAtRestart = 0x800;
// The installation folder is added to the PATH line of autoexec.bat (and removed on uninstall).
constexpr uint32_t kF1EditAutoexecPath = 0x1000;
// A restart is required; set at run time by every step that defers work to the restart.
constexpr uint32_t kF1RestartRequired = 0x4000;
// The installer window's background picture is kept for the uninstaller.
constexpr uint32_t kF1KeepBackgroundPicture = 0x8000;
// The product is an add-on of a master product (the master names follow in the settings).
constexpr uint32_t kF1AddOn = 0x10000;
// The uninstaller asks before it removes each shared file.
constexpr uint32_t kF1AskBeforeRemovingShared = 0x20000;
// Every written file is read back and compared.
constexpr uint32_t kF1VerifyWrites = 0x40000;
// A destination's read-only, hidden and system attributes are cleared before it is overwritten.
constexpr uint32_t kF1ClearAttributes = 0x80000;
// Each installed file is logged with its source name (and each shortcut gets a step-log line).
constexpr uint32_t kF1LogSourceNames = 0x100000;
// The installation cannot be cancelled.
constexpr uint32_t kF1NoCancel = 0x200000;
// No notice that the installation is complete.
constexpr uint32_t kF1NoCompletionNotice = 0x400000;
// The batch runner's flag for the pre-installation batch (its output is captured).
constexpr uint32_t kF1CapturePreInstallationBatch = 0x800000;
// The batch runner's flag for the post-installation batch.
constexpr uint32_t kF1CapturePostInstallationBatch = 0x1000000;
// The batch runner's flag for the installation-exit batch.
constexpr uint32_t kF1CaptureInstallationExitBatch = 0x2000000;
// The batch runner's flag for the uninstaller's first batch.
constexpr uint32_t kF1CaptureUninstallBatch1 = 0x4000000;
// The batch runner's flag for the uninstaller's second batch.
constexpr uint32_t kF1CaptureUninstallBatch2 = 0x8000000;
// An existing installation that may be updated in place is updated without asking.
constexpr uint32_t kF1UpdateWithoutAsking = 0x10000000;
// No installer window.
constexpr uint32_t kF1NoInstallerWindow = 0x20000000;
// The directory loop asks to confirm the chosen directory.
constexpr uint32_t kF1ConfirmDirectory = 0x80000000u;

// --- F2 ---
// The checksums of the engine and of each archive block are tested.
constexpr uint32_t kF2TestChecksums = 0x1;
// An uninstaller shortcut on the desktop.
constexpr uint32_t kF2DesktopUninstallShortcut = 0x2;
// The Start-menu page is shown.
constexpr uint32_t kF2StartMenuPage = 0x4;
// Errors are shown in automatic mode too.
constexpr uint32_t kF2ErrorsInAutomaticMode = 0x8;
// The existing-installation question compares the installed version with the product's.
constexpr uint32_t kF2CompareVersions = 0x10;
// The installation directory must be on a local drive.
constexpr uint32_t kF2LocalDrivesOnly = 0x20;
// An uninstaller shortcut in the uninstall-data folder.
constexpr uint32_t kF2UninstallFolderShortcut = 0x40;
// The installer window is shown maximised.
constexpr uint32_t kF2MaximizedWindow = 0x100;
// The restart question is asked in automatic mode too.
constexpr uint32_t kF2AskRestartWhenAutomatic = 0x200;
// The installer window's title is not changed by the pages.
constexpr uint32_t kF2FixedWindowTitle = 0x400;
// No greeting page.
constexpr uint32_t kF2NoGreeting = 0x800;
// An earlier installation below the warning version triggers the version warning.
constexpr uint32_t kF2VersionWarning = 0x1000;
// The uninstaller offers (in automatic mode: makes) a restart when it finishes.
constexpr uint32_t kF2RestartAfterUninstall = 0x2000;
// The readme texts are copied into the installation folder.
constexpr uint32_t kF2CopyReadmes = 0x4000;
// The licence texts are copied into the installation folder.
constexpr uint32_t kF2CopyLicences = 0x8000;
// 64-bit installation: file-system redirection off, " (x86)" removed from the common folders.
constexpr uint32_t kF2SixtyFourBit = 0x10000;
// The status line shows language string 54 instead of each destination path.
constexpr uint32_t kF2QuietStatus = 0x20000;
// Everyone is granted full access to the installation folder.
constexpr uint32_t kF2GrantFolderRights = 0x40000;
// The progress page is shown (by the installer and the uninstaller).
constexpr uint32_t kF2ProgressPage = 0x80000;
// The wizard's dialogs show icons.
constexpr uint32_t kF2DialogIcons = 0x100000;
// An empty "reboot.dat" marks the installation folder until the next restart.
constexpr uint32_t kF2RestartMarker = 0x200000;
// Install.LOG survives the uninstallation.
constexpr uint32_t kF2KeepLogOnUninstall = 0x400000;
// The installation directory must not be on a removable drive.
constexpr uint32_t kF2NoRemovableDrives = 0x800000;
// No uninstaller when the installation directory is on removable media.
constexpr uint32_t kF2NoUninstallerOnRemovable = 0x1000000;
// The summary page offers to view the log (cleared at run time when no log is kept).
constexpr uint32_t kF2SummaryViewLog = 0x2000000;
// Installed programs (.exe) are bound to their imports.
constexpr uint32_t kF2BindImports = 0x4000000;
// A Start-menu shortcut to Install.LOG.
constexpr uint32_t kF2StartMenuLogShortcut = 0x8000000;
// The batch runner's flag for the upgrade batch.
constexpr uint32_t kF2CaptureUpgradeBatch = 0x10000000;
// The batch runner's flag for the reinstall batch.
constexpr uint32_t kF2CaptureReinstallBatch = 0x20000000;
// With kF2GrantFolderRights, the shared folder is granted the same access.
constexpr uint32_t kF2GrantSharedFolderRights = 0x40000000;

// --- F3 ---
// The reinstall batch runs only when the installed version equals the product's.
constexpr uint32_t kF3ReinstallBatchOnlySameVersion = 0x1;
// A system restore point is created.
constexpr uint32_t kF3RestorePoint = 0x2;
// The summary page's check box for the exit file starts ticked.
constexpr uint32_t kF3ExitFileTicked = 0x4;
// The uninstaller is the engine image without payload; otherwise a copy of the whole executable.
constexpr uint32_t kF3StrippedUninstaller = 0x8;
// An extension of this engine, in a bit that older payloads leave clear: the installer and its
// uninstaller end with the exit codes that deployment tools read (0 done, 3010 done but a restart
// is needed, 1602 cancelled by the user, 1603 failed) instead of the classic 1 and 0. The
// uninstall key carries it for the uninstaller as "StandardExitCodes".
constexpr uint32_t kF3StandardExitCodes = 0x10;
// An extension of this engine, in a bit that older payloads leave clear: packed archive blocks
// (F1 kF1PackedBlocks) are in the LZMA block format of payload/lzma_block.h instead of the packed
// format. The settings block stays in the packed format.
constexpr uint32_t kF3LzmaBlocks = 0x20;

}  // namespace payload
