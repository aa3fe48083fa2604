// The uninstall driver against a product key and an Uninstall.DAT made by hand in a scratch
// folder, run silently (F1 0x200) and without the installer window (F1 0x20000000).
#include "uninstall/uninstall_driver.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "core/file.h"
#include "core/path.h"
#include "core/registry.h"
#include "engine/command_line.h"
#include "engine/system_folders.h"
#include "engine/uninstall_record.h"
#include "payload/language.h"
#include "payload/settings.h"
#include "support/scoped_state_reset.h"
#include "win32/file_test_support.h"

namespace uninstall {
namespace {

using core::String;

// Silent, no installer window.
constexpr const char* kSilentFlags = "536871424";  // 0x20000000 | 0x200
constexpr const char* kSilentDeleteFolderFlags = "536872448";  // ... | 0x400
constexpr char kSharedDlls[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
constexpr char kUserShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr char kShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

class UninstallDriverTest : public core::file_test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    static int counter = 0;
    product_ = String::Formatted("VT Driver Test %lu-%d", GetCurrentProcessId(), ++counter);
    key_path_ = core::JoinPath(String(kUninstallKeyPath), product_);
    install_dir_ = Path("Product");
    data_dir_ = Path("Product\\Data");
    ASSERT_TRUE(core::CreateDirectories(data_dir_));
    // Nothing may ask or show a box: automatic mode, with settings that show no errors there
    // (the uninstall key's ProductFlags replace them when the driver reads the key).
    engine::Options().automatic_mode = true;
    payload::Settings().F2 = 0;
  }
  void TearDown() override {
    core::RegistryKey key;
    key.DeleteKeyAt(HKEY_LOCAL_MACHINE, kUninstallKeyPath, product_.Text(), 0);
    ScratchTest::TearDown();
  }

  // The product key with its install location, flags and uninstall subfolder, plus more values.
  void WriteProductKey(const char* flags, bool with_location = true) {
    core::RegistryKey key;
    ASSERT_NE(0, key.Open(HKEY_LOCAL_MACHINE, key_path_.Text(), 0, core::kRegistryReadWrite));
    key.WriteString("DisplayName", product_, 0);
    if (with_location) key.WriteString("InstallLocation", install_dir_, 0);
    key.WriteString("ProductFlags", String(flags), 0);
    key.WriteString("UninstallSubdir", String("Data"), 0);
  }
  void SetProductValue(const char* name, const String& text) {
    core::RegistryKey key;
    ASSERT_NE(0, key.Open(HKEY_LOCAL_MACHINE, key_path_.Text(), core::REGKEY_OPEN_ONLY,
                          core::kRegistryReadWrite));
    ASSERT_TRUE(key.WriteString(name, text, 0));
  }
  bool ProductKeyExists() {
    core::RegistryKey key;
    return key.KeyExists(HKEY_LOCAL_MACHINE, key_path_.Text(), core::REGKEY_EXISTS_READ);
  }
  bool ProductValueExists(const char* name) {
    core::RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, key_path_.Text(), core::REGKEY_OPEN_ONLY,
                 core::kRegistryRead) == 0) {
      return false;
    }
    return key.ValueExists(name);
  }

  // Uninstall.DAT of the record lines (each ended by "\r\n"), the registry, association and
  // driver-package lines.
  void WriteRecord(const String& record_text, const String& registry_text = String(),
                   const String& association_text = String(),
                   const String& inf_text = String()) {
    engine::RecordCollection collection;
    collection.record_text = record_text;
    collection.registry_text = registry_text;
    collection.association_text = association_text;
    collection.inf_text = inf_text;
    core::Array<String> strings;
    for (int i = 0; engine::kUninstallerStrings[i] >= 0; ++i) {
      strings.Append(String::Formatted("text %d", engine::kUninstallerStrings[i]));
    }
    engine::RecordTexts texts;
    texts.strings = &strings;
    const String file = engine::BuildUninstallRecord(collection, texts);
    ASSERT_EQ(0, core::SaveFile(RecordPath(), file.Text(), file.Length()));
  }
  String RecordPath() const { return core::JoinPath(data_dir_, engine::kUninstallRecordName); }
  // A file of the installation: made, and its record line appended to *record.
  void Install(const char* name, String* record) {
    Make(name, "content");
    record->Append(Path(name));
    record->Append("\r\n");
  }
  static void AddFolder(const String& folder, String* record) {
    record->Append("~");
    record->Append(folder);
    record->Append("\r\n");
  }

  String product_;
  String key_path_;
  String install_dir_;
  String data_dir_;
  // The test starts from the state a new process has, whatever an earlier test left in it.
  engine::ScopedStateReset reset_;
};

