// The uninstall registration: the uninstall-data and shared folders, the uninstaller program
// (with its own icon), the background picture, and the product's uninstall key that lists it
// among the installed programs; also the reads of that key that the start checks make.
#pragma once

#ifdef _WIN32
#include <cstdint>

#include "core/string.h"

namespace install {

// "Software\Microsoft\Windows\CurrentVersion\Uninstall" joined with a name.
core::String UninstallKeyPath(const core::String& uninstall_name);

// Master product (F1 0x10000): the master's installation directory from its uninstall
// registration; false when it cannot be found.
bool FindMasterDirectory(core::String* directory);
// Earlier installation (F1 0x4): reads "InstallLocation", "DisplayVersion", "SharedFiles" and
// "ProductStartMenu" of the product's registration (without "InstallLocation" the settings'
// installation-folder value) into Installation(); true when it names an existing directory,
// which makes this a reinstallation.
bool LookUpEarlierInstallation();

// The estimated size of the installation (Installation().estimated_size), computed when still 0.
int64_t EstimateInstallationSize();
// Creates the uninstall-data folder and the shared folder before any file is installed.
void PrepareUninstallFolders();
// Writes "Installer Background.BMP" when the settings keep the picture and the window has one.
void SaveBackgroundPicture();
// Places the uninstaller and returns its path.
core::String PlaceUninstaller();
// Replaces the icon resources of an executable by the images of an ICO file.
bool ReplaceIcon(const core::String& executable, const core::String& icon_bytes);
// Writes the uninstall key; true when it was written and read back correctly.
bool RegisterUninstall();

}  // namespace install
#endif
