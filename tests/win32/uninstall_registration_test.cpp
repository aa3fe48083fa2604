// The uninstall registration under Wine: the uninstall key written and read back, the optional
// values deleted over an earlier key, the install-folder value, the start checks' lookups, the
// folders, the uninstaller in both forms (with its in-use replacement) and the icon replacement
// checked by loading the resources back.
#include "install/uninstall_registration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/path.h"
#include "core/registry.h"
#include "core/win32.h"
#include "engine/command_line.h"
#include "engine/install_log.h"
#include "engine/installation_state.h"
#include "engine/process_state_win32.h"
#include "file_test_support.h"
#include "install/icon_file.h"
#include "payload/container.h"
#include "payload/settings.h"
#include "support/scoped_state_reset.h"

namespace install {
namespace {

using core::String;

constexpr char kProduct[] = "Vt Registration Test";
constexpr char kMaster[] = "Vt Registration Master";
// Parent of the key in kFolderValuePath, so deleting this one key in DeleteTestKeys also removes
// the install-folder value.
constexpr char kTestSoftwareKey[] = "Software\\VtRegistrationTest";
// One string names root, key and value: the last component, "Path", is the value name, and the
// tests read it back from "Software\\VtRegistrationTest\\Folder".
constexpr char kFolderValuePath[] = "\\HKLM\\Software\\VtRegistrationTest\\Folder\\Path";

// Copies by length rather than up to the first zero, so icon files and resource data with zeros
// inside come through whole.
std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}
String ToString(const std::string& s) { return String(s.data(), static_cast<int>(s.size())); }

std::string KeyPath(const char* name) { return Bytes(UninstallKeyPath(name)); }

// What Query found. The defaults stand for a missing key as well as a missing value.
struct StoredValue {
  bool exists = false;
  DWORD type = 0;
  std::string data;
  // Gives 0 unless exactly four bytes are stored, so a missing value also reads as 0. A test that
  // expects 0 must check `exists` first, as the "MonoColor" row of the number table does.
  DWORD Number() const {
    DWORD n = 0;
    if (data.size() == 4) memcpy(&n, data.data(), 4);
    return n;
  }
};

// The value as stored, texts as 8-bit characters without the terminating zero that the system
// itself puts behind a text written without one (see RegistryKey::WriteString).
StoredValue Query(const std::string& key_path, const char* name) {
  StoredValue value;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return value;
  }
  wchar_t wide_name[512];
  MultiByteToWideChar(CP_ACP, 0, name, -1, wide_name, 512);
  wchar_t buffer[4096];
  // In bytes, not characters: 8192 on entry, the stored size on return. A value that does not fit
  // makes the call fail, and `exists` stays false.
  DWORD size = sizeof(buffer);
  if (RegQueryValueExW(key, wide_name, nullptr, &value.type, reinterpret_cast<BYTE*>(buffer),
                       &size) == ERROR_SUCCESS) {
    value.exists = true;
    if (value.type == REG_SZ || value.type == REG_MULTI_SZ) {
      // Two bytes make one character: "2.15" stored with its zero is 10 bytes, read as 5
      // characters, and the pop below leaves 4. A REG_MULTI_SZ keeps all its zeros, since they
      // separate its strings and TearDown in PlaceUninstallerWin32 writes the data back as it
      // stands.
      for (DWORD i = 0; i < size / 2; ++i) value.data.push_back(static_cast<char>(buffer[i]));
      if (value.type == REG_SZ && !value.data.empty() && value.data.back() == '\0') {
        value.data.pop_back();
      }
    } else {
      // Other types stay raw bytes, which gives Number() its four bytes for a REG_DWORD.
      value.data.assign(reinterpret_cast<const char*>(buffer), size);
    }
  }
  RegCloseKey(key);
  return value;
}

// Creates the key with any missing parents, or opens the existing one and leaves its other values
// alone. The assertion returns only from this helper, so a calling test goes on after a failure
// here.
void SetText(const std::string& key_path, const char* name, const std::string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size counts the terminating zero, which belongs to the stored data of a REG_SZ.
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
}

// Also runs in SetUp, when the keys are normally absent, so nothing is asserted about the outcome.
void DeleteKeyTree(const std::string& path) {
  core::RegistryKey key;
  key.DeleteKeyByPath(HKEY_LOCAL_MACHINE, ToString(path), 0);
}

std::string StepLogText() {
  // Lines still held in the log's buffer would be missing from the file loaded next. The text is
  // the whole log since it was opened, not just what was added since the last call.
  engine::Process().temporary_log.Flush();
  String text;
  core::LoadFile(engine::Process().temporary_log.Name(), &text);
  return Bytes(text);
}