TEST_F(UninstallDriverTest, RemovesFilesNestedFoldersClassKeysAndRegistryValues) {
  String record;
  Install("Product\\bin\\tool.exe", &record);
  Install("Product\\bin\\lib\\deep\\x.dll", &record);
  Install("Product\\docs\\readme.txt", &record);
  Install("Product\\keep\\shipped.txt", &record);
  record.Append("\r\n");  // an empty line is skipped
  record.Append(Path("Product\\never-installed.txt"));
  record.Append("\r\n");
  AddFolder(Path("Product\\bin"), &record);
  AddFolder(Path("Product\\bin\\lib\\deep"), &record);
  AddFolder(Path("Product\\docs"), &record);
  AddFolder(Path("Product\\keep"), &record);
  const String class_key = String::Formatted("VTDriverTest.%lu", GetCurrentProcessId());
  record.AppendFormat("!%s\r\n", class_key.Text());
  Make("Product\\keep\\user notes.txt", "the user's own file");
  Make("Product\\Data\\Install.LOG", "log");

  core::RegistryKey setup;
  ASSERT_NE(0, setup.Open(HKEY_CLASSES_ROOT, (class_key + "\\shell\\open").Text(), 0,
                          core::kRegistryReadWrite));
  setup.CloseAll();
  setup.Close();
  // The product's own Software key, and a value the installation wrote into a foreign key.
  const String product_software = String("Software\\") + product_ + "\\Options";
  ASSERT_NE(0, setup.Open(HKEY_CURRENT_USER, product_software.Text(), 0,
                          core::kRegistryReadWrite));
  setup.Close();
  const String foreign_key = String("Software\\") + product_ + " Foreign";
  ASSERT_NE(0, setup.Open(HKEY_CURRENT_USER, foreign_key.Text(), 0, core::kRegistryReadWrite));
  setup.WriteString("Written", String("x"), 0);
  setup.WriteString("Theirs", String("y"), 0);
  setup.Close();
  const String registry_line = String("HKEY_CURRENT_USER\\") + foreign_key + "\\Written\r\n";

  WriteProductKey(kSilentFlags);
  SetProductValue("ProductRegistry", product_);
  WriteRecord(record, registry_line);

  EXPECT_TRUE(Uninstall(product_));

  EXPECT_FALSE(core::DirectoryExists(Path("Product\\bin")));
  EXPECT_FALSE(core::DirectoryExists(Path("Product\\docs")));
  EXPECT_FALSE(core::FileExists(Path("Product\\keep\\shipped.txt")));
  // The user's file keeps its folder.
  EXPECT_TRUE(core::FileExists(Path("Product\\keep\\user notes.txt")));
  EXPECT_TRUE(core::DirectoryExists(install_dir_));
  EXPECT_FALSE(core::FileExists(RecordPath()));
  EXPECT_FALSE(core::FileExists(Path("Product\\Data\\Install.LOG")));
  EXPECT_FALSE(ProductKeyExists());
  core::RegistryKey check;
  EXPECT_FALSE(check.KeyExists(HKEY_CLASSES_ROOT, class_key.Text(), core::REGKEY_EXISTS_READ));
  EXPECT_FALSE(check.KeyExists(HKEY_CURRENT_USER, (String("Software\\") + product_).Text(),
                               core::REGKEY_EXISTS_READ));
  ASSERT_NE(0, check.Open(HKEY_CURRENT_USER, foreign_key.Text(), core::REGKEY_OPEN_ONLY,
                          core::kRegistryRead));
  EXPECT_FALSE(check.ValueExists("Written"));
  EXPECT_TRUE(check.ValueExists("Theirs"));
  check.Close();
  check.DeleteKeyByPath(HKEY_CURRENT_USER, foreign_key, 0);
}

