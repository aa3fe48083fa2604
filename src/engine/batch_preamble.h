// The preamble of the batch runner's batch: "@echo off" and one SET line per path variable, so
// that a script reads the installation's folders as environment variables.
#pragma once

#include "core/string.h"
#include "engine/batch_text.h"
#include "engine/path_variables.h"

namespace engine {

// The preamble for a batch that runs in folder: "@echo off\r\n"; when folder is not empty,
// InstallDir (the folder) and InstallDrive (its drive with colon, else empty); then Bits,
// UninstallDir, SharedDir, InstallerFilepath, InstallerDir, InstallerFilename, InstallerDrive (the
// letter with its colon), SystemDir, DeviceDir, MediaDir, FavoritesDir, FavoritesAllDir, FontDir,
// DesktopDir, DesktopAllDir, DocumentDir, DocumentAllDir, ProductName, ProgramsDir, StartMenuDir,
// StartMenuAllDir, SMProgramsDir, SMProgramsAllDir, StartupDir, StartupAllDir, BootDrive,
// CommonDir, Inetpub, AppDataDir, AppDataAllDir and Version, each the value of the path variable
// of that name asked of the context now. Every line is a BatchSetLine, and each path is named as
// BatchPathName gives it. The text is ANSI; EncodeBatch converts the whole batch.
core::String BatchPreamble(const core::String& folder, PathVariableContext& context,
                           BatchCodePage& code_page);

}  // namespace engine
