// The process-wide state of one installation beside the settings (payload::Settings()) and the
// command-line options (Options(), whose installation_directory is the installation
// directory in use): what the start checks found, what the summary page chose, and the lists
// that the file phase hands to the later steps. Everything starts empty and lives, as a member
// of the state record (engine/state.h), until the process ends. The error list is the failure
// summary of install/install_log.h; the restart-required flag is F1 bit 0x4000 of the settings.
#pragma once

#include <cstdint>

#include "core/hash_table.h"
#include "core/string.h"

namespace core {
class RegistryKey;
}  // namespace core

namespace engine {

struct InstallationState {
  // An earlier installation of the same product was found (by the start checks' look-up of its
  // uninstall registration, or by the wizard's existing-installation step).
  bool reinstall = false;
  bool upgrade = false;
  // What the uninstall registration of the earlier installation held.
  core::String earlier_location;
  core::String earlier_version;

  // The outermost of the folders that the wizard created for the installation directory (the
  // directory itself or a parent that was missing); empty when it created none.
  core::String created_folder_root;

  // The summary page's choices (preset for automatic mode): open the first exit file, run the
  // exit program, show the log, open the second exit file.
  bool open_exit_file = false;
  bool run_exit_program = false;
  bool show_log = false;
  bool open_second_exit_file = false;

  // The installation's size in bytes for "EstimatedSize": the uninstaller plus every archived
  // file rounded up to whole clusters; 0 until it was computed.
  int64_t estimated_size = 0;

  // The file phase's lists for the registration steps: shared-file entries (destination and at
  // most one flag byte: ' ', '^' or 0xA9), COM servers (kind 7), type libraries (kind 8) and
  // driver packages (kind 10), in the order the files came.
  core::Array<core::String> shared_file_entries;
  core::Array<core::String> com_servers;
  core::Array<core::String> type_libraries;
  core::Array<core::String> driver_packages;
  // The "SharedFiles" text: starts as the earlier installation's value; each counted entry is
  // appended as "\"entry\"" separated by ';'.
  core::String SharedFiles;
  // The "ProductFonts" text.
  core::String ProductFonts;
  // The earlier installation's "ProductFonts" (a reinstallation): a font found up to date that it
  // names stays the product's.
  core::String earlier_product_fonts;
  bool font_added = false;
  // The installed files, lower-cased, for the pending-operations clean-up.
  core::List<core::Bucket<bool, core::String>> installed_files;

  // This installation saved "Installer Background.BMP"; the picture values of the uninstall key
  // follow it.
  bool picture_saved = false;
  // The writer of the settings' own registry values into the open uninstall key
  // (install::SetRegistryValuesWriter); null writes none.
  void (*registry_values_writer)(core::RegistryKey* uninstall_key) = nullptr;
};

// The process's installation state (a member of the state record, engine/state.h).
InstallationState& Installation();

}  // namespace engine