TEST_F(UninstallDriverTest, KeepsTheLogWhenAskedAndOnlyCountsDownSharedFilesStillInUse) {
  Make("Shared\\two.dll", "x");
  Make("Shared\\one.dll", "x");
  Make("Shared\\kept.dll", "x");
  const String two = Path("Shared\\two.dll");
  const String one = Path("Shared\\one.dll");
  const String kept = Path("Shared\\kept.dll");
  {
    core::RegistryKey counts;
    ASSERT_NE(0, counts.Open(HKEY_LOCAL_MACHINE, kSharedDlls, 0, core::kRegistryReadWrite));
    counts.WriteDword(two.Text(), 2, 0);
    counts.WriteDword(one.Text(), 1, 0);
    counts.WriteDword(kept.Text(), 1, 0);
  }
  Make("Product\\Data\\Install.LOG", "log");
  // F2 0x400000 keeps Install.LOG: ProductFlags = 0x400000 << 32 | silent.
  WriteProductKey("18014398509482496");
  SetProductValue("SharedFiles", String::Formatted("\"%s\";\"%s\";\"%s \"", two.Text(),
                                                   one.Text(), kept.Text()));
  WriteRecord(String());

  EXPECT_TRUE(Uninstall(product_));

  core::RegistryKey counts;
  ASSERT_NE(0, counts.Open(HKEY_LOCAL_MACHINE, kSharedDlls, core::REGKEY_OPEN_ONLY,
                           core::kRegistryReadWrite));
  EXPECT_TRUE(core::FileExists(two));
  EXPECT_EQ(1, counts.ReadInt(two.Text(), -1, 0));
  EXPECT_FALSE(core::FileExists(one));
  EXPECT_FALSE(counts.ValueExists(one.Text()));
  // The blank flag: the count goes, the file stays.
  EXPECT_TRUE(core::FileExists(kept));
  EXPECT_FALSE(counts.ValueExists(kept.Text()));
  counts.DeleteValue(two.Text());
  EXPECT_TRUE(core::FileExists(Path("Product\\Data\\Install.LOG")));
}

TEST_F(UninstallDriverTest, AHeldFileStaysInTheRecordAndASecondRunFinishes) {
  String record;
  Install("Product\\bin\\held.dll", &record);
  Install("Product\\bin\\free.dll", &record);
  AddFolder(Path("Product\\bin"), &record);
  WriteProductKey(kSilentFlags);
  SetProductValue("UninstallBatch1", String("echo before"));
  SetProductValue("UninstallBatch2", String("echo after"));
  WriteRecord(record);
  const String held = Path("Product\\bin\\held.dll");
  {
    core::file_test::HeldFile holder;
    ASSERT_TRUE(holder.Start(held));

    EXPECT_FALSE(Uninstall(product_));

    EXPECT_TRUE(core::FileExists(held));
    EXPECT_FALSE(core::FileExists(Path("Product\\bin\\free.dll")));
    EXPECT_TRUE(ProductKeyExists());
    // The first batch ran and went; the second waits for the run that finishes.
    EXPECT_FALSE(ProductValueExists("UninstallBatch1"));
    EXPECT_TRUE(ProductValueExists("UninstallBatch2"));
    String text;
    ASSERT_EQ(0, core::LoadFile(RecordPath(), &text));
    engine::RecordContents contents;
    engine::ParseUninstallRecord(text, &contents);
    core::Array<String> files;
    for (const String& line : contents.lines) {
      if (!line.IsEmpty()) files.Append(line);
    }
    ASSERT_EQ(1, files.Count()) << text.Text();
    EXPECT_STREQ(held.Text(), files[0].Text());
    // The record keeps its texts for the next run.
    ASSERT_GT(contents.strings.Count(), 0);
    EXPECT_STREQ("text 10", contents.strings[0].text.Text());
  }

  EXPECT_TRUE(Uninstall(product_));

  EXPECT_FALSE(core::FileExists(held));
  EXPECT_FALSE(core::FileExists(RecordPath()));
  EXPECT_FALSE(ProductKeyExists());
}

