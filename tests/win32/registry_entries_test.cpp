// The product keys, the settings' registry values and the file associations against the real
// registry of the Wine prefix, with the associations reversed by the uninstaller's step. Wine
// ignores a descriptor given at key creation (one set afterwards lasts until its wineserver
// stops), so the product key's access list is read back here, in the process that set it.
#include "install/associations.h"
#include "install/registry_entries.h"

#include <gtest/gtest.h>

#include "core/win32.h"

#include <sddl.h>

#include <map>
#include <string>
#include <vector>

#include "core/registry.h"
#include "core/system_message.h"
#include "engine/command_line.h"
#include "engine/install_log.h"
#include "engine/installation_state.h"
#include "engine/uninstall_record.h"
#include "install/integration_steps.h"
#include "payload/language.h"
#include "payload/settings.h"
#include "support/scoped_state_reset.h"
#include "uninstall/uninstall_driver.h"

namespace install {
namespace {

using core::String;

std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

std::string Tag() { return std::to_string(GetCurrentProcessId()); }

// The key's discretionary access list in SDDL form; "<none>" when it cannot be read.
std::string AccessListText(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, READ_CONTROL, &key) != ERROR_SUCCESS) return "<none>";
  DWORD size = 0;
  RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
  std::vector<BYTE> buffer(size + 1);
  const LONG result = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, buffer.data(), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return "<none>";
  char* sddl = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(buffer.data(), SDDL_REVISION_1,
                                                            DACL_SECURITY_INFORMATION, &sddl,
                                                            nullptr)) {
    return "<none>";
  }
  std::string text = sddl;
  LocalFree(sddl);
  return text;
}

// The rights that the key's access list allows Everyone (S-1-1-0); 0 without such an entry.
DWORD EveryoneRights(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, READ_CONTROL, &key) != ERROR_SUCCESS) return 0;
  DWORD size = 0;
  RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
  std::vector<BYTE> buffer(size + 1);
  const LONG result = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, buffer.data(), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return 0;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  if (!GetSecurityDescriptorDacl(buffer.data(), &present, &acl, &defaulted)) return 0;
  // No list at all gives everyone everything.
  if (!present || acl == nullptr) return GENERIC_ALL;
  BYTE world[SECURITY_MAX_SID_SIZE];
  DWORD world_size = sizeof(world);
  CreateWellKnownSid(WinWorldSid, nullptr, world, &world_size);
  DWORD rights = 0;
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (!GetAce(acl, i, reinterpret_cast<void**>(&ace))) continue;
    if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    if (EqualSid(&ace->SidStart, world)) rights |= ace->Mask;
  }
  return rights;
}

bool KeyExists(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void DeleteTree(HKEY root, const std::string& path) {
  core::RegistryKey key;
  key.DeleteKeyByPath(root, String(path.c_str()), 0);
  if (path.find('\\') == std::string::npos) key.DeleteKeyAt(root, "", path.c_str(), 0);
}

// A value as stored: its type and bytes.
struct RawValue {
  DWORD type = REG_NONE;
  std::string data;
  bool operator==(const RawValue& o) const { return type == o.type && data == o.data; }
};

// Every key (as "[path]") and every value (as "path|value name") of the key and its subkeys.
// Nothing when the key is missing.
void Dump(HKEY root, const std::string& path, const std::string& shown,
          std::map<std::string, RawValue>* out) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  (*out)["[" + shown + "]"] = RawValue();
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD name_size = sizeof(name);
    BYTE data[2048];
    DWORD data_size = sizeof(data);
    DWORD type = 0;
    if (RegEnumValueA(key, i, name, &name_size, nullptr, &type, data, &data_size) !=
        ERROR_SUCCESS) {
      break;
    }
    std::string bytes(reinterpret_cast<char*>(data), data_size);
    // The 8-bit call hands texts out with a terminating zero whether or not one was stored.
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && !bytes.empty() && bytes.back() == '\0') {
      bytes.pop_back();
    }
    (*out)[shown + "|" + std::string(name, name_size)] = RawValue{type, bytes};
  }
  std::vector<std::string> subkeys;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD name_size = sizeof(name);
    if (RegEnumKeyExA(key, i, name, &name_size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    subkeys.emplace_back(name, name_size);
  }
  RegCloseKey(key);
  for (const std::string& subkey : subkeys) {
    Dump(root, path + "\\" + subkey, shown + "\\" + subkey, out);
  }
}

