// The uninstaller's file associations: each default value that the installation replaced comes
// back from its backup value, each one it made where there was none (an empty backup value marks
// those) goes, and the keys that are left empty go with them.
#include "core/registry.h"
#include "core/win32.h"
#include "engine/association_names.h"
#include "engine/uninstall_record.h"
#include "uninstall/uninstall_driver.h"

namespace uninstall {
namespace {

// Restores or deletes the current key's default value by its backup (engine::ChooseRestoreAction)
// and returns what was done.
engine::RestoreAction RestoreDefault(core::RegistryKey& key, const core::String& backup_name) {
  const bool exists = key.ValueExists(backup_name.Text());
  const core::String backup =
      exists ? key.ReadString(backup_name.Text(), core::String(), 0) : core::String();
  const engine::RestoreAction action = engine::ChooseRestoreAction(exists, backup);
  switch (action) {
    case engine::RestoreAction::kRestore:
      key.WriteString("", backup, 0);
      key.DeleteValue(backup_name.Text());
      break;
    case engine::RestoreAction::kDelete:
      key.DeleteValue("");
      key.DeleteValue(backup_name.Text());
      break;
    case engine::RestoreAction::kLeave:
      break;
  }
  return action;
}

// RestoreDefault for the subkey of the current key, when it exists; with delete_when_empty a
// subkey that holds nothing afterwards goes.
void RestoreChildDefault(core::RegistryKey& key, const char* subkey,
                         const core::String& backup_name, bool delete_when_empty) {
  if (key.OpenChild(subkey, core::REGKEY_OPEN_ONLY, core::kRegistryReadWrite) == 0) return;
  RestoreDefault(key, backup_name);
  const bool empty = key.IsEmpty();
  key.Close();
  if (delete_when_empty && empty) key.DeleteKey(subkey, core::REGKEY_ONLY_IF_EMPTY);
}

void RemoveAssociation(const payload::FileAssociation& entry, const core::String& backup_name) {
  const core::String extension = engine::ExtensionKeyName(entry.extension);
  core::RegistryKey key;
  bool extension_restored = false;
  bool extension_empty = false;
  if (key.Open(HKEY_CLASSES_ROOT, extension.Text(), core::REGKEY_OPEN_ONLY,
               core::kRegistryReadWrite) != 0) {
    extension_restored = RestoreDefault(key, backup_name) == engine::RestoreAction::kRestore;
    extension_empty = key.IsEmpty();
    key.Close();
  }

  core::RegistryKey root;
  if (key.Open(HKEY_CLASSES_ROOT, entry.file_type.Text(), core::REGKEY_OPEN_ONLY,
               core::kRegistryReadWriteDelete) == 0) {
    // Without the type the extension is left alone, unless the installation made it and nothing
    // is left in it.
    if (extension_empty) root.DeleteKeyAt(HKEY_CLASSES_ROOT, "", extension.Text(), 0);
    return;
  }
  RestoreDefault(key, backup_name);
  RestoreChildDefault(key, "DefaultIcon", backup_name, true);
  RestoreChildDefault(key, "shell", backup_name, false);

  if (key.OpenChild("shell", 0, core::kRegistryReadWriteDelete) != 0) {
    bool command_restored = false;
    if (key.OpenChild(entry.verb.Text(), 0, core::kRegistryReadWriteDelete) != 0) {
      if (key.OpenChild("command", core::REGKEY_OPEN_ONLY, core::kRegistryReadWrite) != 0) {
        command_restored = RestoreDefault(key, backup_name) == engine::RestoreAction::kRestore;
        key.Close();
      }
      key.Close();
    }
    if (!command_restored) key.DeleteKey(entry.verb.Text(), 0);
    key.Close();
    key.DeleteKey("shell", core::REGKEY_ONLY_IF_EMPTY);
  }

  const bool type_empty = key.IsEmpty();
  key.Close();
  if (type_empty) {
    root.DeleteKeyAt(HKEY_CLASSES_ROOT, "", entry.file_type.Text(), 0);
    if (!extension_restored) extension_empty = true;
  }
  if (extension_empty) root.DeleteKeyAt(HKEY_CLASSES_ROOT, "", extension.Text(), 0);
}

}  // namespace

void RemoveAssociations(UninstallRun& run) {
  const core::String backup_name = engine::BackupValueName(run.product_name);
  for (const payload::FileAssociation& entry : engine::LoadedRecord().associations) {
    RemoveAssociation(entry, backup_name);
  }
}

}  // namespace uninstall
