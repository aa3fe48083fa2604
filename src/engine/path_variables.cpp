// The path-variable table and its expansion.
#include "engine/path_variables.h"

#include "core/path.h"
#include "engine/command_line.h"
#include "engine/state.h"
#include "payload/settings.h"

namespace engine {

// Expands %Name% variables in a text: ExpandPathVariables walks this table from row 0 up, asks
// PathVariableValue for the value of a name it finds, puts it in, and lastly hands the text to the
// context's environment expansion. A name's position here is also its case number in
// PathVariableValue, so adding, removing or moving a name means renumbering the cases and keeping
// kPathVariableCount in step. Installation-specific values can be redirected through the
// InstallationValueSources record without touching either.
const char* const kPathVariableNames[kPathVariableCount] = {
    "%AppDataAllDir%",   "%AppDataDir%",          "%Bits%",
    "%BootDrive%",       "%CommonDir%",           "%DesktopAllDir%",
    "%DesktopDir%",      "%DeviceDir%",           "%DocumentAllDir%",
    "%DocumentDir%",     "%FavoritesAllDir%",     "%FavoritesDir%",
    "%FontDir%",         "%Inetpub%",             "%InstallDir%",
    "%InstallDrive%",    "%InstallerDir%",        "%InstallerDrive%",
    "%InstallerFilename%", "%InstallerFilepath%", "%MediaDir%",
    "%ProductName%",     "%ProgramsDir%",         "%SharedDir%",
    "%SMProgramsAllDir%", "%SMProgramsDir%",      "%StartMenuAllDir%",
    "%StartMenuDir%",    "%StartupAllDir%",       "%StartupDir%",
    "%SystemDir%",       "%Temp%",                "%UninstallDir%",
    "%Version%",         "%WinDir%",
};

namespace {

bool HasDrive(const core::String& path) {
  // The length test comes first so that indexes 0 and 1 are read only when they exist: "C:"
  // passes, while "C" and "\\server\share" do not.
  return path.Length() >= 2 && core::IsLetter(path[0]) && path[1] == ':';
}

// These readers take no arguments so that their addresses fit the function pointers of
// InstallationValueSources; each looks its value up when called, not when the record is filled.
core::String FromOptionsInstallDir() { return Options().installation_directory; }
core::String FromSettingsUninstallSubdir() { return payload::Settings().UninstallSubdir; }
core::String FromSettingsSharedDir() { return payload::Settings().SharedPath; }
core::String FromSettingsProductName() { return payload::Settings().product_name; }
core::String FromSettingsVersion() { return payload::Settings().DisplayVersion; }

}  // namespace

core::String DriveWithColon(const core::String& path) {
  core::String drive = DriveLetter(path);
  // Without a drive the result stays empty instead of becoming a lone ":"; "d:\apps" gives "D:".
  if (!drive.IsEmpty()) drive.AppendChar(':');
  return drive;
}

core::String DriveLetter(const core::String& path) {
  core::String drive;
  if (HasDrive(path)) drive.AppendChar(static_cast<char>(core::AsciiUpper(path[0])));
  return drive;
}

core::String UninstallDataFolder(const core::String& install_dir, const core::String& subdir) {
  if (install_dir.IsBlank()) return core::String();
  if (subdir.IsEmpty()) return install_dir;
  return core::JoinPath(install_dir, subdir);
}

core::String PathVariableValue(int row, PathVariableContext& c) {
  switch (row) {
    case 0: return c.Folder(SystemFolder::AppDataAll);
    case 1: return c.Folder(SystemFolder::AppData);
    case 2: return core::String(c.Is64BitWindows() ? "64" : "32");
    case 3: {
      core::String drive;
      drive.AppendChar(c.BootDriveLetter());
      drive.AppendChar(':');
      return drive;
    }
    case 4: return c.Folder(SystemFolder::CommonFiles);
    case 5: return c.Folder(SystemFolder::DesktopAll);
    case 6: return c.Folder(SystemFolder::Desktop);
    case 7: return c.Folder(SystemFolder::Device);
    case 8: return c.Folder(SystemFolder::DocumentAll);
    case 9: return c.Folder(SystemFolder::Document);
    case 10: return c.Folder(SystemFolder::FavoritesAll);
    case 11: return c.Folder(SystemFolder::Favorites);
    case 12: return c.Folder(SystemFolder::Fonts);
    case 13: return c.Folder(SystemFolder::Inetpub);
    case 14: return c.InstallDir();
    case 15: return DriveWithColon(c.InstallDir());
    case 16: return core::DirectoryPart(c.InstallerFilepath());
    // Unlike row 15, this row gives the letter without a colon, so "E:\setup.exe" yields "E" here.
    case 17: return DriveLetter(c.InstallerFilepath());
    case 18: return core::FileNamePart(c.InstallerFilepath());
    case 19: return c.InstallerFilepath();
    case 20: return c.Folder(SystemFolder::Media);
    case 21: return c.ProductName();
    case 22: return c.Folder(SystemFolder::ProgramFiles);
    case 23: return c.SharedDir();
    case 24: return c.Folder(SystemFolder::ProgramsAll);
    case 25: return c.Folder(SystemFolder::Programs);
    case 26: return c.Folder(SystemFolder::StartMenuAll);
    case 27: return c.Folder(SystemFolder::StartMenu);
    case 28: return c.Folder(SystemFolder::StartupAll);
    case 29: return c.Folder(SystemFolder::Startup);
    case 30: return c.Folder(SystemFolder::System);
    case 31: return c.Folder(SystemFolder::Temp);
    case 32: return UninstallDataFolder(c.InstallDir(), c.UninstallSubdir());
    case 33: return c.Version();
    case 34: return c.Folder(SystemFolder::Windows);
    // Rows run from 0 to 34; any other number gives an empty string.
    default: return core::String();
  }
}

bool ExpandPathVariables(core::String* text, PathVariableContext& context) {
  for (int row = 0; row < kPathVariableCount; ++row) {
    const char* name = kPathVariableNames[row];
    // A value is only worth asking for when its name is in the text now; it is asked for anew
    // at every expansion.
    if (text->Find(name, core::kToZero, 0, core::FIND_NOCASE) < 0) continue;
    const core::String value = PathVariableValue(row, context);
    // An empty value simply removes the name. Table order matters for nested names: an
    // installation folder "%ProgramsDir%\App" put in at row 14 is completed at row 22, but
    // "%AppDataDir%\App" is not, since row 1 has already passed.
    text->Replace(name, value.Text(), core::FIND_NOCASE);
  }
  // Running this last lets the table win over environment variables of the same name, such as
  // %Temp%, and also expands environment references that came in with a value.
  return context.ExpandEnvironment(text);
}

InstallationValueSources DefaultInstallationValueSources() {
  // The order must follow the members of InstallationValueSources. All five have the same pointer
  // type, so a swapped pair would still compile.
  return {
      &FromOptionsInstallDir, &FromSettingsUninstallSubdir, &FromSettingsSharedDir,
      &FromSettingsProductName, &FromSettingsVersion,
  };
}

InstallationValueSources& ActiveInstallationValueSources() {
  // This is a reference to the live record, so assigning to a member changes what later lookups
  // through it return.
  return CurrentState().installation_values;
}

}  // namespace engine