// The settings of a product that fills every value of the key.
void FillSettings(const String& folder) {
  payload::InstallSettings& s = payload::Settings();
  s.product_name = kProduct;
  s.uninstaller_file_name = "Uninstall.exe";
  s.UninstallSubdir = "Uninstall";
  // Text before and after the dot becomes "VersionMajor" 2 and "VersionMinor" 15. A version
  // without a dot, such as "2014", leaves neither value.
  s.DisplayVersion = "2.15";
  s.Publisher = "Vt Publisher";
  s.ProductRegistry = "VtRegistrationTest\\Product";
  s.ProductStartMenu = "Vt Publisher\\Vt Registration Test";
  s.SharedPath = core::JoinPath(folder, "Shared");
  s.F1 = 0x8004;
  // F2 forms the upper half of "ProductFlags". With all its bits set the 64-bit number is
  // negative, which shows that the text is written signed.
  s.F2 = 0xFFFFFFFFu;
  s.UninstallBatch1 = "echo one";
  s.UninstallBatch2 = "echo two";
  s.ShortcutMode = 1;
  s.NotifyURL = "http://127.0.0.1/bye";
  s.title_text = "Big Title";
  s.TitleColor = 0x00FF00;
  s.TitleSize = 1.5;
  s.TopColor = 0x112233;
  s.BottomColor = 0x445566;
  // Together with BottomColor this covers the two-colour case. When MonoColor is true,
  // "BottomColor" is deleted instead.
  s.MonoColor = false;
  s.TitleShadow = 2;
  s.TitlePosition = 3;
  s.TitleFont = "Tahoma,Arial";
  s.TaskbarText = "Vt Caption";
  s.installation_folder_value = kFolderValuePath;
  engine::Installation().ProductFonts = "\"Vt Font (TrueType)\" \"vtfont.ttf\"";
  engine::Installation().SharedFiles = "\"C:\\shared.dll^\"";
  // 3758096384 bytes, beyond a signed 32-bit number, hence the LL. "EstimatedSize" holds it in
  // units of 1024 bytes: 3758096384 / 1024 = 3670016, which fits a REG_DWORD.
  engine::Installation().estimated_size = 3584LL * 1024 * 1024;
}

// Handed to SetRegistryValuesWriter. RegisterUninstall calls it with the uninstall key, so what it
// writes lands beside the standard values.
void WriteHelpLink(core::RegistryKey* key) { key->WriteString("HelpLink", "http://help", 0); }

// Base of all the tests here, including the icon and uninstaller fixtures derived from it. The
// tests write real keys under HKEY_LOCAL_MACHINE, so those are deleted both before and after each
// test.
class UninstallRegistrationWin32 : public core::file_test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    // A run that was broken off may have left its keys behind, and they would pass for an earlier
    // installation.
    DeleteTestKeys();
    // Needs `dir_`, so the base SetUp has to run first. "InstallLocation" and the folder value are
    // expected to hold this path.
    engine::Options().installation_directory = dir_;
    payload::Settings().product_name = kProduct;
  }
  void TearDown() override {
    DeleteTestKeys();
    engine::CloseStepLog();
    ScratchTest::TearDown();
  }
  static void DeleteTestKeys() {
    DeleteKeyTree(KeyPath(kProduct));
    DeleteKeyTree(KeyPath(kMaster));
    DeleteKeyTree(kTestSoftwareKey);
  }
  // Fixed to the subfolder "Uninstall" that FillSettings and PlaceUninstallerWin32 set. It does
  // not follow a test that changes UninstallSubdir.
  String DataFolder() const { return core::JoinPath(dir_, "Uninstall"); }

  // As a member it is constructed before SetUp and destroyed after TearDown, so its scope spans
  // the whole of one test.
  engine::ScopedStateReset reset_;
};