std::string Describe(const std::map<std::string, RawValue>& dump) {
  std::string text;
  for (const auto& entry : dump) {
    text += entry.first;
    if (entry.second.type != REG_NONE) {
      text += " (" + std::to_string(entry.second.type) + ") " + entry.second.data;
    }
    text += "\n";
  }
  return text;
}

// A REG_SZ default (or named) value of an HKEY_CLASSES_ROOT key, written as another program
// writes it: with its terminating zero.
void SetClassValue(const std::string& key_path, const char* name, const std::string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, key_path.c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(text.c_str()),
                                          static_cast<DWORD>(text.size() + 1)));
  RegCloseKey(key);
}

// The text of a value of an HKEY_CLASSES_ROOT key; "<missing>" when it is not there.
std::string ClassValue(const std::string& key_path, const char* name = "") {
  core::RegistryKey key;
  if (key.Open(HKEY_CLASSES_ROOT, key_path.c_str(), core::REGKEY_OPEN_ONLY, core::kRegistryRead) ==
      0) {
    return "<no key>";
  }
  if (!key.ValueExists(name)) return "<missing>";
  return Bytes(key.ReadString(name, String(), 0));
}

class RegistryEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Options().installation_directory = "C:\\VT Product";
    engine::Options().automatic_mode = true;
    payload::Settings().product_name = "VT Entries Test";
  }

  engine::ScopedStateReset reset_;
};

// --- product keys ---

TEST_F(RegistryEntriesTest, NewProductKeysLetEveryoneChangeButNeitherDeleteNorReown) {
  const std::string top = "VT Keys " + Tag();
  const std::string name = top + "\\Product";
  const std::string path = "Software\\" + name;
  DeleteTree(HKEY_CURRENT_USER, "Software\\" + top);
  DeleteTree(HKEY_LOCAL_MACHINE, "Software\\" + top);
  payload::Settings().ProductRegistry = name.c_str();

  CreateProductKeys();

  EXPECT_EQ(Bytes(engine::FailureSummary()), "");
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    SCOPED_TRACE(root == HKEY_CURRENT_USER ? "HKCU" : "HKLM");
    ASSERT_TRUE(KeyExists(root, path));
    // Everyone: query, set, create subkeys, enumerate, notify, read the permissions; the
    // administrators and the system keep full control (so that the uninstaller can delete it).
    EXPECT_EQ(AccessListText(root, path),
              "D:(A;CI;CCDCLCSWRPRC;;;WD)(A;CI;KA;;;BA)(A;CI;KA;;;SY)");
    const DWORD everyone = EveryoneRights(root, path);
    EXPECT_EQ(everyone & (DELETE | WRITE_DAC | WRITE_OWNER), 0u);
    const DWORD wanted = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                         KEY_ENUMERATE_SUB_KEYS;
    EXPECT_EQ(everyone & wanted, wanted);
    // The maker's key above it, created on the way, keeps the default security.
    EXPECT_EQ(EveryoneRights(root, "Software\\" + top) & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY),
              0u)
        << AccessListText(root, "Software\\" + top);
  }
  DeleteTree(HKEY_CURRENT_USER, "Software\\" + top);
  DeleteTree(HKEY_LOCAL_MACHINE, "Software\\" + top);
}

