// What the association step of the installation and its reversal in the uninstaller share: the
// backup value's name, the extension's class key, and when a default value is backed up or
// restored. Pure code.
#pragma once

#include "core/string.h"

namespace engine {

// The product name followed by " Backup", with every backslash, CR, LF and tab removed: the value
// beside a default value that holds the text it replaced.
core::String BackupValueName(const core::String& product_name);

// The extension's key under HKEY_CLASSES_ROOT: the extension with a '.' in front unless it has
// one ("txt" and ".txt" both give ".txt").
core::String ExtensionKeyName(const core::String& extension);

// What "back up and replace" does with the old default value before the new text is written.
enum class BackupAction {
  kNone,         // nothing to keep: the old text is the new one (ASCII case ignored)
  kSaveOld,      // write the old text into the backup value
  kMarkCreated,  // write an empty backup value: the default value is the installation's own
  kKeepBackup,   // a backup is already there (an earlier installation of the product made it)
};
// The action for a default value whose old text is old_text (empty when missing) about to become
// new_text. An existing backup (backup_exists) is never replaced: it holds the state from before
// the product's first installation, and an update that changes its own text must not turn the
// earlier installation's text into "the old value". A blank old text with no backup yet is
// marked, so that the uninstaller knows to delete the value instead of leaving it behind.
BackupAction ChooseBackupAction(const core::String& old_text, const core::String& new_text,
                                bool backup_exists);

// What the uninstaller does with a default value and its backup value.
enum class RestoreAction {
  kLeave,    // no backup: the value was there before and stays
  kRestore,  // a non-blank backup: it becomes the default value again, the backup goes
  kDelete,   // a blank backup: the installation made the value; both go
};
RestoreAction ChooseRestoreAction(bool backup_exists, const core::String& backup_text);

}  // namespace engine