TEST_F(UninstallRegistrationWin32, KeyHoldsEveryValueWithItsType) {
  FillSettings(dir_);
  SetRegistryValuesWriter(&WriteHelpLink);
  ASSERT_TRUE(RegisterUninstall()) << engine::FailureSummary().Text();
  EXPECT_EQ(Bytes(engine::FailureSummary()), "");

  const std::string key = KeyPath(kProduct);
  const std::string uninstaller = "\"" + Bytes(DataFolder()) + "\\Uninstall.exe\"";
  char module[MAX_PATH];
  // "InstallSource" is expected to be the path of the running program, which here is the test
  // itself.
  GetModuleFileNameA(nullptr, module, MAX_PATH);
  const struct {
    const char* name;
    std::string text;
  } texts[] = {
      {"UninstallString", uninstaller + " /u:\"Vt Registration Test\""},
      {"QuietUninstallString", uninstaller + " /a /u:\"Vt Registration Test\""},
      {"DisplayName", kProduct},
      {"InstallSource", module},
      {"DisplayVersion", "2.15"},
      {"Publisher", "Vt Publisher"},
      {"ProductRegistry", "VtRegistrationTest\\Product"},
      {"ProductStartMenu", "Vt Publisher\\Vt Registration Test"},
      {"SharedPath", Bytes(dir_) + "\\Shared"},
      {"ProductFonts", "\"Vt Font (TrueType)\" \"vtfont.ttf\""},
      {"ProductFlags", "-4294934524"},  // 0xFFFFFFFF << 32 | 0x8004, signed
      {"UninstallBatch1", "echo one"},
      {"UninstallBatch2", "echo two"},
      {"SharedFiles", "\"C:\\shared.dll^\""},
      {"UninstallSubdir", "Uninstall"},
      {"NotifyURL", "http://127.0.0.1/bye"},
      {"DisplayTitle", "Big Title"},
      {"TitleSize", "1.5"},
      {"TitleFont", "Tahoma,Arial"},
      {"TaskbarText", "Vt Caption"},
      {"HelpLink", "http://help"},  // the settings' own values, through the writer
      {"InstallLocation", Bytes(dir_)},
  };
  for (const auto& expected : texts) {
    const StoredValue value = Query(key, expected.name);
    // Stops at the first missing value, since its type and text would only add misleading
    // failures.
    ASSERT_TRUE(value.exists) << expected.name;
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ)) << expected.name;
    EXPECT_EQ(value.data, expected.text) << expected.name;
  }
  const struct {
    const char* name;
    DWORD number;
  } numbers[] = {
      {"VersionMajor", 2},        {"VersionMinor", 15},     {"ShortcutMode", 1},
      {"EstimatedSize", 3670016}, {"TitleColor", 0x00FF00}, {"TopColor", 0x112233},
      {"BottomColor", 0x445566},  {"MonoColor", 0},         {"TitleShadow", 2},
      {"TitlePosition", 3},
  };
  for (const auto& expected : numbers) {
    const StoredValue value = Query(key, expected.name);
    // Needed for "MonoColor" above all: its expected 0 is also what Number() gives for a value
    // that is not there.
    ASSERT_TRUE(value.exists) << expected.name;
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_DWORD)) << expected.name;
    EXPECT_EQ(value.Number(), expected.number) << expected.name;
  }
  const StoredValue date = Query(key, "InstallDate");
  // The time of the run is not known in advance, so only the form is checked, for example "3/7/24
  // 9:05:01a".
  EXPECT_TRUE(std::regex_match(date.data,
                               std::regex("\\d{1,2}/\\d{1,2}/\\d{2} \\d{1,2}:\\d{2}:\\d{2}[ap]")))
      << date.data;
  // No background picture was saved: its values are not there.
  for (const char* name : {"BitmapSize", "BitmapTPI", "StretchMode"}) {
    EXPECT_FALSE(Query(key, name).exists) << name;
  }
  // The install-folder value, created with its key.
  const StoredValue folder = Query("Software\\VtRegistrationTest\\Folder", "Path");
  ASSERT_TRUE(folder.exists);
  EXPECT_EQ(folder.data, Bytes(dir_));
}

TEST_F(UninstallRegistrationWin32, OptionalValuesAreDeletedOverAnEarlierKey) {
  FillSettings(dir_);
  // The first run writes the full key; the second, after the settings are cleared, has to remove
  // what no longer applies.
  ASSERT_TRUE(RegisterUninstall());
  const std::string key = KeyPath(kProduct);
  SetText(key, "BitmapSize", "stale");  // left from an installation that saved a picture
  // Shows that the first run did write an optional value, so its absence later means it was
  // deleted.
  ASSERT_TRUE(Query(key, "Publisher").exists);

  payload::InstallSettings& s = payload::Settings();
  // Still a version, but without a dot: "DisplayVersion" stays while "VersionMajor" and
  // "VersionMinor" go.
  s.DisplayVersion = "2014";
  s.Publisher.Clear();
  s.ProductRegistry.Clear();
  s.ProductStartMenu.Clear();
  s.SharedPath.Clear();
  s.UninstallBatch1.Clear();
  s.UninstallBatch2.Clear();
  s.UninstallSubdir.Clear();
  // For the numbers ShortcutMode and estimated_size, 0 counts as unset and the value is deleted,
  // not written as 0.
  s.ShortcutMode = 0;
  s.NotifyURL.Clear();
  s.MonoColor = true;
  engine::Installation().ProductFonts.Clear();
  engine::Installation().SharedFiles.Clear();
  engine::Installation().estimated_size = 0;
  ASSERT_TRUE(RegisterUninstall()) << engine::FailureSummary().Text();

  for (const char* name : {"Publisher", "VersionMajor", "VersionMinor", "ProductRegistry",
                           "ProductStartMenu", "SharedPath", "ProductFonts", "UninstallBatch1",
                           "UninstallBatch2", "SharedFiles", "UninstallSubdir", "ShortcutMode",
                           "NotifyURL", "EstimatedSize", "BottomColor", "BitmapSize"}) {
    EXPECT_FALSE(Query(key, name).exists) << name;
  }
  EXPECT_EQ(Query(key, "DisplayVersion").data, "2014");
  EXPECT_EQ(Query(key, "MonoColor").Number(), 1u);
  // Without an uninstall subfolder the uninstaller lies in the installation folder.
  EXPECT_EQ(Query(key, "UninstallString").data,
            "\"" + Bytes(dir_) + "\\Uninstall.exe\" /u:\"Vt Registration Test\"");
  // An empty version removes "DisplayVersion" too.
  s.DisplayVersion.Clear();
  ASSERT_TRUE(RegisterUninstall());
  EXPECT_FALSE(Query(key, "DisplayVersion").exists);
}