TEST_F(UninstallDriverTest, WithoutTheSharedDllsKeyTheSharedFilesStayAndTheRunIsUnfinished) {
  // A fresh prefix has no SharedDLLs key, and the tests here leave it empty when they made it.
  core::RegistryKey counts;
  const bool existed = counts.KeyExists(HKEY_LOCAL_MACHINE, kSharedDlls, core::REGKEY_EXISTS_READ);
  counts.DeleteKeyAt(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
                     "SharedDLLs", core::REGKEY_ONLY_IF_EMPTY);
  if (counts.KeyExists(HKEY_LOCAL_MACHINE, kSharedDlls, core::REGKEY_EXISTS_READ)) {
    GTEST_SKIP() << "the SharedDLLs key holds counts of others";
  }
  Make("Shared\\counted.dll", "x");
  const String shared = Path("Shared\\counted.dll");
  String record;
  Install("Product\\tool.exe", &record);
  WriteProductKey(kSilentFlags);
  SetProductValue("SharedFiles", String::Formatted("\"%s\"", shared.Text()));
  WriteRecord(record);

  EXPECT_FALSE(Uninstall(product_));

  // The rest of the removal went on; the record and the key stay for another run.
  EXPECT_TRUE(core::FileExists(shared));
  EXPECT_FALSE(core::FileExists(Path("Product\\tool.exe")));
  EXPECT_TRUE(core::FileExists(RecordPath()));
  EXPECT_TRUE(ProductKeyExists());
  EXPECT_TRUE(ProductValueExists("SharedFiles"));
  if (existed) {
    ASSERT_NE(0, counts.Open(HKEY_LOCAL_MACHINE, kSharedDlls, 0, core::kRegistryReadWrite));
    counts.Close();
  }
}

TEST_F(UninstallDriverTest, OpeningFailuresChangeNothing) {
  String record;
  Install("Product\\bin\\tool.exe", &record);
  AddFolder(Path("Product\\bin"), &record);
  WriteRecord(record);

  // No key at all.
  EXPECT_FALSE(Uninstall(product_));
  EXPECT_TRUE(core::FileExists(Path("Product\\bin\\tool.exe")));

  // A key without InstallLocation.
  WriteProductKey(kSilentFlags, /*with_location=*/false);
  SetProductValue("UninstallBatch1", String("echo never"));
  EXPECT_FALSE(Uninstall(product_));
  EXPECT_TRUE(core::FileExists(Path("Product\\bin\\tool.exe")));
  EXPECT_TRUE(ProductKeyExists());
  EXPECT_TRUE(ProductValueExists("UninstallBatch1"));

  // A key whose record cannot be read.
  WriteProductKey(kSilentFlags);
  ASSERT_TRUE(core::DeleteFile(RecordPath(), 0));
  EXPECT_FALSE(Uninstall(product_));
  EXPECT_TRUE(core::FileExists(Path("Product\\bin\\tool.exe")));
  EXPECT_TRUE(ProductValueExists("UninstallBatch1"));
}

// A class key of the test: made with the given default value and values.
void MakeClassKey(const String& path, const char* default_value, const String& backup_name = "",
                  const char* backup = nullptr) {
  core::RegistryKey key;
  ASSERT_NE(0, key.Open(HKEY_CLASSES_ROOT, path.Text(), 0, core::kRegistryReadWrite));
  if (default_value != nullptr) key.WriteString("", String(default_value), 0);
  if (backup != nullptr) key.WriteString(backup_name.Text(), String(backup), 0);
}

String ClassDefault(const String& path) {
  core::RegistryKey key;
  if (key.Open(HKEY_CLASSES_ROOT, path.Text(), core::REGKEY_OPEN_ONLY, core::kRegistryRead) == 0) {
    return String("(missing)");
  }
  return key.ReadString("", String(), 0);
}

bool ClassKeyExists(const String& path) {
  core::RegistryKey key;
  return key.KeyExists(HKEY_CLASSES_ROOT, path.Text(), core::REGKEY_EXISTS_READ);
}

