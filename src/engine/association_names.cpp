/*
 * Pure decisions that let an uninstaller undo a replaced default value: the install side picks a
 * BackupAction, and the state it leaves behind (no backup, a blank one or a filled one) is what
 * ChooseRestoreAction later reads.
 */
#include "engine/association_names.h"

namespace engine {

// For example "My\App" gives "MyApp Backup", and an empty product name gives " Backup".
core::String BackupValueName(const core::String& product_name) {
  core::String name;
  for (int i = 0; i < product_name.Length(); ++i) {
    const char c = product_name[i];
    if (c == '\\' || c == '\r' || c == '\n' || c == '\t') continue;
    name.AppendChar(c);
  }
  name.Append(" Backup");
  return name;
}

core::String ExtensionKeyName(const core::String& extension) {
  if (extension.StartsWith('.')) return extension;
  core::String name(".");
  name.Append(extension);
  return name;
}

BackupAction ChooseBackupAction(const core::String& old_text, const core::String& new_text,
                                bool backup_exists) {
  // The blank test comes before the comparison, so without a backup a blank old text is marked
  // even when the new text is blank too.
  if (old_text.IsBlank()) return backup_exists ? BackupAction::kKeepBackup
                                               : BackupAction::kMarkCreated;
  if (old_text.EqualsNoCase(new_text)) return BackupAction::kNone;
  return backup_exists ? BackupAction::kKeepBackup : BackupAction::kSaveOld;
}

RestoreAction ChooseRestoreAction(bool backup_exists, const core::String& backup_text) {
  if (!backup_exists) return RestoreAction::kLeave;
  return backup_text.IsBlank() ? RestoreAction::kDelete : RestoreAction::kRestore;
}

}  // namespace engine
