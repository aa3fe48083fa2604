// The uninstall driver: removes a product that this engine installed, from its uninstall key and
// its uninstall record.
#pragma once

#ifdef _WIN32
#include "core/registry.h"
#include "core/string.h"
#include "core/system_library.h"
#include "core/win32.h"
#include "engine/firewall_connection.h"
#include "uninstall/deferred_ops.h"

namespace uninstall {

// The product keys live below this key of HKEY_LOCAL_MACHINE.
extern const char kUninstallKeyPath[];  // "Software\Microsoft\Windows\CurrentVersion\Uninstall"

// Removes the product registered under the name; true when it finished without failures. The
// opening checks show their message and return false without changing anything; No at the
// confirmation ends the process with exit code 1. In automatic mode (the command line's /a or
// F1 0x200 of the product flags) nothing is asked and no message is shown.
bool Uninstall(const core::String& product_name);

// --- the removal steps, each in its own file, over the state of one run ---

// What one run of the driver works from and collects.
struct UninstallRun {
  core::RegistryKey* product_key = nullptr;  // the open product key
  core::String installation_folder;          // "InstallLocation"
  core::String data_folder;                  // the uninstall-data folder
  core::String product_name;                 // "DisplayName", else the command line's name
  bool automatic = false;
  // The failure texts; not empty means the run is not finished.
  core::String failures;
  // The lower-cased paths of the files this run deleted.
  PathSet deleted_files;
  // The record's folder lines, without their "~".
  core::Array<core::String> folders;
};

// The language string n read as a format of one text: its first "%s" replaced by the value and
// every "%%" made one '%', as printf would; any other '%' (a later "%s" included) stays as it
// is, so that a translated text with stray format codes can never read a missing argument. A
// UTF-16 text (payload::IsWideText) is read by 16-bit characters, each value byte widened.
core::String FillLanguageFormat(int n, const core::String& value);

// The safe library loaders (core/system_library.h).
using core::LoadProductLibrary;
using core::LoadSystemLibrary;

// Reverses the record's file associations from their backups (uninstall_associations_win32.cpp).
void RemoveAssociations(UninstallRun& run);
// Removes the fonts of "ProductFonts" and deletes the value (uninstall_shared_win32.cpp).
void RemoveFonts(UninstallRun& run);
// Counts down the shared files of "SharedFiles", removing those that reach 0, and deletes the
// value (uninstall_shared_win32.cpp).
void RemoveSharedFiles(UninstallRun& run);
// The record's files and class keys, then the pending-operations clean-up, the folders, the
// rewritten record and the Start-menu group (uninstall_files_win32.cpp).
void RemoveRecordedFiles(UninstallRun& run);
void RemoveRecordedFolders(UninstallRun& run);
void RemoveStartMenuGroup(UninstallRun& run);
// The record's registry values and the product's Software key (uninstall_system_win32.cpp).
void RemoveRegistryValues(UninstallRun& run);
// The firewall exceptions and the driver packages of the record (uninstall_system_win32.cpp).
void RemoveFirewallExceptions(UninstallRun& run);
// The same over a given connection (not yet connected); it is closed at the end.
void RemoveFirewallExceptions(UninstallRun& run, engine::FirewallConnection& connection);
void RemoveDriverPackages(UninstallRun& run);
// Deletes the installation folder with its contents (F1 0x400), unless it is or holds a system
// folder (uninstall_files_win32.cpp).
void DeleteInstallationFolder(UninstallRun& run);
// Removes the PATH line that the installation added to the boot drive's autoexec.bat
// (uninstall_system_win32.cpp).
void UndoPathEdit(UninstallRun& run);

}  // namespace uninstall
#endif