TEST_F(UninstallDriverTest, AssociationsComeBackFromTheirBackupsOrGo) {
  const String tag = String::Formatted("%lu", GetCurrentProcessId());
  const String backup = product_ + " Backup";
  // Wine reuses process ids from run to run: start from no keys of an earlier run.
  for (const char* name : {".vta", ".vtb", ".vtc", "VT.Taken", "VT.Made", "VT.Kept"}) {
    core::RegistryKey key;
    key.DeleteKeyAt(HKEY_CLASSES_ROOT, "", (name + tag).Text(), 0);
  }
  // .vta was the user's: its old type comes back, the type the installation made goes.
  const String taken = ".vta" + tag;
  const String new_type = "VT.Taken" + tag;
  MakeClassKey(taken, new_type.Text(), backup, "User.Type");
  MakeClassKey(new_type + "\\shell\\open\\command", "tool.exe \"%1\"");
  // .vtb and its type were made by the installation alone (and recorded without the dot).
  const String made = ".vtb" + tag;
  const String made_type = "VT.Made" + tag;
  MakeClassKey(made, made_type.Text());
  MakeClassKey(made_type + "\\shell\\edit\\command", "tool.exe /e \"%1\"");
  // A type shared with another verb of the user: only the installation's verb goes, and the
  // command of a verb it changed gets its old text back.
  const String kept_type = "VT.Kept" + tag;
  const String kept = ".vtc" + tag;
  MakeClassKey(kept, kept_type.Text());
  MakeClassKey(kept_type, "Kept type");
  MakeClassKey(kept_type + "\\DefaultIcon", "tool.exe,0", backup, "user.exe,1");
  MakeClassKey(kept_type + "\\shell\\print\\command", "user.exe /p \"%1\"");
  MakeClassKey(kept_type + "\\shell\\open\\command", "tool.exe \"%1\"", backup, "user.exe \"%1\"");

  String associations;
  associations.AppendFormat("%s~!~%s~!~open\r\n", taken.Text(), new_type.Text());
  associations.AppendFormat("%s~!~%s~!~edit\r\n", made.Mid(1).Text(), made_type.Text());
  associations.AppendFormat("%s~!~%s~!~open\r\n", kept.Text(), kept_type.Text());
  WriteProductKey(kSilentFlags);
  WriteRecord(String(), String(), associations);

  EXPECT_TRUE(Uninstall(product_));

  EXPECT_STREQ("User.Type", ClassDefault(taken).Text());
  EXPECT_FALSE(ClassKeyExists(new_type));
  EXPECT_FALSE(ClassKeyExists(made));
  EXPECT_FALSE(ClassKeyExists(made_type));
  EXPECT_TRUE(ClassKeyExists(kept));
  EXPECT_TRUE(ClassKeyExists(kept_type + "\\shell\\print\\command"));
  EXPECT_STREQ("user.exe \"%1\"", ClassDefault(kept_type + "\\shell\\open\\command").Text());
  EXPECT_STREQ("user.exe,1", ClassDefault(kept_type + "\\DefaultIcon").Text());
  core::RegistryKey key;
  ASSERT_NE(0, key.Open(HKEY_CLASSES_ROOT, taken.Text(), core::REGKEY_OPEN_ONLY,
                        core::kRegistryRead));
  EXPECT_FALSE(key.ValueExists(backup.Text()));
  key.Close();
  key.DeleteKeyAt(HKEY_CLASSES_ROOT, "", taken.Text(), 0);
  key.DeleteKeyAt(HKEY_CLASSES_ROOT, "", kept.Text(), 0);
  key.DeleteKeyAt(HKEY_CLASSES_ROOT, "", kept_type.Text(), 0);
}

TEST_F(UninstallDriverTest, RemovesTheProductFonts) {
  const String fonts_folder = engine::FolderPath(engine::SystemFolder::Fonts);
  const String file_name = String::Formatted("vtfont%lu.ttf", GetCurrentProcessId());
  const String font_file = core::JoinPath(fonts_folder, file_name);
  ASSERT_EQ(0, core::SaveFile(font_file, "not a font", core::kToZero));
  const char* fonts_key = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
  const String font_name = String::Formatted("VT \"Test\" Font %lu", GetCurrentProcessId());
  {
    core::RegistryKey key;
    ASSERT_NE(0, key.Open(HKEY_LOCAL_MACHINE, fonts_key, 0, core::kRegistryReadWrite));
    key.WriteString(font_name.Text(), file_name, 0);
    key.WriteString("VT Other Font", String("other.ttf"), 0);
  }
  // The name's quotes are doubled inside its quoted text.
  String quoted = font_name;
  quoted.Replace("\"", "\"\"");
  WriteProductKey(kSilentFlags);
  SetProductValue("ProductFonts",
                  String::Formatted("\"%s\" \"%s\"", quoted.Text(), file_name.Text()));
  WriteRecord(String());

  EXPECT_TRUE(Uninstall(product_));

  EXPECT_FALSE(core::FileExists(font_file));
  core::RegistryKey key;
  ASSERT_NE(0, key.Open(HKEY_LOCAL_MACHINE, fonts_key, core::REGKEY_OPEN_ONLY,
                        core::kRegistryReadWrite));
  EXPECT_FALSE(key.ValueExists(font_name.Text()));
  EXPECT_TRUE(key.ValueExists("VT Other Font"));
  key.DeleteValue("VT Other Font");
}