TEST_F(UninstallRegistrationWin32, UninstallNameNamesTheKey) {
  FillSettings(dir_);
  // The uninstall name replaces the product name in the key path and in the /u: argument, while
  // "DisplayName" goes on showing the product name.
  payload::Settings().uninstall_name = kMaster;
  ASSERT_TRUE(RegisterUninstall());
  EXPECT_FALSE(Query(KeyPath(kProduct), "DisplayName").exists);
  EXPECT_EQ(Query(KeyPath(kMaster), "DisplayName").data, kProduct);
  EXPECT_EQ(Query(KeyPath(kMaster), "UninstallString").data,
            "\"" + Bytes(DataFolder()) + "\\Uninstall.exe\" /u:\"Vt Registration Master\"");
}

TEST_F(UninstallRegistrationWin32, AKeyThatCannotBeMadeIsReportedOnce) {
  FillSettings(dir_);
  // A key name component longer than the registry allows (255 characters).
  const std::string too_long(300, 'k');
  payload::Settings().uninstall_name = too_long.c_str();
  EXPECT_FALSE(RegisterUninstall());
  const std::string summary = Bytes(engine::FailureSummary());
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(summary.rfind("System error: ", 0), 0u) << summary;
  const std::string tail =
      "\r\n\r\nUnable to save the uninstall information to the registry.  Uninstall will not "
      "work properly.\r\n\r\n";
  // 14 is the length of "System error: ". Being strictly longer than prefix and tail together
  // leaves at least one character for the system's message.
  ASSERT_GT(summary.size(), tail.size() + 14) << summary;  // a message stands between them
  EXPECT_EQ(summary.substr(summary.size() - tail.size()), tail);
  // The install-folder value is written whatever the key's outcome.
  EXPECT_EQ(Query("Software\\VtRegistrationTest\\Folder", "Path").data, Bytes(dir_));
}

TEST_F(UninstallRegistrationWin32, EarlierInstallationFromItsKeyOrTheFolderValue) {
  payload::InstallSettings& s = payload::Settings();
  s.ProductStartMenu = "Default Group";
  s.installation_folder_value = kFolderValuePath;
  // Nothing registered: no earlier installation.
  EXPECT_FALSE(LookUpEarlierInstallation());
  EXPECT_FALSE(engine::Installation().reinstall);

  const std::string key = KeyPath(kProduct);
  // The lookup accepts only a folder that exists, so the scratch folder serves as the earlier
  // location.
  SetText(key, "InstallLocation", Bytes(dir_));
  SetText(key, "DisplayVersion", "1.0");
  SetText(key, "SharedFiles", "\"C:\\old.dll\"");
  SetText(key, "ProductStartMenu", "Old Group");
  ASSERT_TRUE(LookUpEarlierInstallation());
  EXPECT_TRUE(engine::Installation().reinstall);
  EXPECT_EQ(Bytes(engine::Installation().earlier_location), Bytes(dir_));
  EXPECT_EQ(Bytes(engine::Installation().earlier_version), "1.0");
  EXPECT_EQ(Bytes(engine::Installation().SharedFiles), "\"C:\\old.dll\"");
  // The registered start menu group takes the place of "Default Group", so a reinstallation keeps
  // the group used before.
  EXPECT_EQ(Bytes(s.ProductStartMenu), "Old Group");

  // A registered folder that is gone is no earlier installation.
  engine::Installation().reinstall = false;
  SetText(key, "InstallLocation", Bytes(Path("gone")));
  EXPECT_FALSE(LookUpEarlierInstallation());
  EXPECT_FALSE(engine::Installation().reinstall);

  // Without "InstallLocation" the settings' folder value names it.
  DeleteKeyTree(key);
  SetText(key, "DisplayVersion", "1.1");
  SetText("Software\\VtRegistrationTest\\Folder", "Path", Bytes(dir_));
  ASSERT_TRUE(LookUpEarlierInstallation());
  EXPECT_EQ(Bytes(engine::Installation().earlier_location), Bytes(dir_));
  EXPECT_EQ(Bytes(engine::Installation().earlier_version), "1.1");
}

TEST_F(UninstallRegistrationWin32, MasterDirectoryNeedsAnUninstallCommand) {
  payload::Settings().master_uninstall_name = kMaster;
  // A recognizable text, to show that a failed lookup does not touch the caller's string.
  String directory("unchanged");
  EXPECT_FALSE(FindMasterDirectory(&directory));
  const std::string key = KeyPath(kMaster);
  SetText(key, "InstallLocation", "C:\\Master");
  // The key exists and names a folder, yet without an uninstall command it does not count. Adding
  // "QuietUninstallString" below is the only change that makes the lookup succeed.
  EXPECT_FALSE(FindMasterDirectory(&directory));
  EXPECT_EQ(Bytes(directory), "unchanged");
  SetText(key, "QuietUninstallString", "\"C:\\Master\\u.exe\" /a /u:\"M\"");
  ASSERT_TRUE(FindMasterDirectory(&directory));
  EXPECT_EQ(Bytes(directory), "C:\\Master");
}