TEST_F(RegistryEntriesTest, AnExistingProductKeyKeepsItsSecurity) {
  const std::string name = "VT Kept Key " + Tag();
  const std::string path = "Software\\" + name;
  DeleteTree(HKEY_LOCAL_MACHINE, path);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegCloseKey(key);
  const std::string before = AccessListText(HKEY_LOCAL_MACHINE, path);
  payload::Settings().ProductRegistry = name.c_str();

  CreateProductKeys();

  EXPECT_EQ(AccessListText(HKEY_LOCAL_MACHINE, path), before);
  EXPECT_EQ(EveryoneRights(HKEY_LOCAL_MACHINE, path) & KEY_SET_VALUE, 0u);
  DeleteTree(HKEY_LOCAL_MACHINE, path);
  DeleteTree(HKEY_CURRENT_USER, path);
}

TEST_F(RegistryEntriesTest, AKeyThatCannotBeMadeIsOneFailureBlock) {
  // A key name of more than 255 characters is refused by the registry.
  const std::string name = "VT Bad " + std::string(300, 'k');
  HKEY key = nullptr;
  const LONG expected =
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, ("Software\\" + name).c_str(), 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr);
  ASSERT_NE(expected, ERROR_SUCCESS);
  payload::Settings().ProductRegistry = name.c_str();

  CreateProductKeys();

  EXPECT_EQ(Bytes(engine::FailureSummary()),
            "Error creating registry keys at \\Software\\" + name + "\r\nCode " +
                std::to_string(expected) + ": " + Bytes(core::SystemMessage(expected)) +
                "\r\n\r\n");

  // Without a name there is nothing to make.
  engine::FailureSummary().Clear();
  payload::Settings().ProductRegistry.Clear();
  CreateProductKeys();
  EXPECT_EQ(Bytes(engine::FailureSummary()), "");
}

// --- the settings' registry values ---

payload::UninstallData Value(const std::string& path, uint8_t type, const std::string& data) {
  payload::UninstallData value;
  value.value_path = path.c_str();
  value.type = type;
  value.data = data.c_str();
  return value;
}

TEST_F(RegistryEntriesTest, EveryValueTypeIsWrittenAndEmptyDataDeletes) {
  const std::string key_path = "Software\\VT Values " + Tag();
  const std::string uninstall_path = key_path + "\\Uninstall";
  DeleteTree(HKEY_LOCAL_MACHINE, key_path);
  {
    core::RegistryKey key;
    ASSERT_NE(0, key.Open(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, core::kRegistryReadWrite));
    ASSERT_TRUE(key.WriteString("Gone", "old", 0));
    ASSERT_TRUE(key.WriteDword("Zero", 7, 0));
  }
  const std::string full = "\\HKLM\\" + key_path;
  auto& values = payload::Settings().registry_values;
  values.Append(Value(full + "\\Text", 1, "plain text"));
  values.Append(Value(full + "\\Other", 9, "also text"));
  values.Append(Value(full + "\\Folder", 2, "%InstallDir%\\bin;%%PATH%%"));
  values.Append(Value(full + "\\Count", 4, "4000000000"));
  values.Append(Value(full + "\\Zero", 4, "0"));
  values.Append(Value(full + "\\Gone", 1, ""));
  values.Append(Value(full + "\\Sub\\Deeper\\", 1, "the default"));
  values.Append(Value("HelpLink", 1, "http://example.com/help"));
  // No bracketed root: the key cannot be opened.
  values.Append(Value("HKLM\\" + key_path + "\\Unrooted", 1, "x"));
  core::RegistryKey uninstall_key;
  ASSERT_NE(0, uninstall_key.Open(HKEY_LOCAL_MACHINE, uninstall_path.c_str(), 0,
                                  core::kRegistryReadWrite));

  WriteRegistryValues(&uninstall_key);
  uninstall_key.Close();

  std::map<std::string, RawValue> dump;
  Dump(HKEY_LOCAL_MACHINE, key_path, "", &dump);
  String folder("C:\\VT Product\\bin;%%PATH%%");
  const uint32_t count = 4000000000u;
  const std::map<std::string, RawValue> expected = {
      {"[]", {}},
      {"|Text", {REG_SZ, "plain text"}},
      {"|Other", {REG_SZ, "also text"}},
      {"|Folder", {REG_EXPAND_SZ, Bytes(folder)}},
      {"|Count", {REG_DWORD, std::string(reinterpret_cast<const char*>(&count), 4)}},
      {"[\\Sub]", {}},
      {"[\\Sub\\Deeper]", {}},
      {"\\Sub\\Deeper|", {REG_SZ, "the default"}},
      {"[\\Uninstall]", {}},
      {"\\Uninstall|HelpLink", {REG_SZ, "http://example.com/help"}},
  };
  EXPECT_EQ(Describe(dump), Describe(expected));
  EXPECT_EQ(Bytes(engine::FailureSummary()),
            "Failed to save data in registry key \"HKLM\\" + key_path + "\\Unrooted\": " +
                Bytes(core::SystemMessage(ERROR_BAD_PATHNAME)) + "\r\n");
  // Nothing of this is recorded for the uninstaller.
  EXPECT_EQ(Bytes(engine::Collection().registry_text), "");
  DeleteTree(HKEY_LOCAL_MACHINE, key_path);
}