TEST_F(UninstallDriverTest, TakesItsPathLineOutOfTheBootDrivesAutoexec) {
  const String autoexec = String::Formatted("%c:\\autoexec.bat", engine::BootDriveLetter());
  String saved;
  const bool existed = core::LoadFile(autoexec, &saved) == 0;
  const String line = "PATH=%PATH%;" + core::ShortPath(install_dir_) + "\r\n";
  const String before = "REM first\r\n" + line + "REM last\r\n";
  ASSERT_EQ(0, core::SaveFile(autoexec, before.Text(), before.Length()));
  // F1 0x1000 with the silent flags.
  WriteProductKey("536875520");
  WriteRecord(String());

  EXPECT_TRUE(Uninstall(product_));

  String after;
  EXPECT_EQ(0, core::LoadFile(autoexec, &after));
  EXPECT_STREQ("REM first\r\nREM last\r\n", after.Text());
  if (existed) {
    core::SaveFile(autoexec, saved.Text(), saved.Length());
  } else {
    core::DeleteFile(autoexec, 0);
  }
}

TEST(FillLanguageFormatTest, FillsTheFirstTextAndReadsDoubledPercentLikePrintf) {
  struct Case {
    const char* format;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {"Could not remove:\r\n\r\n%s", "a.dll\r\n", "Could not remove:\r\n\r\na.dll\r\n"},
      {"The font %s is in use.", "Sans", "The font Sans is in use."},
      {"100%% of %s", "x", "100% of x"},
      {"%%s stays a text: %s", "v", "%s stays a text: v"},
      // Only one argument exists: a later "%s" and other codes stay as they are.
      {"%s and %s, %d%", "one", "one and %s, %d%"},
      // The value is put in as it is, its own format codes included.
      {"file %s", "C:\\100%s\\%d.txt", "file C:\\100%s\\%d.txt"},
      {"no argument", "v", "no argument"},
  };
  payload::ClearLanguages();
  for (const Case& c : cases) {
    payload::SetLanguageString(10, String(c.format));
    EXPECT_STREQ(c.expected, FillLanguageFormat(10, String(c.value)).Text()) << c.format;
  }
  // UTF-16: "%s" and "%%" are 16-bit characters; U+2525 (bytes 25 25) is a character of its
  // own, not a doubled '%'.
  const char wide[] = "\xFF\xFE%\0s\0%\0%\0\x25\x25";
  payload::SetLanguageString(10, String(wide, sizeof(wide) - 1));
  const String filled = FillLanguageFormat(10, String("ab"));
  const char expected[] = "\xFF\xFE" "a\0b\0%\0\x25\x25";
  EXPECT_EQ(String(expected, sizeof(expected) - 1), filled);
  payload::ClearLanguages();
}

TEST_F(UninstallDriverTest, DriverPackagesAreForceDeletedFromTheInfFolderEvenWhenReadOnly) {
  char windows[MAX_PATH] = {};
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  const String package = core::JoinPath(
      String(windows), String::Formatted("inf\\oemvt%lu.inf", GetCurrentProcessId()));
  ASSERT_EQ(0, core::SaveFile(package, "[Version]\r\n", core::kToZero));
  ASSERT_TRUE(core::SetAttributes(package, FILE_ATTRIBUTE_READONLY));
  WriteProductKey(kSilentFlags);
  WriteRecord(String(), String(), String(), package + "\r\n");

  EXPECT_TRUE(Uninstall(product_));

  EXPECT_FALSE(core::FileExists(package));
  if (core::FileExists(package)) {
    core::ClearAttributes(package, FILE_ATTRIBUTE_READONLY);
    core::DeleteFile(package, 0);
  }
}

