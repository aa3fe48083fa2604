// The batch runner's preamble of environment variables.
#include "engine/batch_preamble.h"

namespace engine {
namespace {

// The rows of the path-variable table (kPathVariableNames) behind the preamble's variables.
enum Row {
  // Each number is a position in kPathVariableNames and must move with that table. The gaps (14,
  // 15, 17 and 31) are rows that the preamble does not use.
  kAppDataAllDir = 0, kAppDataDir = 1, kBits = 2, kBootDrive = 3, kCommonDir = 4,
  kDesktopAllDir = 5, kDesktopDir = 6, kDeviceDir = 7, kDocumentAllDir = 8, kDocumentDir = 9,
  kFavoritesAllDir = 10, kFavoritesDir = 11, kFontDir = 12, kInetpub = 13,
  kInstallerDir = 16, kInstallerFilename = 18, kInstallerFilepath = 19, kMediaDir = 20,
  kProductName = 21, kProgramsDir = 22, kSharedDir = 23, kSMProgramsAllDir = 24,
  kSMProgramsDir = 25, kStartMenuAllDir = 26, kStartMenuDir = 27, kStartupAllDir = 28,
  kStartupDir = 29, kSystemDir = 30, kUninstallDir = 32, kVersion = 33,
  // Not a row: the installer's drive letter with its colon.
  kInstallerDriveWithColon = -1,
};

struct PreambleVariable {
  const char* name;
  // A Row value; kInstallerDriveWithColon is no table position and must not reach
  // PathVariableValue.
  int row;
  // True sends the value through BatchPathName, which may swap in the short form. Bits, drives,
  // the product name and the version are plain text with no short form to fall back on.
  bool is_path;
};

// After InstallDir and InstallDrive, in the order of the preamble.
constexpr PreambleVariable kVariables[] = {
    {"Bits", kBits, false},
    {"UninstallDir", kUninstallDir, true},
    {"SharedDir", kSharedDir, true},
    {"InstallerFilepath", kInstallerFilepath, true},
    {"InstallerDir", kInstallerDir, true},
    {"InstallerFilename", kInstallerFilename, true},
    {"InstallerDrive", kInstallerDriveWithColon, false},
    {"SystemDir", kSystemDir, true},
    {"DeviceDir", kDeviceDir, true},
    {"MediaDir", kMediaDir, true},
    {"FavoritesDir", kFavoritesDir, true},
    {"FavoritesAllDir", kFavoritesAllDir, true},
    {"FontDir", kFontDir, true},
    {"DesktopDir", kDesktopDir, true},
    {"DesktopAllDir", kDesktopAllDir, true},
    {"DocumentDir", kDocumentDir, true},
    {"DocumentAllDir", kDocumentAllDir, true},
    {"ProductName", kProductName, false},
    {"ProgramsDir", kProgramsDir, true},
    {"StartMenuDir", kStartMenuDir, true},
    {"StartMenuAllDir", kStartMenuAllDir, true},
    {"SMProgramsDir", kSMProgramsDir, true},
    {"SMProgramsAllDir", kSMProgramsAllDir, true},
    {"StartupDir", kStartupDir, true},
    {"StartupAllDir", kStartupAllDir, true},
    {"BootDrive", kBootDrive, false},
    {"CommonDir", kCommonDir, true},
    {"Inetpub", kInetpub, true},
    {"AppDataDir", kAppDataDir, true},
    {"AppDataAllDir", kAppDataAllDir, true},
    {"Version", kVersion, false},
};

}  // namespace

// Echo goes off first, so that the SET lines do not show up in the batch's output. With an empty
// folder, InstallDir and InstallDrive get no line at all, rather than an empty value.
core::String BatchPreamble(const core::String& folder, PathVariableContext& context,
                           BatchCodePage& code_page) {
  core::String text = "@echo off\r\n";
  if (!folder.IsEmpty()) {
    // The path is chosen before it is escaped: BatchPathName has to see the real name, and a
    // doubled '%' would make it name another file.
    text.Append(BatchSetLine("InstallDir", BatchPathName(folder, code_page)));
    text.Append(BatchSetLine("InstallDrive", DriveWithColon(folder)));
  }
  for (const PreambleVariable& variable : kVariables) {
    // The value is asked for anew on each call, so the batch sees the context as it stands now;
    // the installer's drive is cut from its own file path instead of read from a row.
    const core::String value =
        variable.row == kInstallerDriveWithColon
            ? DriveWithColon(context.InstallerFilepath())
            : PathVariableValue(variable.row, context);
    // For example, a ProductName of "A%B" gives SET "ProductName=A%%B".
    text.Append(BatchSetLine(variable.name,
                             variable.is_path ? BatchPathName(value, code_page) : value));
  }
  return text;
}

}  // namespace engine