TEST_F(UninstallRegistrationWin32, FoldersAreMadeOrTheFailureLogged) {
  ASSERT_TRUE(engine::OpenStepLog());
  payload::InstallSettings& s = payload::Settings();
  // Neither level of either path exists yet, so the parent folders have to be made too.
  s.UninstallSubdir = "Uninstall\\Data";
  s.SharedPath = Path("Common\\Shared");
  PrepareUninstallFolders();
  EXPECT_TRUE(core::DirectoryExists(Path("Uninstall\\Data")));
  EXPECT_TRUE(core::DirectoryExists(s.SharedPath));
  EXPECT_EQ(StepLogText(), "");

  // A drive letter with no drive behind it makes creation fail regardless of the account's rights.
  // Zero means no letter was free, and the test cannot go on.
  const char drive = core::file_test::MissingDrive();
  ASSERT_NE(drive, 0);
  const std::string missing = std::string(1, drive) + ":\\Shared";
  s.SharedPath = missing.c_str();
  engine::Options().installation_directory = (std::string(1, drive) + ":\\Product").c_str();
  PrepareUninstallFolders();
  const std::string log = StepLogText();
  // Two lines, each with the system's message after the folder.
  const std::regex logged("Failed to create uninstall data folder \"" + std::string(1, drive) +
                          ":\\\\Product\\\\Uninstall\\\\Data\": [^\r\n]+\r\n"
                          "Failed to create shared folder \"" +
                          std::string(1, drive) + ":\\\\Shared\": [^\r\n]+\r\n");
  // The match covers the whole log, so extra lines or the opposite order fail. The log was still
  // empty after the successful first call, so both lines come from the second.
  EXPECT_TRUE(std::regex_match(log, logged)) << log;
}

TEST_F(UninstallRegistrationWin32, EstimateCountsTheUninstallerAndWholeClusters) {
  // A reference to the shared payload record, not a copy. The two fields changed below are
  // therefore saved here and put back at the end of the test.
  payload::PayloadInfo& payload = payload::CurrentPayload();
  const core::Vector<int> saved_sizes = payload.file_sizes;
  const int64_t saved_uninstaller = payload.engine.uninstaller_size;
  payload.file_sizes.Clear();
  payload.file_sizes.Append(1);
  payload.file_sizes.Append(0);
  payload.file_sizes.Append(10000);
  payload.engine.uninstaller_size = 300000;
  int cluster = core::ClusterSize(core::DriveOf(dir_));
  // The fallback when the cluster size of the scratch drive cannot be had; the estimate has to use
  // the same figure for the totals to agree.
  if (cluster <= 0) cluster = 4096;
  // The uninstaller counts with its exact size, each file with whole clusters. For clusters of
  // 4096 bytes: 1 becomes 4096, 0 stays 0 and 10000 becomes 3 * 4096 = 12288, so the total is
  // 300000 + 4096 + 12288 = 316384.
  const int64_t expected = 300000 + cluster + (10000 + cluster - 1) / cluster * cluster;
  EXPECT_EQ(EstimateInstallationSize(), expected);
  EXPECT_EQ(engine::Installation().estimated_size, expected);
  // Once made (by the wizard, say) the estimate stays.
  engine::Installation().estimated_size = 77;
  EXPECT_EQ(EstimateInstallationSize(), 77);
  payload.file_sizes = saved_sizes;
  payload.engine.uninstaller_size = saved_uninstaller;
}

// --- the icon ---

void Put16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A 32-bit colour image of size x size pixels in the form icons store it (header, pixels, mask).
std::string IconImageBytes(int size, uint32_t colour) {
  std::string out;
  Put32(&out, 40);
  Put32(&out, static_cast<uint32_t>(size));
  // The height in an icon's header counts the colour rows and the mask rows together, hence twice
  // the visible size.
  Put32(&out, static_cast<uint32_t>(size * 2));
  Put16(&out, 1);
  Put16(&out, 32);
  // The fields so far take 16 bytes; these six bring the header to the 40 bytes announced in its
  // first field.
  for (int i = 0; i < 6; ++i) Put32(&out, 0);
  // Four bytes per pixel in the order blue, green, red, alpha, so 0xFF0000FF is opaque blue.
  for (int i = 0; i < size * size; ++i) Put32(&out, colour);
  // One bit per pixel with rows padded to 4 bytes, so this length holds for sizes up to 32. An
  // image of 16 pixels comes to 40 + 1024 + 64 = 1128 bytes, one of 32 pixels to 40 + 4096 + 128 =
  // 4264.
  out.append(static_cast<size_t>(size * 4), '\0');  // mask rows of 32 bits
  return out;
}

// Builds an icon file (type 1) or a cursor file (type 2): a 6-byte header, one 16-byte entry per
// image, then the images in the same order. With no images only the header remains.
std::string MakeIco(uint16_t type, const std::vector<std::string>& images) {
  std::string out;
  Put16(&out, 0);
  Put16(&out, type);
  Put16(&out, static_cast<uint32_t>(images.size()));
  // Image data starts behind the header and all entries. For two images that is 6 + 32 = 38, and
  // after a first image of 1128 bytes the second lies at 1166.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    // The entry's width and height go by position, 16 for the first image and 32 for later ones;
    // the image bytes are not consulted.
    const int size = i == 0 ? 16 : 32;
    out.push_back(static_cast<char>(size));
    out.push_back(static_cast<char>(size));
    out.push_back(0);
    out.push_back(0);
    Put16(&out, 1);
    Put16(&out, 32);
    Put32(&out, static_cast<uint32_t>(images[i].size()));
    Put32(&out, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const std::string& image : images) out += image;
  return out;
}