// A fixture library of the component tests, as Wine sees the build's host path (drive Z:).
String ComponentFixture(const char* name) {
  String path(VANTORELL_COMPONENT_FIXTURES "/");
  path.Append(name);
  if (path.StartsWith('/')) path.Insert(0, "Z:");
  path.Replace("/", "\\");
  return path;
}

// A shared DLL that imports a library shipped beside it (as a product's COM server may) loads
// for its DllUnregisterServer; the plain load would look for the import everywhere but there.
TEST_F(UninstallDriverTest, LibrariesLoadFromTheirOwnFolderOrTheSystemFolder) {
  const String server = Path("Shared\\com_dependent.dll");
  ASSERT_TRUE(core::CopyFile(ComponentFixture("com_dependent.dll"), server,
                             core::FCOPY_CREATE_DIRECTORIES));
  ASSERT_TRUE(core::CopyFile(ComponentFixture("com_helper.dll"), Path("Shared\\com_helper.dll"),
                             0));
  HMODULE product = LoadProductLibrary(server);
  EXPECT_NE(nullptr, product);
  if (product != nullptr) FreeLibrary(product);

  HMODULE system = LoadSystemLibrary("setupapi.dll");
  ASSERT_NE(nullptr, system);
  char loaded[MAX_PATH] = {};
  char folder[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameA(system, loaded, MAX_PATH), 0u);
  ASSERT_GT(GetSystemDirectoryA(folder, MAX_PATH), 0u);
  EXPECT_TRUE(core::SamePath(core::DirectoryPart(String(loaded)), String(folder))) << loaded;
  FreeLibrary(system);
}

// The pending file operations of the session manager as raw bytes ("" when there are none), and
// putting them back as they were.
constexpr char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
std::string PendingOperationsText() {
  HKEY key = nullptr;
  std::string text;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return text;
  }
  DWORD size = 0;
  if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) ==
          ERROR_SUCCESS && size > 0) {
    text.resize(size);
    if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(&text[0]), &size) != ERROR_SUCCESS) {
      text.clear();
    }
  }
  RegCloseKey(key);
  return text;
}
void RestorePendingOperations(const std::string& text) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
    return;
  }
  if (text.empty()) {
    RegDeleteValueA(key, "PendingFileRenameOperations");
  } else {
    RegSetValueExA(key, "PendingFileRenameOperations", 0, REG_MULTI_SZ,
                   reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()));
  }
  RegCloseKey(key);
}
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A shared COM server that faults in its DllUnregisterServer does not end the uninstallation:
// its count and its file go with the product's other files, and the crash leaves the run
// unfinished (the key stays), so that a second run, with nothing left to undo, finishes.
TEST_F(UninstallDriverTest, ASharedServerThatFaultsWhenUnregisteredIsStillRemoved) {
  const String server = Path("Shared\\com_faulting_unregister.dll");
  ASSERT_TRUE(core::CopyFile(ComponentFixture("com_faulting_unregister.dll"), server,
                             core::FCOPY_CREATE_DIRECTORIES));
  {
    core::RegistryKey counts;
    ASSERT_NE(0, counts.Open(HKEY_LOCAL_MACHINE, kSharedDlls, 0, core::kRegistryReadWrite));
    counts.WriteDword(server.Text(), 1, 0);
  }
  const std::string pending_before = PendingOperationsText();
  String record;
  Install("Product\\readme.txt", &record);
  WriteProductKey(kSilentFlags);
  SetProductValue("SharedFiles", String::Formatted("\"%s^\"", server.Text()));
  WriteRecord(record);

  EXPECT_FALSE(Uninstall(product_));

  core::RegistryKey counts;
  ASSERT_NE(0, counts.Open(HKEY_LOCAL_MACHINE, kSharedDlls, core::REGKEY_OPEN_ONLY,
                           core::kRegistryReadWrite));
  EXPECT_FALSE(counts.ValueExists(server.Text()));
  // The faulted library stays loaded in this process: its file goes at the restart.
  const std::string pending = PendingOperationsText();
  RestorePendingOperations(pending_before);
  EXPECT_TRUE(!core::FileExists(server) || Lower(pending).find(Lower(server.Text())) != std::string::npos)
      << pending;
  EXPECT_FALSE(core::FileExists(Path("Product\\readme.txt")));
  EXPECT_TRUE(ProductKeyExists());

  EXPECT_TRUE(Uninstall(product_));
  EXPECT_FALSE(ProductKeyExists());
}

