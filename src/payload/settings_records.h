// The records of the settings lists: deletion rules, file associations, shortcuts, registry values
// and the windows to close. Plain data; each is filled by the settings reader in stream order, and
// the shortcut list also by the file installation rules.
#pragma once

#include <cstdint>

#include "core/string.h"

namespace payload {

// One deletion rule, run just before the files are installed.
struct FileDeletion {
  core::String file_specification;  // the files to delete (path variables allowed)
  uint8_t condition = 0;            // which test the condition value feeds
  core::String condition_value;     // the condition's argument as text
  uint32_t options = 0;             // bit 0x2: deletion at the next restart allowed
};

// One file association.
struct FileAssociation {
  uint32_t flags = 0;         // bit 0x1: the verb becomes the type's default action
  core::String extension;     // with or without the leading '.'; blank skips the record
  core::String file_type;     // class key name; empty or "!name" take the existing type
  core::String description;   // default value of the type key
  core::String verb;          // subkey of the type's "shell" key
  core::String verb_label;    // default value of the verb key
  core::String command;       // default value of the verb's "command" key
  core::String language;      // empty, or the only wizard language it is installed with
  core::String icon;          // default value of "DefaultIcon"; blank means none
};

// One shortcut to create.
struct ShortcutEntry {
  core::String target;
  core::String name;            // file name without extension, may hold sub-folders; empty: default
  core::String icon;            // empty: the target's own icon
  core::String arguments;
  core::String working_folder;  // empty: the installation folder
  bool desktop = false;
  bool start_menu = false;
  bool startup = false;
  core::String extra_folder;    // when not empty, one more shortcut in this folder
  uint8_t show_mode = 0;        // 0 normal, 1 minimized, 2 maximized
  bool not_recorded = false;    // left behind at uninstallation
  bool expand_target = false;   // true for entries of the settings: the target's path variables
                                // are expanded
};

// One registry value to write.
struct UninstallData {
  core::String value_path;  // "\\ROOT\\key\\value" form, or a bare value name of the uninstall key
  core::String data;        // path variables are expanded before writing
  uint8_t type = 0;         // 2 REG_EXPAND_SZ, 4 REG_DWORD (decimal data), else REG_SZ
};

// AutoClose actions.
enum : uint8_t {
  kAutoClosePostClose = 0,  // post the window WM_CLOSE
  kAutoClosePostQuit = 1,   // post it WM_QUIT
  kAutoCloseAskUser = 2,    // ask the user to close it
};
// AutoClose moments: the entry applies during the installation when a bit of the first mask is
// set, during the uninstallation when one of the second is.
enum : uint8_t {
  kAutoCloseDuringInstallation = 0x1,
  kAutoCloseDuringUninstallation = 0x2 | 0x4,
};

// One window to close before installing or uninstalling.
struct AutoCloseEntry {
  core::String window_class;
  core::String window_title;
  core::String display_name;
  uint8_t action = 0;  // one of the kAutoClose actions
  uint8_t moments = 0;  // the moments at which the entry applies (kAutoCloseDuring masks)
};

}  // namespace payload
