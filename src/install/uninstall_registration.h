// The uninstall registration: the uninstall-data and shared folders, the uninstaller program
// (with its own icon), the background picture, and the product's uninstall key that lists it
// among the installed programs; also the reads of that key that the start checks make.
//
// The value texts of the key are pure (uninstall_registration.cpp); the folders, files and the
// registry are in uninstall_registration_win32.cpp, the icon update in icon_replace_win32.cpp.
#pragma once

#include <cstdint>

#include "core/string.h"
#include "core/vector.h"

namespace install {

// "Software\Microsoft\Windows\CurrentVersion\Uninstall", the parent of every uninstall key.
extern const char kUninstallKeyParent[];
// The picture file in the uninstall-data folder.
extern const char kBackgroundPictureName[];  // "Installer Background.BMP"

// "Software\Microsoft\Windows\CurrentVersion\Uninstall" joined with a name.
core::String UninstallKeyPath(const core::String& uninstall_name);

// The uninstaller's arguments: /u: and the uninstall key name in double quotes.
core::String UninstallerArguments(const core::String& uninstall_name);
// "UninstallString": the quoted uninstaller path, a blank, the arguments.
core::String UninstallCommand(const core::String& uninstaller, const core::String& uninstall_name);
// "QuietUninstallString": the quoted path, " /a ", the arguments.
core::String QuietUninstallCommand(const core::String& uninstaller,
                                   const core::String& uninstall_name);

// "ProductFlags": F2 * 2^32 + F1 as a signed 64-bit decimal number.
core::String ProductFlagsText(uint32_t f1, uint32_t f2);

// "VersionMajor" / "VersionMinor": only when the version text holds a '.', the decimal number at
// its start and the one after the first '.' (0 where no digits stand). False without a '.'.
bool VersionNumbers(const core::String& version, uint32_t* major, uint32_t* minor);

// "EstimatedSize": bytes / 1024 rounded down; false (the value is deleted) when that is 0 or does
// not fit 32 bits.
bool EstimatedSizeKib(int64_t bytes, uint32_t* kib);

// A file's size rounded up to whole clusters; a cluster size that is not positive counts as 4096.
int64_t SizeOnDisk(int64_t size, int cluster_size);
// The uninstaller size plus every file size rounded up to whole clusters.
int64_t InstallationSize(int64_t uninstaller_size, const core::Vector<int>& file_sizes,
                         int cluster_size);

#ifdef _WIN32
}  // namespace install

namespace core {
class RegistryKey;
}  // namespace core

namespace install {

// The settings' own registry values, written while the uninstall key is open (a bare value name
// goes into that key). The registry-entries step installs its writer here; without one, none
// are written.
using RegistryValuesWriter = void (*)(core::RegistryKey* uninstall_key);
void SetRegistryValuesWriter(RegistryValuesWriter writer);

// The uninstall key name: the settings' uninstall name, or the product name when that is blank.
core::String UninstallName();
// The uninstaller's path: the uninstall-data folder joined with the settings' file name; empty
// without an uninstall-data folder.
core::String UninstallerPath();

// Master product (F1 0x10000): the master's installation directory from its uninstall
// registration; false when it cannot be found.
bool FindMasterDirectory(core::String* directory);
// Earlier installation (F1 0x4): reads "InstallLocation", "DisplayVersion", "SharedFiles" and
// "ProductStartMenu" of the product's registration (without "InstallLocation" the settings'
// installation-folder value). "SharedFiles" becomes Installation().SharedFiles, a non-blank
// "ProductStartMenu" the settings' Start-menu group. True when the location is an existing
// directory, which makes this a reinstallation: Installation().reinstall, earlier_location and
// earlier_version are then set.
bool LookUpEarlierInstallation();

// The estimated size of the installation (Installation().estimated_size), computed when still 0.
int64_t EstimateInstallationSize();
// Creates the uninstall-data folder and the shared folder before any file is installed.
void PrepareUninstallFolders();
// Writes "Installer Background.BMP" when the settings keep the picture (F1 0x8000) and the window
// has one, and records the written file; the picture values of the uninstall key follow it.
// Nothing is written without an uninstall-data folder.
void SaveBackgroundPicture();
// Places the uninstaller and returns its path: the engine image written like an installed file
// (with the settings' uninstaller icon) under F3 0x8, else a copy of the installer's own file,
// replaced at the next restart when the earlier uninstaller is in use. The file is not put in the
// uninstall record: it is the program that runs the uninstallation, and the self-deleting batch
// removes it afterwards. Without an uninstall-data folder nothing is placed and the path is empty.
core::String PlaceUninstaller();
// Replaces the icon resources of an executable by the images of an ICO file: RT_ICON 1..n and
// RT_GROUP_ICON 1, language 1033 (the engine's own). False for a bad ICO file or a failed update,
// which leaves the file as it was (the step log names the failure).
bool ReplaceIcon(const core::String& executable, const core::String& icon_bytes);
// Writes the uninstall key (system default security) and the install-folder value; true when the
// key was written and "UninstallString" reads back as written. The key is not written when the
// uninstaller that PlaceUninstaller was to place is missing and not due at the restart. A failure
// goes to the failure summary once.
bool RegisterUninstall();
#endif

}  // namespace install