// The Programs folder pointed at a scratch folder, so that the test owns an empty system folder.
class UninstallGuardTest : public UninstallDriverTest {
 protected:
  void SetUp() override {
    UninstallDriverTest::SetUp();
    programs_ = Path("Profile\\Start Menu\\Programs");
    ASSERT_TRUE(core::CreateDirectories(programs_));
    SaveShellFolder(kUserShellFolders, &saved_user_);
    SaveShellFolder(kShellFolders, &saved_shell_);
    ASSERT_TRUE(core::SamePath(programs_, engine::FolderPath(engine::SystemFolder::Programs)))
        << engine::FolderPath(engine::SystemFolder::Programs).Text();
  }
  void TearDown() override {
    RestoreShellFolder(kUserShellFolders, saved_user_);
    RestoreShellFolder(kShellFolders, saved_shell_);
    UninstallDriverTest::TearDown();
  }
  void SaveShellFolder(const char* key_path, String* saved) {
    core::RegistryKey key;
    ASSERT_NE(0, key.Open(HKEY_CURRENT_USER, key_path, 0, core::kRegistryReadWrite));
    *saved = key.ReadString("Programs", String(), 0);
    ASSERT_TRUE(key.WriteString("Programs", programs_, 0));
  }
  void RestoreShellFolder(const char* key_path, const String& saved) {
    core::RegistryKey key;
    if (key.Open(HKEY_CURRENT_USER, key_path, 0, core::kRegistryReadWrite) == 0) return;
    if (saved.IsEmpty()) {
      key.DeleteValue("Programs");
    } else {
      key.WriteString("Programs", saved, 0);
    }
  }

  String programs_;
  String saved_user_;
  String saved_shell_;
};

TEST_F(UninstallGuardTest, EmptiedFoldersAndTheGroupKeepTheirSystemParents) {
  // A folder the installation made below the Programs folder, and the Start-menu group.
  String record;
  ASSERT_TRUE(core::CreateDirectories(core::JoinPath(programs_, "Vendor Tools\\Sub")));
  AddFolder(core::JoinPath(programs_, "Vendor Tools\\Sub"), &record);
  ASSERT_TRUE(core::CreateDirectories(core::JoinPath(programs_, "Vendor\\Group")));
  WriteProductKey(kSilentFlags);
  SetProductValue("ProductStartMenu", String("Vendor\\Group"));
  WriteRecord(record);

  EXPECT_TRUE(Uninstall(product_));

  EXPECT_FALSE(core::DirectoryExists(core::JoinPath(programs_, "Vendor Tools")));
  EXPECT_FALSE(core::DirectoryExists(core::JoinPath(programs_, "Vendor")));
  // Both walks stop before the emptied Programs folder and its parent.
  EXPECT_TRUE(core::DirectoryExists(programs_));
  EXPECT_TRUE(core::DirectoryExists(Path("Profile\\Start Menu")));
}

TEST_F(UninstallGuardTest, TheWholeFolderGoesUnlessItHoldsASystemFolder) {
  Make("Product\\unrecorded\\file.txt", "x");
  WriteProductKey(kSilentDeleteFolderFlags);
  WriteRecord(String());
  EXPECT_TRUE(Uninstall(product_));
  EXPECT_FALSE(core::DirectoryExists(install_dir_));

  // An installation folder that holds the Programs folder is kept whole.
  install_dir_ = Path("Profile");
  data_dir_ = install_dir_;
  Make("Profile\\unrecorded.txt", "x");
  {
    core::RegistryKey key;
    ASSERT_NE(0, key.Open(HKEY_LOCAL_MACHINE, key_path_.Text(), 0, core::kRegistryReadWrite));
    key.WriteString("InstallLocation", install_dir_, 0);
    key.WriteString("ProductFlags", String(kSilentDeleteFolderFlags), 0);
    key.WriteString("UninstallSubdir", String(), 0);
  }
  WriteRecord(String());
  EXPECT_TRUE(Uninstall(product_));
  EXPECT_TRUE(core::FileExists(Path("Profile\\unrecorded.txt")));
  EXPECT_TRUE(core::DirectoryExists(programs_));
}

}  // namespace
}  // namespace uninstall