// Binary mode keeps line ends and zeros as they are. A file that cannot be opened gives an empty
// string, which is why callers check the size of the engine they read.
std::string ReadHostFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string EnginePath() {
  // VANTORELL_ENGINE_DIR is a string literal joined in by the preprocessor. It is a path of the
  // host system, which Wine shows under drive Z:.
  std::string path = "Z:" VANTORELL_ENGINE_DIR "/vantorell.exe";
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// What an executable's icon resources hold, loaded back as data.
struct IconResources {
  std::set<int> group_ids;
  std::set<int> group_languages;   // of group 1
  std::string group;               // group 1's bytes
  std::vector<std::string> icons;  // RT_ICON 1, 2, ... as far as they exist
};

BOOL CALLBACK AddName(HMODULE, LPCSTR, LPSTR name, LONG_PTR context) {
  // A resource name is either a number stored in the pointer itself or a real string. Only numbers
  // are collected, and string names are passed over without being read.
  if (IS_INTRESOURCE(name)) {
    reinterpret_cast<std::set<int>*>(context)->insert(
        static_cast<int>(reinterpret_cast<uintptr_t>(name)));
  }
  // Returning TRUE asks for the next name; FALSE would end the enumeration early.
  return TRUE;
}
BOOL CALLBACK AddLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR context) {
  reinterpret_cast<std::set<int>*>(context)->insert(language);
  return TRUE;
}

// An absent resource gives an empty string, which LoadIconResources uses to find the end of the
// icons.
std::string ResourceBytes(HMODULE module, LPCSTR type, int id) {
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
  if (found == nullptr) return std::string();
  HGLOBAL loaded = LoadResource(module, found);
  const char* bytes = static_cast<const char*>(LockResource(loaded));
  // Copied out because the locked bytes belong to the module and are gone once it is freed. The
  // explicit size keeps zeros inside the data.
  return std::string(bytes, SizeofResource(module, found));
}

// Loads the file as data, so none of its code runs, and collects everything before letting go. The
// module must be freed before returning, because a file that is still mapped cannot be rewritten,
// and the tests write the same file again afterwards.
bool LoadIconResources(const std::string& path, IconResources* out) {
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return false;
  EnumResourceNamesA(module, MAKEINTRESOURCEA(14), &AddName,
                     reinterpret_cast<LONG_PTR>(&out->group_ids));
  EnumResourceLanguagesA(module, MAKEINTRESOURCEA(14), MAKEINTRESOURCEA(1), &AddLanguage,
                         reinterpret_cast<LONG_PTR>(&out->group_languages));
  out->group = ResourceBytes(module, MAKEINTRESOURCEA(14), 1);
  // Icon ids are read from 1 without gaps, up to 9 at most; an icon behind a missing id is not
  // seen.
  for (int id = 1; id < 10; ++id) {
    std::string icon = ResourceBytes(module, MAKEINTRESOURCEA(3), id);
    if (icon.empty()) break;
    out->icons.push_back(icon);
  }
  FreeLibrary(module);
  return true;
}

// Gives each test its own copy of the engine executable to change, while engine_ keeps the
// original bytes for comparison.
class ReplaceIconWin32 : public UninstallRegistrationWin32 {
 protected:
  void SetUp() override {
    UninstallRegistrationWin32::SetUp();
    engine_ = ReadHostFile(EnginePath());
    // Catches an engine that was not built or not found, which would read as empty. A fatal
    // failure in SetUp also keeps the test body from running.
    ASSERT_GT(engine_.size(), 4096u);
    target_ = Bytes(Path("uninstall.exe"));
    ASSERT_EQ(core::SaveFile(ToString(target_), engine_.data(), static_cast<int>(engine_.size())),
              0);
  }
  std::string engine_;
  std::string target_;
};

TEST_F(ReplaceIconWin32, TheEngineIconGroupGivesWayToTheNewOne) {
  IconResources before;
  ASSERT_TRUE(LoadIconResources(target_, &before));
  // The starting point matters: the new group must take over this very id and language. Under any
  // other, the old group would remain beside it and the sets below would hold two entries.
  ASSERT_EQ(before.group_ids, std::set<int>{1});
  ASSERT_EQ(before.group_languages, std::set<int>{1033});

  const std::vector<std::string> images = {IconImageBytes(16, 0xFF0000FF),
                                           IconImageBytes(32, 0xFF00FF00)};
  const std::string ico = MakeIco(1, images);
  ASSERT_TRUE(ReplaceIcon(ToString(target_), ToString(ico)));

  IconResources after;
  ASSERT_TRUE(LoadIconResources(target_, &after));
  EXPECT_EQ(after.group_ids, std::set<int>{1});
  EXPECT_EQ(after.group_languages, std::set<int>{1033});
  IconFile parsed;
  ASSERT_TRUE(ParseIconFile(ToString(ico), &parsed));
  // The expected group comes from the same parser and builder, with images numbered from 1. What
  // this checks is that those bytes arrive unchanged in the executable; the images themselves are
  // compared below.
  EXPECT_EQ(after.group, Bytes(BuildIconGroup(parsed, 1)));
  // The group names images 1 and 2; images of the old icon beyond those stay unreferenced.
  ASSERT_GE(after.icons.size(), 2u);
  EXPECT_EQ(after.icons[0], images[0]);
  EXPECT_EQ(after.icons[1], images[1]);
  // The rest of the executable's resources (its manifest) stay.
  HMODULE module = LoadLibraryExA(target_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  // Type 24 is the manifest, under id 1. It would be gone if the update discarded the existing
  // resources instead of adding to them.
  EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)), nullptr);
  FreeLibrary(module);
}

