// The pure side of the registry entries and the associations: how each settings value type is
// written, the product key's path and the failure texts, the backup value's name, the extension's
// key, and when a default value is backed up, marked as the installation's own or restored.
#include "install/registry_entries.h"

#include <gtest/gtest.h>

#include <string>

#include "core/registry_path.h"
#include "engine/association_names.h"
#include "install/associations.h"

namespace install {
namespace {

using core::String;

std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

payload::UninstallData Entry(const char* path, uint8_t type, const char* data) {
  payload::UninstallData entry;
  entry.value_path = path;
  entry.type = type;
  entry.data = data;
  return entry;
}

TEST(RegistryValuePlanTest, EveryTypeGetsItsOptionsKindAndPlace) {
  const struct {
    const char* path;
    uint8_t type;
    const char* data;
    bool into_uninstall_key;
    const char* key_path;
    const char* value_name;
    bool integer;
    int32_t number;
    unsigned options;
  } cases[] = {
      // Text: REG_SZ for type 1 and every type but 2 and 4.
      {"\\HKLM\\Software\\X\\Name", 1, "text", false, "\\HKLM\\Software\\X", "Name", false, 0,
       core::REGKEY_DELETE_EMPTY},
      {"\\HKLM\\Software\\X\\Name", 0, "text", false, "\\HKLM\\Software\\X", "Name", false, 0,
       core::REGKEY_DELETE_EMPTY},
      {"\\HKLM\\Software\\X\\Name", 3, "7", false, "\\HKLM\\Software\\X", "Name", false, 0,
       core::REGKEY_DELETE_EMPTY},
      {"\\HKLM\\Software\\X\\Name", 255, "t", false, "\\HKLM\\Software\\X", "Name", false, 0,
       core::REGKEY_DELETE_EMPTY},
      // Expandable text.
      {"\\HKCU\\Software\\X\\Path", 2, "%SystemRoot%", false, "\\HKCU\\Software\\X", "Path",
       false, 0, core::REGKEY_DELETE_EMPTY | core::REGKEY_EXPAND},
      // A number: its unsigned decimal, which may not fit a signed integer; 0 deletes.
      {"\\HKLM\\Software\\X\\Runs", 4, "42", false, "\\HKLM\\Software\\X", "Runs", true, 42,
       core::REGKEY_DELETE_EMPTY},
      {"\\HKLM\\Software\\X\\Runs", 4, "4294967295", false, "\\HKLM\\Software\\X", "Runs", true,
       -1, core::REGKEY_DELETE_EMPTY},
      {"\\HKLM\\Software\\X\\Runs", 4, "0", false, "\\HKLM\\Software\\X", "Runs", true, 0,
       core::REGKEY_DELETE_EMPTY},
      {"\\HKLM\\Software\\X\\Runs", 4, "", false, "\\HKLM\\Software\\X", "Runs", true, 0,
       core::REGKEY_DELETE_EMPTY},
      // The key's default value: nothing after the last backslash.
      {"\\HKLM\\Software\\X\\", 1, "d", false, "\\HKLM\\Software\\X", "", false, 0,
       core::REGKEY_DELETE_EMPTY},
      // A bare name goes into the uninstall key.
      {"HelpLink", 1, "http://example.com/", true, "", "HelpLink", false, 0,
       core::REGKEY_DELETE_EMPTY},
      // Without the leading backslash the key path is not in the bracketed form; the open fails.
      {"HKLM\\Software\\X\\V", 1, "v", false, "HKLM\\Software\\X", "V", false, 0,
       core::REGKEY_DELETE_EMPTY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " type " + std::to_string(c.type));
    const RegistryValuePlan plan = PlanRegistryValue(Entry(c.path, c.type, c.data), c.data);
    EXPECT_EQ(plan.into_uninstall_key, c.into_uninstall_key);
    EXPECT_EQ(Bytes(plan.key_path), c.key_path);
    EXPECT_EQ(Bytes(plan.value_name), c.value_name);
    EXPECT_EQ(plan.options, c.options);
    ASSERT_EQ(plan.value.IsInteger(), c.integer);
    if (c.integer) {
      EXPECT_EQ(plan.value.ToInt(), c.number);
    } else {
      EXPECT_EQ(Bytes(plan.value.Text()), c.data);
    }
  }
}

TEST(RegistryValuePlanTest, TheWrittenDataIsTheExpandedTextNotTheSettingsOne) {
  const RegistryValuePlan plan =
      PlanRegistryValue(Entry("\\HKLM\\Software\\X\\Dir", 2, "%InstallDir%"), "C:\\Product");
  EXPECT_EQ(Bytes(plan.value.Text()), "C:\\Product");
}

TEST(RegistryValuePlanTest, NumbersAreTheLeadingDigitsWrappingAt32Bits) {
  const struct {
    const char* data;
    uint32_t number;
  } cases[] = {
      {"0", 0},           {"17", 17},         {"0017", 17},       {"12abc", 12},
      {"abc", 0},         {" 5", 0},          {"-5", 0},          {"4294967295", 4294967295u},
      {"4294967296", 0},  {"4294967297", 1},  {"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RegistryNumber(c.data), c.number) << c.data;
  }
}

TEST(ProductKeyTextsTest, PathAndFailureBlocks) {
  EXPECT_EQ(Bytes(ProductKeyPath("Maker\\Product")), "Software\\Maker\\Product");
  EXPECT_EQ(Bytes(ProductKeyFailure("Maker\\Product", 5, "Access denied")),
            "Error creating registry keys at \\Software\\Maker\\Product\r\nCode 5: Access "
            "denied\r\n\r\n");
  // A name with a conversion in it is a value, not a format.
  EXPECT_EQ(Bytes(ProductKeyFailure("100%s\\%d", 87, "Bad")),
            "Error creating registry keys at \\Software\\100%s\\%d\r\nCode 87: Bad\r\n\r\n");
  EXPECT_EQ(Bytes(RegistryValueFailure("HKLM\\Software\\X\\V", "The path is invalid.")),
            "Failed to save data in registry key \"HKLM\\Software\\X\\V\": The path is "
            "invalid.\r\n");
}

TEST(AssociationNamesTest, BackupValueNameDropsSeparatorsAndControlBytes) {
  const struct {
    const char* product;
    const char* name;
  } cases[] = {
      {"Demo", "Demo Backup"},
      {"Demo\\Pro", "DemoPro Backup"},
      {"A\tB\r\nC", "ABC Backup"},
      {"", " Backup"},
      {"Caf\xE9 2.0", "Caf\xE9 2.0 Backup"},
  };
  for (const auto& c : cases) EXPECT_EQ(Bytes(engine::BackupValueName(c.product)), c.name);
}

TEST(AssociationNamesTest, TheExtensionsKeyHasOneLeadingDot) {
  EXPECT_EQ(Bytes(engine::ExtensionKeyName("txt")), ".txt");
  EXPECT_EQ(Bytes(engine::ExtensionKeyName(".txt")), ".txt");
  EXPECT_EQ(Bytes(engine::ExtensionKeyName("..x")), "..x");
  EXPECT_EQ(Bytes(engine::ExtensionKeyName("tar.gz")), ".tar.gz");
}

TEST(AssociationNamesTest, BackupActions) {
  using engine::BackupAction;
  const struct {
    const char* old_text;
    const char* new_text;
    bool backup_exists;
    BackupAction action;
  } cases[] = {
      // A different old text is saved, unless an earlier installation saved one already.
      {"TextFile", "MyType.Document", false, BackupAction::kSaveOld},
      {"TextFile", "MyType.Document", true, BackupAction::kKeepBackup},
      // Equal texts (ASCII case ignored) are not backed up: a second installation keeps the
      // first one's backup.
      {"MyType.Document", "MyType.Document", false, BackupAction::kNone},
      {"mytype.DOCUMENT", "MyType.Document", true, BackupAction::kNone},
      // Nothing there: the value is the installation's own.
      {"", "MyType.Document", false, BackupAction::kMarkCreated},
      {"  ", "MyType.Document", false, BackupAction::kMarkCreated},
      {"", "MyType.Document", true, BackupAction::kKeepBackup},
      // Only ASCII letters fold.
      {"\xC9T\xC9", "\xE9t\xE9", false, BackupAction::kSaveOld},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine::ChooseBackupAction(c.old_text, c.new_text, c.backup_exists), c.action)
        << c.old_text << " -> " << c.new_text << (c.backup_exists ? " (backup)" : "");
  }
}

TEST(AssociationNamesTest, RestoreActions) {
  using engine::RestoreAction;
  EXPECT_EQ(engine::ChooseRestoreAction(false, ""), RestoreAction::kLeave);
  EXPECT_EQ(engine::ChooseRestoreAction(true, "TextFile"), RestoreAction::kRestore);
  EXPECT_EQ(engine::ChooseRestoreAction(true, ""), RestoreAction::kDelete);
  EXPECT_EQ(engine::ChooseRestoreAction(true, " \t"), RestoreAction::kDelete);
}

TEST(AssociationRecordTest, LanguageAndBlankExtensionSkipTheRecord) {
  payload::FileAssociation entry;
  entry.extension = "txt";
  EXPECT_TRUE(AssociationApplies(entry, "English"));
  entry.language = "German";
  EXPECT_FALSE(AssociationApplies(entry, "English"));
  EXPECT_TRUE(AssociationApplies(entry, "German"));
  EXPECT_FALSE(AssociationApplies(entry, "german"));  // exact comparison
  entry.language.Clear();
  entry.extension = " ";
  EXPECT_FALSE(AssociationApplies(entry, "English"));
  entry.extension.Clear();
  EXPECT_FALSE(AssociationApplies(entry, "English"));

  EXPECT_TRUE(TakesOverType(""));
  EXPECT_TRUE(TakesOverType("!MyType"));
  EXPECT_FALSE(TakesOverType("MyType"));
  EXPECT_FALSE(TakesOverType("My!Type"));
}

TEST(AssociationRecordTest, FailureTexts) {
  EXPECT_EQ(Bytes(AssociationKeyInaccessible(".vt")),
            "Association failed/key inaccessible:  \".vt\".\r\n\r\n");
  EXPECT_EQ(Bytes(AssociationNoLabel("vt")), "Association failed/no label:  \"vt\".\r\n\r\n");
  EXPECT_EQ(Bytes(AssociationFailed("%s")), "Failed to associate file type:  \"%s\".\r\n\r\n");
  EXPECT_STREQ(kAssociationsCrashed, "Crashed while installing associations.\r\n");
}

}  // namespace
}  // namespace install
