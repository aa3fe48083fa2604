// The bits of the settings option words F1, F2 and F3 whose effect the payload readers carry out
// or that the settings themselves refer to. Every other bit is an option of the step that tests
// it and is carried along unchanged (the product flags keep F1 and F2 whole).
#pragma once

#include <cstdint>

namespace payload {

// --- F1 ---
// An earlier installation must be uninstalled first (unless it is at least the minimum
// upgradable version).
constexpr uint32_t kF1UninstallFirst = 0x1;
// The product gets an uninstaller: the shared path is made absolute, the uninstaller icon is
// read and the uninstall record is written.
constexpr uint32_t kF1Uninstaller = 0x4;
// Archive blocks are packed.
constexpr uint32_t kF1PackedBlocks = 0x20;
// An in-use destination is replaced at restart even when it did not exist before.
constexpr uint32_t kF1ReplaceNewAtRestart = 0x800;
// A restart is required; set at run time by every step that defers work to the restart.
constexpr uint32_t kF1RestartRequired = 0x4000;
// The product is an add-on of a master product (the master names follow in the settings).
constexpr uint32_t kF1AddOn = 0x10000;
// Every written file is read back and compared.
constexpr uint32_t kF1VerifyWrites = 0x40000;
// A destination's read-only, hidden and system attributes are cleared before it is overwritten.
constexpr uint32_t kF1ClearAttributes = 0x80000;
// Each installed file is logged with its source name.
constexpr uint32_t kF1LogSourceNames = 0x100000;
// No installer window.
constexpr uint32_t kF1NoInstallerWindow = 0x20000000;

// --- F2 ---
// The checksums of the engine and of each archive block are tested.
constexpr uint32_t kF2TestChecksums = 0x1;
// The installer window is shown maximised.
constexpr uint32_t kF2MaximizedWindow = 0x100;
// An earlier installation below the warning version triggers the version warning.
constexpr uint32_t kF2VersionWarning = 0x1000;
// 64-bit installation: file-system redirection off, " (x86)" removed from the common folders.
constexpr uint32_t kF2SixtyFourBit = 0x10000;
// The status line shows language string 54 instead of each destination path.
constexpr uint32_t kF2QuietStatus = 0x20000;
// No uninstaller when the installation directory is on removable media.
constexpr uint32_t kF2NoUninstallerOnRemovable = 0x1000000;
// Installed programs (.exe) are bound to their imports.
constexpr uint32_t kF2BindImports = 0x4000000;

// --- F3 ---
// A system restore point is created.
constexpr uint32_t kF3RestorePoint = 0x2;
// The uninstaller is the engine image without payload; otherwise a copy of the whole executable.
constexpr uint32_t kF3StrippedUninstaller = 0x8;

}  // namespace payload