TEST_F(ReplaceIconWin32, EmptyAndCursorFiles) {
  ASSERT_TRUE(ReplaceIcon(ToString(target_), ToString(MakeIco(1, {}))));
  IconResources empty;
  ASSERT_TRUE(LoadIconResources(target_, &empty));
  EXPECT_EQ(empty.group_ids, std::set<int>{1});
  // Three 16-bit numbers: reserved 0, type 1, count 0. The length is given because the text would
  // otherwise end at its first zero.
  EXPECT_EQ(empty.group, std::string("\0\0\1\0\0\0", 6));

  const std::string image = IconImageBytes(16, 0xFFFFFFFF);
  const std::string cursor = MakeIco(2, {image});
  // Written over the file that now has the empty group, so this also covers replacing a group
  // without images.
  ASSERT_TRUE(ReplaceIcon(ToString(target_), ToString(cursor)));
  IconResources written;
  ASSERT_TRUE(LoadIconResources(target_, &written));
  EXPECT_EQ(written.group_languages, std::set<int>{1033});
  // The file said type 2, but the stored group says 1, with a count of 1.
  EXPECT_EQ(written.group.substr(0, 6), std::string("\0\0\1\0\1\0", 6));  // an icon group
  ASSERT_FALSE(written.icons.empty());
  EXPECT_EQ(written.icons[0], image);
}

TEST_F(ReplaceIconWin32, FailuresLeaveTheFileAndAreLogged) {
  ASSERT_TRUE(engine::OpenStepLog());
  std::string bad = MakeIco(1, {IconImageBytes(16, 0)});
  // The entry still announces 1128 bytes from offset 22, while only 1127 follow.
  bad.resize(bad.size() - 1);  // the image falls short
  EXPECT_FALSE(ReplaceIcon(ToString(target_), ToString(bad)));
  EXPECT_EQ(ReadHostFile(target_), engine_);
  EXPECT_EQ(StepLogText(), "");  // a bad icon file fails before anything is opened

  // The icon is valid this time, so the missing executable is the only cause of failure.
  EXPECT_FALSE(ReplaceIcon(Path("missing.exe"), ToString(MakeIco(1, {IconImageBytes(16, 0)}))));
  EXPECT_EQ(StepLogText(), "Failed to open uninstaller for icon replacement.\r\n");
}

// --- the uninstaller ---

class PlaceUninstallerWin32 : public UninstallRegistrationWin32 {
 protected:
  void SetUp() override {
    UninstallRegistrationWin32::SetUp();
    payload::InstallSettings& s = payload::Settings();
    s.uninstaller_file_name = "Uninstall.exe";
    s.UninstallSubdir = "Uninstall";
    // Leaves the bit 0x4000 clear, so the tests can tell whether PlaceUninstaller set it.
    s.F1 = 0x4;
    // PlaceUninstaller expects this folder to exist; NoRoomForTheReplacementIsReported removes it
    // again to get the failure.
    ASSERT_TRUE(core::CreateDirectories(DataFolder()));
    saved_engine_ = payload::CurrentPayload().engine.bytes;
    // This list belongs to the whole system, not to the test. TearDown puts it back, so the move
    // registered by a test is not carried out at the next restart.
    saved_pending_ = Query(kSessionManager, "PendingFileRenameOperations");
  }
  void TearDown() override {
    payload::CurrentPayload().engine.bytes = saved_engine_;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_ALL_ACCESS, &key) ==
        ERROR_SUCCESS) {
      if (saved_pending_.exists) {
        RegSetValueExA(key, "PendingFileRenameOperations", 0, saved_pending_.type,
                       reinterpret_cast<const BYTE*>(saved_pending_.data.data()),
                       static_cast<DWORD>(saved_pending_.data.size()));
      } else {
        // There was no such value before the test, so restoring means deleting it, not writing an
        // empty one.
        RegDeleteValueA(key, "PendingFileRenameOperations");
      }
      RegCloseKey(key);
    }
    UninstallRegistrationWin32::TearDown();
  }
  static constexpr char kSessionManager[] = "System\\CurrentControlSet\\Control\\Session Manager";
  String saved_engine_;
  StoredValue saved_pending_;
};

