// The uninstaller's file associations: each default value that the installation replaced comes
// back from its backup value; what the installation created alone is deleted.
#include "core/registry.h"
#include "core/win32.h"
#include "engine/uninstall_record.h"
#include "uninstall/uninstall_driver.h"

namespace uninstall {
namespace {

// The product name followed by " Backup", without backslashes, CRs, LFs and tabs.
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

// When the current key's backup holds a non-blank text: writes it as the default value, deletes
// the backup and returns true.
bool RestoreDefault(core::RegistryKey& key, const core::String& backup_name) {
  const core::String backup = key.ReadString(backup_name.Text(), core::String(), 0);
  if (backup.IsBlank()) return false;
  key.WriteString("", backup, 0);
  key.DeleteValue(backup_name.Text());
  return true;
}

// RestoreDefault for the subkey of the current key, when it exists.
void RestoreChildDefault(core::RegistryKey& key, const char* subkey,
                         const core::String& backup_name) {
  if (key.OpenChild(subkey, core::REGKEY_OPEN_ONLY, core::kRegistryReadWrite) == 0) return;
  RestoreDefault(key, backup_name);
  key.Close();
}

// The extension's class key: the installation registers ".ext" whether or not the settings
// wrote the dot.
core::String ExtensionKeyName(const core::String& extension) {
  if (extension.StartsWith('.')) return extension;
  core::String name(".");
  name.Append(extension);
  return name;
}

void RemoveAssociation(const payload::FileAssociation& entry, const core::String& backup_name) {
  const core::String extension = ExtensionKeyName(entry.extension);
  core::RegistryKey key;
  bool extension_restored = false;
  if (key.Open(HKEY_CLASSES_ROOT, extension.Text(), core::REGKEY_OPEN_ONLY,
               core::kRegistryReadWrite) != 0) {
    extension_restored = RestoreDefault(key, backup_name);
    key.Close();
  }

  if (key.Open(HKEY_CLASSES_ROOT, entry.file_type.Text(), core::REGKEY_OPEN_ONLY,
               core::kRegistryReadWriteDelete) == 0) {
    return;  // without the type the extension is left alone
  }
  RestoreDefault(key, backup_name);
  RestoreChildDefault(key, "DefaultIcon", backup_name);
  RestoreChildDefault(key, "shell", backup_name);

  if (key.OpenChild("shell", 0, core::kRegistryReadWriteDelete) != 0) {
    bool command_restored = false;
    if (key.OpenChild(entry.verb.Text(), 0, core::kRegistryReadWriteDelete) != 0) {
      if (key.OpenChild("command", core::REGKEY_OPEN_ONLY, core::kRegistryReadWrite) != 0) {
        command_restored = RestoreDefault(key, backup_name);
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
  if (!type_empty) return;
  core::RegistryKey root;
  root.DeleteKeyAt(HKEY_CLASSES_ROOT, "", entry.file_type.Text(), 0);
  if (!extension_restored) root.DeleteKeyAt(HKEY_CLASSES_ROOT, "", extension.Text(), 0);
}

}  // namespace

void RemoveAssociations(UninstallRun& run) {
  const core::String backup_name = BackupValueName(run.product_name);
  for (const payload::FileAssociation& entry : engine::LoadedRecord().associations) {
    RemoveAssociation(entry, backup_name);
  }
}

}  // namespace uninstall