TEST_F(RegistryEntriesTest, TheStepInstallsTheWriterOfTheUninstallKey) {
  EXPECT_EQ(engine::Installation().registry_values_writer, nullptr);
  WriteRegistryEntries();
  EXPECT_EQ(engine::Installation().registry_values_writer, &WriteRegistryValues);
}

// --- associations ---

class AssociationTest : public RegistryEntriesTest {
 protected:
  void SetUp() override {
    RegistryEntriesTest::SetUp();
    tag_ = Tag();
    payload::Languages().names.Append("English");
    payload::Languages().names.Append("German");
    payload::SetCurrentLanguage(0);
    Clean();
  }
  void TearDown() override { Clean(); }
  // The class keys of the test, named with the process id.
  std::string Name(const char* base) const { return base + tag_; }
  void Clean() {
    for (const char* base : {".vtn", ".vto", ".vtt", ".vtl", ".vte", ".vtm", "VT.New", "VT.Old",
                             "VT.Taken", "VT.Named", "VT.German"}) {
      DeleteTree(HKEY_CLASSES_ROOT, Name(base));
    }
  }
  payload::FileAssociation& Add(const std::string& extension, const std::string& type) {
    payload::FileAssociation entry;
    entry.extension = extension.c_str();
    entry.file_type = type.c_str();
    entry.description = "A document";
    entry.verb = "open";
    entry.verb_label = "&Open";
    entry.command = "\"%InstallDir%\\app.exe\" \"%1\"";
    entry.icon = "%InstallDir%\\app.exe,0";
    entry.flags = 1;
    payload::Settings().associations.Append(entry);
    return payload::Settings().associations.At(payload::Settings().associations.Count() - 1);
  }
  std::map<std::string, RawValue> Classes() const {
    std::map<std::string, RawValue> dump;
    for (const char* base : {".vtn", ".vto", ".vtt", ".vtl", ".vte", ".vtm", "VT.New", "VT.Old",
                             "VT.Taken", "VT.Named", "VT.German"}) {
      Dump(HKEY_CLASSES_ROOT, Name(base), Name(base), &dump);
    }
    return dump;
  }
  // The uninstaller's step over what the installation recorded.
  void Uninstall() {
    engine::ParseUninstallRecord("[Associations]\r\n" + engine::Collection().association_text,
                                 &engine::LoadedRecord());
    uninstall::UninstallRun run;
    run.product_name = payload::Settings().product_name;
    uninstall::RemoveAssociations(run);
  }

  std::string tag_;
  const std::string backup_ = "VT Entries Test Backup";
};