TEST_F(PlaceUninstallerWin32, CopyOfTheInstaller) {
  const String path = PlaceUninstaller();
  EXPECT_EQ(Bytes(path), Bytes(DataFolder()) + "\\Uninstall.exe");
  char module[MAX_PATH];
  GetModuleFileNameA(nullptr, module, MAX_PATH);
  // The temporary strings live until the end of the full expression, so the pointer stays valid
  // for the duration of the comparison.
  EXPECT_TRUE(core::FileEquals(path, ReadHostFile(module).data(),
                               static_cast<int>(ReadHostFile(module).size())));
  EXPECT_EQ(Bytes(engine::FailureSummary()), "");
}

TEST_F(PlaceUninstallerWin32, RunningUninstallerIsReplacedAtTheNextRestart) {
  ASSERT_TRUE(engine::OpenStepLog());
  const String path = core::JoinPath(DataFolder(), "Uninstall.exe");
  ASSERT_EQ(core::SaveFile(path, "old uninstaller", core::kToZero), 0);
  // The earlier uninstaller is running: nobody may write its file.
  HANDLE held = CreateFileA(path.Text(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  PlaceUninstaller();
  // Released before the checks, so that the scratch folder can be cleared even when one of them
  // ends the test.
  CloseHandle(held);

  EXPECT_EQ(Bytes(engine::FailureSummary()), "");
  EXPECT_NE(payload::Settings().F1 & 0x4000, 0u);  // restart required
  const std::string log = StepLogText();
  // Doubles the backslashes of the path so that the regex takes them literally. Its dots are left
  // as they are and match any character, which is enough here.
  const std::regex logged("\"" + std::regex_replace(Bytes(path), std::regex("\\\\"), "\\\\") +
                          "\" was successfully registered for replacement\\.\r\nTemporary file "
                          "is \"([^\"]+)\"\r\nReboot will be required\\.\r\n\r\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(log, match, logged)) << log;
  const std::string temporary = match[1];
  // The temporary file lies beside the uninstaller it will replace.
  EXPECT_TRUE(core::SamePath(core::DirectoryPart(ToString(temporary)), DataFolder()));
  char module[MAX_PATH];
  GetModuleFileNameA(nullptr, module, MAX_PATH);
  // The temporary file already holds the complete new uninstaller, since only the move is left for
  // the restart.
  EXPECT_EQ(ReadHostFile(temporary), ReadHostFile(module));
  // The move is pending: its source is the temporary file's short path.
  const StoredValue pending = Query(kSessionManager, "PendingFileRenameOperations");
  ASSERT_TRUE(pending.exists);
  const std::string short_temporary = Bytes(core::ShortPath(ToString(temporary)));
  // The value holds several strings with zeros between them; searching the std::string looks past
  // those zeros.
  EXPECT_NE(pending.data.find(short_temporary), std::string::npos);
  core::DeleteFile(ToString(temporary), 0);
}

TEST_F(PlaceUninstallerWin32, NoRoomForTheReplacementIsReported) {
  // Without its folder neither the copy nor a temporary file beside it can be made.
  ASSERT_TRUE(core::RemoveDirectory(DataFolder()));
  // The path is returned even though nothing was written, and the expected message is built from
  // it.
  const String path = PlaceUninstaller();
  const std::regex reported(
      "Failed to register '" + std::regex_replace(Bytes(path), std::regex("\\\\"), "\\\\") +
      "' for replacement because no temporary file could be created\\.\r\n[^\r\n]+\r\n\r\n");
  EXPECT_TRUE(std::regex_match(Bytes(engine::FailureSummary()), reported)) << engine::FailureSummary().Text();
  // No replacement was registered, so no restart may be asked for.
  EXPECT_EQ(payload::Settings().F1 & 0x4000, 0u);
}

TEST_F(PlaceUninstallerWin32, EngineImageWithTheUninstallerIcon) {
  payload::InstallSettings& s = payload::Settings();
  // With this setting and the engine bytes below, the engine image is written as the uninstaller.
  // CopyOfTheInstaller, which sets neither, gets a copy of the running program.
  s.F3 = 0x8;
  const std::string engine = ReadHostFile(EnginePath());
  ASSERT_GT(engine.size(), 4096u);
  payload::CurrentPayload().engine.bytes = ToString(engine);
  const std::string image = IconImageBytes(32, 0xFF123456);
  s.uninstaller_icon = ToString(MakeIco(1, {image}));
  const String path = PlaceUninstaller();
  EXPECT_EQ(Bytes(engine::FailureSummary()), "");
  IconResources written;
  ASSERT_TRUE(LoadIconResources(Bytes(path), &written));
  ASSERT_FALSE(written.icons.empty());
  EXPECT_EQ(written.icons[0], image);
  // Bytes 4 and 5 of a group hold its image count, low byte first.
  EXPECT_EQ(written.group.substr(4, 2), std::string("\1\0", 2));  // a group of one

  // Without an icon the engine image is written as it is.
  s.uninstaller_icon.Clear();
  // The uninstaller from the first call is still there but not in use, so it is overwritten
  // directly. The bytes must match the engine exactly, with nothing left of the icon set before.
  PlaceUninstaller();
  EXPECT_EQ(ReadHostFile(Bytes(path)), engine);
}

}  // namespace
}  // namespace install
