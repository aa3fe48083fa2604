// The association step over the registry.
#include "core/fault_guard.h"
#include "core/registry.h"
#include "engine/association_names.h"
#include "engine/install_log.h"
#include "engine/path_variables.h"
#include "engine/system_folders.h"
#include "engine/uninstall_record.h"
#include "install/associations.h"
#include "install/integration_steps.h"
#include "payload/language.h"
#include "payload/settings.h"

namespace install {
namespace {

constexpr uint32_t kDefaultVerbFlag = 0x1;

// The name of the chosen wizard language; empty when the table has no such column.
core::String ChosenLanguage() {
  const payload::LanguageSet& languages = payload::Languages();
  const int current = payload::CurrentLanguage();
  if (current < 0 || current >= languages.names.Count()) return core::String();
  return languages.names[current];
}

// Back up and replace: the current key's default value becomes text, its old text kept in the
// backup value as engine::ChooseBackupAction says. True when the new text was written.
bool BackUpAndReplace(core::RegistryKey& key, const core::String& backup_name,
                      const core::String& text) {
  const core::String old_text = key.ReadString("", core::String(), 0);
  switch (engine::ChooseBackupAction(old_text, text, key.ValueExists(backup_name.Text()))) {
    case engine::BackupAction::kSaveOld:
      key.WriteString(backup_name.Text(), old_text, 0);
      break;
    case engine::BackupAction::kMarkCreated:
      key.WriteString(backup_name.Text(), core::String(), 0);
      break;
    case engine::BackupAction::kNone:
    case engine::BackupAction::kKeepBackup:
      break;
  }
  return key.WriteString("", text, 0);
}

// The extension's key of one record, which names the file type. Returns false when the record
// ends here (its failure added); otherwise *file_type is the type to use and *taking_over whether
// it is the extension's existing type.
bool LinkExtension(const payload::FileAssociation& entry, const core::String& backup_name,
                   core::String* file_type, bool* taking_over) {
  *file_type = entry.file_type;
  *taking_over = TakesOverType(entry.file_type);
  const core::String extension = engine::ExtensionKeyName(entry.extension);
  core::RegistryKey key;
  const unsigned options = entry.file_type.IsEmpty() ? core::REGKEY_OPEN_ONLY : 0u;
  if (key.Open(HKEY_CLASSES_ROOT, extension.Text(), options, core::kRegistryReadWrite) == 0) {
    if (!*taking_over) return true;
    engine::FailureSummary().Append(AssociationKeyInaccessible(entry.extension));
    return false;
  }
  if (*taking_over) {
    const core::String existing = key.ReadString("", core::String(), 0);
    if (!existing.IsEmpty()) {
      *file_type = existing;
      return true;
    }
    if (entry.file_type.IsEmpty()) {
      engine::FailureSummary().Append(AssociationNoLabel(entry.extension));
      return false;
    }
    // "!name": the extension has no type yet, so it gets the named one.
    *file_type = entry.file_type.Mid(1);
    *taking_over = false;
  }
  BackUpAndReplace(key, backup_name, *file_type);
  return true;
}

// The file type's key with its description, icon and verb. True when the verb's command
// was written.
bool WriteFileType(const payload::FileAssociation& entry, const core::String& backup_name,
                   const core::String& file_type, bool taking_over) {
  core::RegistryKey key;
  if (key.Open(HKEY_CLASSES_ROOT, file_type.Text(), 0, core::kRegistryReadWrite) == 0) return false;
  if (!taking_over && !entry.description.IsBlank()) {
    BackUpAndReplace(key, backup_name, entry.description);
  }
  if (!entry.icon.IsBlank() &&
      key.OpenChild("DefaultIcon", 0, core::kRegistryReadWrite) != 0) {
    core::String icon = entry.icon;
    engine::ExpandPathVariables(&icon);
    BackUpAndReplace(key, backup_name, icon);
    key.Close();
  }
  bool done = false;
  if (key.OpenChild("shell", 0, core::kRegistryReadWrite) != 0) {
    if ((entry.flags & kDefaultVerbFlag) != 0) BackUpAndReplace(key, backup_name, entry.verb);
    if (key.OpenChild(entry.verb.Text(), 0, core::kRegistryReadWrite) != 0) {
      key.WriteString("", entry.verb_label, 0);
      if (key.OpenChild("command", 0, core::kRegistryReadWrite) != 0) {
        core::String command = entry.command;
        engine::ExpandPathVariables(&command);
        done = BackUpAndReplace(key, backup_name, command);
        key.Close();
      }
      key.Close();
    }
    key.Close();
  }
  key.Close();
  return done;
}

void InstallAssociationsGuarded(void* /*context*/) { InstallAssociations(); }

}  // namespace

void InstallAssociations() {
  const payload::InstallSettings& settings = payload::Settings();
  const core::String backup_name = engine::BackupValueName(settings.product_name);
  const core::String language = ChosenLanguage();
  for (const payload::FileAssociation& entry : settings.associations) {
    if (!AssociationApplies(entry, language)) continue;
    core::String file_type;
    bool taking_over = false;
    if (!LinkExtension(entry, backup_name, &file_type, &taking_over)) continue;
    const bool done = WriteFileType(entry, backup_name, file_type, taking_over);
    engine::AddAssociationLine(entry.extension, file_type, entry.verb);
    if (!done) engine::FailureSummary().Append(AssociationFailed(entry.extension));
  }
  engine::NotifyShellAssociationsChanged();
}

void WriteFileAssociations() {
  if (payload::Settings().associations.Count() == 0) return;
  // A fault skips the remaining records and the shell notification; the keys opened inside stay
  // open until the process ends.
  if (!core::CallWithFaultGuard(&InstallAssociationsGuarded, nullptr)) {
    engine::Write("CRASHED!\r\n");
    engine::FailureSummary().Append(kAssociationsCrashed);
  }
}

}  // namespace install