TEST_F(AssociationTest, ANewTypeGetsEveryKeyAndTheReplacedTypeIsBackedUp) {
  // .vto (written without its dot) was the user's "VT.Old" document.
  SetClassValue(Name(".vto"), "", Name("VT.Old"));
  SetClassValue(Name("VT.Old") + "\\shell\\open\\command", "", "old.exe \"%1\"");
  Add(Name("vto"), Name("VT.New"));

  InstallAssociations();

  EXPECT_EQ(Bytes(engine::FailureSummary()), "");
  EXPECT_EQ(ClassValue(Name(".vto")), Name("VT.New"));
  EXPECT_EQ(ClassValue(Name(".vto"), backup_.c_str()), Name("VT.Old"));
  const std::string type = Name("VT.New");
  EXPECT_EQ(ClassValue(type), "A document");
  EXPECT_EQ(ClassValue(type + "\\DefaultIcon"), "C:\\VT Product\\app.exe,0");
  EXPECT_EQ(ClassValue(type + "\\shell"), "open");
  EXPECT_EQ(ClassValue(type + "\\shell\\open"), "&Open");
  EXPECT_EQ(ClassValue(type + "\\shell\\open\\command"), "\"C:\\VT Product\\app.exe\" \"%1\"");
  // What was made where nothing was carries an empty backup: the uninstaller deletes it.
  EXPECT_EQ(ClassValue(type, backup_.c_str()), "");
  EXPECT_EQ(ClassValue(type + "\\DefaultIcon", backup_.c_str()), "");
  EXPECT_EQ(ClassValue(type + "\\shell", backup_.c_str()), "");
  EXPECT_EQ(ClassValue(type + "\\shell\\open\\command", backup_.c_str()), "");
  // The verb's label has no backup.
  EXPECT_EQ(ClassValue(type + "\\shell\\open", backup_.c_str()), "<missing>");
  // The old type is not touched.
  EXPECT_EQ(ClassValue(Name("VT.Old") + "\\shell\\open\\command"), "old.exe \"%1\"");
  EXPECT_EQ(Bytes(engine::Collection().association_text),
            Name("vto") + "~!~" + type + "~!~open\r\n");

  // A second run does not turn its own text into the backup.
  InstallAssociations();
  EXPECT_EQ(ClassValue(Name(".vto"), backup_.c_str()), Name("VT.Old"));
  EXPECT_EQ(ClassValue(type, backup_.c_str()), "");
}

TEST_F(AssociationTest, TakingOverTheExtensionsTypeChangesOnlyItsIconAndVerb) {
  const std::string type = Name("VT.Taken");
  SetClassValue(Name(".vtt"), "", type);
  SetClassValue(type, "", "The user's description");
  SetClassValue(type + "\\DefaultIcon", "", "user.exe,3");
  SetClassValue(type + "\\shell\\print\\command", "", "user.exe /p \"%1\"");
  Add(Name(".vtt"), "");
  // The same icon in another letter case is not a change.
  SetClassValue(Name(".vtm"), "", type);
  payload::FileAssociation& same = Add(Name(".vtm"), "!" + Name("VT.Named"));
  same.icon = "USER.EXE,3";
  same.verb = "edit";
  same.flags = 0;

  InstallAssociations();

  EXPECT_EQ(Bytes(engine::FailureSummary()), "");
  EXPECT_EQ(ClassValue(type), "The user's description");
  EXPECT_EQ(ClassValue(type, backup_.c_str()), "<missing>");
  EXPECT_EQ(ClassValue(type + "\\DefaultIcon"), "USER.EXE,3");
  EXPECT_EQ(ClassValue(type + "\\DefaultIcon", backup_.c_str()), "user.exe,3");
  EXPECT_EQ(ClassValue(type + "\\shell\\open\\command"), "\"C:\\VT Product\\app.exe\" \"%1\"");
  EXPECT_EQ(ClassValue(type + "\\shell\\edit\\command"), "\"C:\\VT Product\\app.exe\" \"%1\"");
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, Name("VT.Named")));
  EXPECT_EQ(ClassValue(Name(".vtt")), type);
  EXPECT_EQ(Bytes(engine::Collection().association_text),
            Name(".vtt") + "~!~" + type + "~!~open\r\n" + Name(".vtm") + "~!~" + type +
                "~!~edit\r\n");
}

TEST_F(AssociationTest, ExtensionsWithoutATypeAndOtherLanguages) {
  // No type and no key: inaccessible; a key without a default value: no label.
  Add(Name(".vtn"), "");
  SetClassValue(Name(".vtl"), "Content Type", "text/plain");
  Add(Name(".vtl"), "");
  // "!name" on an extension without a type makes the named type.
  Add(Name(".vte"), "!" + Name("VT.Named"));
  payload::FileAssociation& german = Add(Name(".vtm"), Name("VT.German"));
  german.language = "German";

  InstallAssociations();

  EXPECT_EQ(Bytes(engine::FailureSummary()),
            "Association failed/key inaccessible:  \"" + Name(".vtn") + "\".\r\n\r\n" +
                "Association failed/no label:  \"" + Name(".vtl") + "\".\r\n\r\n");
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, Name(".vtn")));
  EXPECT_EQ(ClassValue(Name(".vtl")), "<missing>");
  EXPECT_EQ(ClassValue(Name(".vte")), Name("VT.Named"));
  EXPECT_EQ(ClassValue(Name("VT.Named")), "A document");
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, Name(".vtm")));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, Name("VT.German")));
  EXPECT_EQ(Bytes(engine::Collection().association_text),
            Name(".vte") + "~!~" + Name("VT.Named") + "~!~open\r\n");

  // With German chosen the German record is installed.
  engine::FailureSummary().Clear();
  payload::SetCurrentLanguage(1);
  InstallAssociations();
  EXPECT_EQ(ClassValue(Name(".vtm")), Name("VT.German"));
}

TEST_F(AssociationTest, KeysOfAssociationsKeepTheDefaultSecurity) {
  Add(Name(".vtn"), Name("VT.New"));
  InstallAssociations();
  ASSERT_TRUE(KeyExists(HKEY_CLASSES_ROOT, Name("VT.New") + "\\shell\\open\\command"));
  for (const std::string& path :
       {Name(".vtn"), Name("VT.New"), Name("VT.New") + "\\shell\\open\\command"}) {
    EXPECT_EQ(EveryoneRights(HKEY_CLASSES_ROOT, path) &
                  (KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE | WRITE_DAC | WRITE_OWNER),
              0u)
        << path << ": " << AccessListText(HKEY_CLASSES_ROOT, path);
  }
}

TEST_F(AssociationTest, TheUninstallerPutsBackWhatWasThereAndRemovesWhatWasMade) {
  // The user's association that the product takes over, a user's type that the product's
  // extension reuses, and extensions and types that are new.
  SetClassValue(Name(".vto"), "", Name("VT.Old"));
  SetClassValue(Name(".vto"), "Content Type", "text/x-old");
  SetClassValue(Name("VT.Old"), "", "Old document");
  SetClassValue(Name("VT.Old") + "\\shell\\open\\command", "", "old.exe \"%1\"");
  const std::string taken = Name("VT.Taken");
  SetClassValue(Name(".vtt"), "", taken);
  SetClassValue(taken, "", "Taken document");
  SetClassValue(taken + "\\DefaultIcon", "", "user.exe,3");
  SetClassValue(taken + "\\shell", "", "print");
  SetClassValue(taken + "\\shell\\print\\command", "", "user.exe /p \"%1\"");
  Add(Name("vto"), Name("VT.New"));
  Add(Name(".vtn"), Name("VT.New"));
  Add(Name(".vtt"), "");
  Add(Name(".vte"), "!" + Name("VT.Named"));
  const std::map<std::string, RawValue> before = Classes();

  InstallAssociations();
  // An update that installs again, with a changed command.
  for (int i = 0; i < 2; ++i) {
    payload::Settings().associations.At(i).command = "\"%InstallDir%\\app2.exe\" \"%1\"";
  }
  InstallAssociations();
  ASSERT_EQ(Bytes(engine::FailureSummary()), "");
  ASSERT_EQ(ClassValue(Name("VT.New") + "\\shell\\open\\command"),
            "\"C:\\VT Product\\app2.exe\" \"%1\"");

  Uninstall();

  EXPECT_EQ(Describe(Classes()), Describe(before));
}

}  // namespace
}  // namespace install
