// The installation road seen from outside: installers built from small projects are run in
// automatic mode, and what they leave is read back as a person would find it: the files, the
// uninstall-data folder with Install.LOG, Uninstall.DAT and the uninstaller, the uninstall key,
// and Wine's own list of installed programs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "builder/project.h"
#include "engine_process.h"

namespace install {
namespace {

constexpr int kTimeoutMs = 60000;
const char kSeparator[] = "\r\n\r\n**********************************************\r\n";

// The lines of a text (split at "\r\n"; a last line without an end is kept).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs an installer with the tail and expects it to end by itself with exit code 1.
void Install(const std::string& installer, const std::string& tail) {
  DWORD code = 99;
  ASSERT_TRUE(RunToExit(installer, tail, kTimeoutMs, &code)) << "the installer did not end";
  EXPECT_EQ(code, 1u);
}

// A project of two files (readme.txt in the installation folder, tool.dat in its bin folder);
// product_keys go to [product], folder_keys to [folders], extra after the files.
std::string Project(const std::string& name, const std::string& version,
                    const std::string& extra = "", const std::string& product_keys = "",
                    const std::string& folder_keys = "") {
  return "[product]\n"
         "name = \"" + name + "\"\n"
         "version = \"" + version + "\"\n"
         "publisher = \"Vantorell Tests\"\n" +
         product_keys + "[folders]\n" + folder_keys +
         "[window]\n"
         "wizard_subtitle = \"Scenario subtitle\"\n"
         "[output]\n"
         "order = \"project\"\n"
         "[[file]]\n"
         "source = \"payload/readme.txt\"\n"
         "[[file]]\n"
         "source = \"payload/tool.dat\"\n"
         "folder = \"bin\"\n" +
         extra;
}

// A language text as the installer shows it: the placeholders filled in (the description is the
// product name unless the project gives one).
std::string Filled(std::string text, const std::string& product) {
  char windows[MAX_PATH];
  const std::string os(windows, GetWindowsDirectoryA(windows, sizeof(windows)));
  for (const auto& [placeholder, value] : {std::pair<std::string, std::string>{"<product>", product},
                                          {"<description>", product},
                                          {"<os>", os}}) {
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
      text.replace(at, placeholder.size(), value);
    }
  }
  return text;
}

// The numbers of the language strings that the uninstaller needs, in the record's order.
const int kUninstallerStrings[] = {10, 15, 20, 30, 34, 35, 39, 49, 53, 55, 56, 57, 58,
                                   59, 65, 67, 68, 69, 70, 71, 74, 79, 80, 99, 100, 101};

TEST(InstallE2E, FreshInstallationLeavesFilesLogRecordUninstallerAndKey) {
  ProjectFolder folder("install-fresh");
  folder.Add("payload/readme.txt", "read me, version one\r\n");
  folder.Add("payload/tool.dat", std::string(5000, 't'));
  builder::Project project;
  const std::string installer = folder.Build(Project("Alpha Tool", "2.15"), "alpha", &project);
  ASSERT_FALSE(installer.empty());
  const std::string dir = "C:\\VT\\Alpha";
  const std::string data = dir + "\\Uninstall";
  Install(installer, "/a /d:\"" + dir + "\"");

  EXPECT_EQ(ReadFileText(dir + "\\readme.txt"), "read me, version one\r\n");
  EXPECT_EQ(ReadFileText(dir + "\\bin\\tool.dat"), std::string(5000, 't'));
  EXPECT_EQ(ListFolder(data),
            (std::vector<std::string>{"Install.LOG", "Uninstall.DAT", "Uninstall.exe"}));

  const std::string log = ReadFileText(data + "\\Install.LOG");
  const std::string record = ReadFileText(data + "\\Uninstall.DAT");
  const EvidenceOnFailure evidence(
      {{"Install.LOG", log},
       {"Uninstall.DAT", record},
       {"uninstall key", RegQuery("HKLM\\" + UninstallKey("Alpha Tool"))}});

  // The uninstall key. Wine's registry keeps a key's values sorted by name, so the order in which
  // they were written cannot be seen here; their contents and types can.
  std::vector<RegistryValue> values;
  ASSERT_TRUE(ReadRegistryKey(HKEY_LOCAL_MACHINE, UninstallKey("Alpha Tool"), &values))
      << RegQuery("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
  const std::string uninstaller = "\"" + data + "\\Uninstall.exe\"";
  const int64_t flags = static_cast<int64_t>(
      (static_cast<uint64_t>(project.settings.F2) << 32) | project.settings.F1);
  const struct {
    const char* name;
    std::string text;
  } texts[] = {
      {"UninstallString", uninstaller + " /u:\"Alpha Tool\""},
      {"QuietUninstallString", uninstaller + " /a /u:\"Alpha Tool\""},
      {"DisplayName", "Alpha Tool"},
      {"InstallSource", installer},
      {"DisplayVersion", "2.15"},
      {"Publisher", "Vantorell Tests"},
      {"ProductStartMenu", "Vantorell Tests\\Alpha Tool"},
      {"ProductFlags", std::to_string(flags)},
      {"UninstallSubdir", "Uninstall"},
      {"TaskbarText", "Alpha Tool"},
      {"InstallLocation", dir},
  };
  for (const auto& expected : texts) {
    const RegistryValue* value = FindValue(values, expected.name);
    ASSERT_NE(value, nullptr) << expected.name;
    EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ)) << expected.name;
    // (The texts are written without their terminating zero, but the system's ANSI call counts
    // the zero that follows them in memory, so the stored size cannot show that.)
    EXPECT_EQ(value->Text(), expected.text) << expected.name;
  }
  const struct {
    const char* name;
    DWORD number;
  } numbers[] = {{"VersionMajor", 2}, {"VersionMinor", 15}};
  for (const auto& expected : numbers) {
    const RegistryValue* value = FindValue(values, expected.name);
    ASSERT_NE(value, nullptr) << expected.name;
    EXPECT_EQ(value->type, static_cast<DWORD>(REG_DWORD)) << expected.name;
    EXPECT_EQ(value->Number(), expected.number) << expected.name;
  }
  const RegistryValue* size = FindValue(values, "EstimatedSize");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->type, static_cast<DWORD>(REG_DWORD));
  EXPECT_GE(size->Number(), 8u);  // two files of at least one cluster each, and the uninstaller
  const RegistryValue* date = FindValue(values, "InstallDate");
  ASSERT_NE(date, nullptr);
  EXPECT_TRUE(std::regex_match(date->Text(),
                               std::regex("\\d{1,2}/\\d{1,2}/\\d{2} \\d{1,2}:\\d{2}:\\d{2}[ap]")))
      << date->Text();
  for (const char* name : {"ProductFonts", "SharedFiles", "UninstallBatch1", "UninstallBatch2",
                           "NotifyURL", "ShortcutMode", "BitmapSize", "BitmapTPI",
                           "StretchMode"}) {
    EXPECT_EQ(FindValue(values, name), nullptr) << name << " should not be there";
  }

  // Install.LOG: one report, its header line by line, the step log, the completion message.
  EXPECT_EQ(log.find(kSeparator), std::string::npos);
  const std::vector<std::string> lines = Lines(log);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "Installation log for: Alpha Tool");
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("Install date: \\d{1,2}-[A-Z][a-z]{2}-\\d{4} "
                                                    "\\d{1,2}:\\d{2}:\\d{2}[ap]")))
      << lines[1];
  EXPECT_EQ(lines[2], "Install type: New");
  EXPECT_EQ(lines[3], "Install location: " + dir);
  EXPECT_EQ(lines[4], "Installer version: 25.0");
  EXPECT_EQ(lines[5], "Product version: 2.15");
  EXPECT_EQ(lines[6].rfind("Operating system: Windows ", 0), 0u) << lines[6];
  EXPECT_EQ(lines[7], "");  // the header ends with an empty line
  EXPECT_EQ(log.find("Overwriting version: "), std::string::npos);
  EXPECT_EQ(log.find("*** FAILURE SUMMARY ***"), std::string::npos);
  EXPECT_TRUE(EndsWith(log, "\r\nInstallation Complete\r\n"));  // language string 43

  // Uninstall.DAT: the record lines of the product's files and folder and of the uninstaller's
  // shortcut in the Start-menu group (on by default), then the strings.
  const size_t strings = record.find("\r\n\r\n[Strings]\r\n");
  ASSERT_NE(strings, std::string::npos);
  std::vector<std::string> own;
  for (const std::string& line : Lines(record.substr(0, strings))) {
    if (line.find(data) == std::string::npos && !line.empty()) own.push_back(line);
  }
  ASSERT_EQ(own.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(own.begin(), own.begin() + 3),
            (std::vector<std::string>{dir + "\\readme.txt", "~" + dir + "\\bin",
                                      dir + "\\bin\\tool.dat"}));
  EXPECT_TRUE(EndsWith(own[3], "\\Vantorell Tests\\Alpha Tool\\Uninstall Alpha Tool.LNK"))
      << own[3];
  // Then the strings that the uninstaller needs, with the product filled in, and the subtitle;
  // nothing follows without associations, firewall exceptions, drivers or registry values.
  std::string expected = "\r\n\r\n[Strings]\r\n";
  for (int number : kUninstallerStrings) {
    expected += "~" + std::to_string(number) + "\r\n" +
                Filled(project.settings.strings[number][0].Text(), "Alpha Tool") + "\r\n";
  }
  expected += "~999\r\nScenario subtitle\r\n";
  EXPECT_EQ(record.substr(strings), expected);
}

TEST(InstallE2E, ReinstallationAppendsASecondReportOverTheFirst) {
  ProjectFolder folder("install-again");
  folder.Add("payload/readme.txt", "read me, version one\r\n");
  folder.Add("payload/tool.dat", "tool one");
  const std::string first = folder.Build(Project("Beta Tool", "1.0"), "beta1");
  folder.Add("payload/readme.txt", "read me, version two\r\n");
  folder.Add("payload/tool.dat", "tool two");
  const std::string second = folder.Build(Project("Beta Tool", "2014"), "beta2");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  const std::string dir = "C:\\VT\\Beta";
  Install(first, "/a /d:\"" + dir + "\"");
  const std::string first_log = ReadFileText(dir + "\\Uninstall\\Install.LOG");
  ASSERT_FALSE(first_log.empty());
  Install(second, "/a /d:\"" + dir + "\"");

  EXPECT_EQ(ReadFileText(dir + "\\readme.txt"), "read me, version two\r\n");
  EXPECT_EQ(ReadFileText(dir + "\\bin\\tool.dat"), "tool two");
  const std::string log = ReadFileText(dir + "\\Uninstall\\Install.LOG");
  const EvidenceOnFailure evidence({{"Install.LOG", log}});
  // The first report stays as it was; the second follows the separator.
  ASSERT_EQ(log.compare(0, first_log.size(), first_log), 0);
  EXPECT_EQ(Count(log, kSeparator), 1);
  EXPECT_EQ(log.find(kSeparator), first_log.size());
  const std::string report = log.substr(first_log.size() + std::strlen(kSeparator));
  const std::vector<std::string> lines = Lines(report);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "Installation log for: Beta Tool");
  EXPECT_EQ(lines[2], "Install type: Reinstall");
  EXPECT_EQ(lines[3], "Install location: " + dir);
  EXPECT_EQ(lines[5], "Product version: 2014");
  EXPECT_EQ(lines[6], "Overwriting version: 1.0");
  EXPECT_EQ(lines[7].rfind("Operating system: ", 0), 0u);
  EXPECT_EQ(Lines(first_log)[2], "Install type: New");

  // The key describes the last installation: a version without '.' has no major and minor.
  std::vector<RegistryValue> values;
  ASSERT_TRUE(ReadRegistryKey(HKEY_LOCAL_MACHINE, UninstallKey("Beta Tool"), &values));
  const RegistryValue* version = FindValue(values, "DisplayVersion");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->Text(), "2014");
  EXPECT_EQ(FindValue(values, "VersionMajor"), nullptr);
  EXPECT_EQ(FindValue(values, "VersionMinor"), nullptr);
}

TEST(InstallE2E, SettingsDecideWhatTheLogAndTheUninstallInformationHold) {
  const struct {
    const char* name;
    const char* version;
    const char* options;
    bool log;
    bool uninstall_information;
  } cases[] = {
      {"no-log", "1.0", "keep_log = false\n", false, true},
      {"no-uninstaller", "1.0", "uninstaller = false\n", true, false},
      {"no-version", "", "", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string product = std::string("Zeta ") + c.name;
    const std::string dir = std::string("C:\\VT\\Zeta-") + c.name;
    ProjectFolder folder(std::string("install-") + c.name);
    folder.Add("payload/readme.txt", "readme");
    folder.Add("payload/tool.dat", "tool");
    const std::string installer = folder.Build(
        Project(product, c.version, std::string("[options]\n") + c.options, "",
                "install_dir = '" + dir + "'\n"),
        "zeta");
    ASSERT_FALSE(installer.empty());
    Install(installer, "/a");
    EXPECT_EQ(ReadFileText(dir + "\\readme.txt"), "readme");
    const std::string log = ReadFileText(dir + "\\Uninstall\\Install.LOG");
    const EvidenceOnFailure evidence({{"Install.LOG", log}});
    std::vector<RegistryValue> values;
    EXPECT_EQ(ReadRegistryKey(HKEY_LOCAL_MACHINE, UninstallKey(product), &values),
              c.uninstall_information);
    EXPECT_EQ(PathExists(dir + "\\Uninstall\\Uninstall.exe"), c.uninstall_information);
    EXPECT_EQ(PathExists(dir + "\\Uninstall\\Uninstall.DAT"), c.uninstall_information);
    EXPECT_EQ(PathExists(dir + "\\Uninstall\\Install.LOG"), c.log);
    if (!c.log) continue;
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.find("\r\nInstall type: ") != std::string::npos, c.uninstall_information);
    // Without a version there is neither a log line nor a value for it.
    const bool versioned = *c.version != '\0';
    EXPECT_EQ(log.find("\r\nProduct version: ") != std::string::npos, versioned);
    if (c.uninstall_information) {
      EXPECT_EQ(FindValue(values, "DisplayVersion") != nullptr, versioned);
    }
    EXPECT_TRUE(EndsWith(log, "\r\nInstallation Complete\r\n"));
  }
}

// A drive letter that no drive of the system uses.
char MissingDrive() {
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'Q'; letter <= 'Y'; ++letter) {
    if ((drives & (1u << (letter - 'A'))) == 0) return letter;
  }
  return 0;
}

TEST(InstallE2E, FileForAMissingDriveIsNamedInTheFailureSummary) {
  const char drive = MissingDrive();
  ASSERT_NE(drive, 0);
  const std::string target = std::string(1, drive) + ":\\lost.txt";
  ProjectFolder folder("install-drive");
  folder.Add("payload/readme.txt", "kept");
  folder.Add("payload/tool.dat", "tool");
  folder.Add("payload/lost.txt", "lost");
  const std::string installer = folder.Build(
      Project("Delta Tool", "1.0",
              "[[file]]\nsource = \"payload/lost.txt\"\ndestination = '" + target + "'\n", "",
              "install_dir = 'C:\\VT\\Delta'\n"),
      "delta");
  ASSERT_FALSE(installer.empty());
  const std::string dir = "C:\\VT\\Delta";
  Install(installer, "/a");

  // The other files are installed all the same.
  EXPECT_EQ(ReadFileText(dir + "\\readme.txt"), "kept");
  const std::string log = ReadFileText(dir + "\\Uninstall\\Install.LOG");
  const EvidenceOnFailure evidence({{"Install.LOG", log}});
  const size_t summary = log.find("\r\n*** FAILURE SUMMARY ***\r\n");
  ASSERT_NE(summary, std::string::npos);
  EXPECT_NE(log.find("\r\nCould not write the file " + target + "\r\nDrive " +
                         std::string(1, drive) + ": is not present.\r\n",
                     summary),
            std::string::npos);
  // No replacement at the restart is tried for it.
  EXPECT_EQ(log.find("registered for replacement"), std::string::npos);
  EXPECT_EQ(log.find("Installation Complete"), std::string::npos);
}

// Whether the PE file has a section of that name.
bool HasSection(const std::string& bytes, const char* name) {
  if (bytes.size() < sizeof(IMAGE_DOS_HEADER)) return false;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
  if (static_cast<size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS32) > bytes.size()) return false;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes.data() + dos->e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    if (std::strncmp(reinterpret_cast<const char*>(section->Name), name, 8) == 0) return true;
  }
  return false;
}

// The raw bytes of a resource of the module in language 1033, or empty when it has none.
std::string Resource(HMODULE module, LPCSTR type, int id) {
  HRSRC found = FindResourceExA(module, type, MAKEINTRESOURCEA(id),
                                MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  if (found == nullptr) return std::string();
  const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
  return data == nullptr ? std::string() : std::string(data, SizeofResource(module, found));
}

// The languages in which the module holds group icon 1.
BOOL CALLBACK AddLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR list) {
  reinterpret_cast<std::vector<WORD>*>(list)->push_back(language);
  return TRUE;
}

TEST(InstallE2E, UninstallerIsTheStrippedEngineWithTheProductsIconOrACopy) {
  const std::string icon = IconFile({16, 32});
  const struct {
    const char* name;
    bool stripped;
  } cases[] = {{"stripped", true}, {"copy", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectFolder folder(std::string("install-uninstaller-") + c.name);
    folder.Add("payload/readme.txt", "readme");
    folder.Add("payload/tool.dat", "tool");
    folder.Add("product.ico", icon);
    const std::string product = std::string("Epsilon ") + c.name;
    const std::string dir = std::string("C:\\VT\\Epsilon-") + c.name;
    const std::string installer = folder.Build(
        Project(product, "1.0",
                std::string("[options]\nstripped_uninstaller = ") +
                    (c.stripped ? "true" : "false") + "\n",
                "",
                "install_dir = '" + dir + "'\nuninstaller_icon = \"product.ico\"\n"
                "uninstaller_name = \"Remove.exe\"\n"),
        "epsilon");
    ASSERT_FALSE(installer.empty());
    Install(installer, "/a");
    const std::string path = dir + "\\Uninstall\\Remove.exe";
    std::string placed, original;
    ASSERT_TRUE(ReadFileBytes(path, &placed)) << path;
    ASSERT_TRUE(ReadFileBytes(installer, &original));
    if (!c.stripped) {
      // A copy of the installer, payload and icon as they were.
      EXPECT_TRUE(placed == original) << "the uninstaller is not a copy of the installer";
      continue;
    }
    EXPECT_FALSE(HasSection(placed, ".setup"));
    EXPECT_TRUE(HasSection(original, ".setup"));
    EXPECT_LT(placed.size(), original.size());

    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    // Group icon 1 lists the two images of the icon file by their ids 1 and 2.
    const std::string group = Resource(module, reinterpret_cast<LPCSTR>(RT_GROUP_ICON), 1);
    ASSERT_EQ(group.size(), 6u + 2 * 14);
    EXPECT_EQ(group.substr(0, 6), std::string("\0\0\1\0\2\0", 6));
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      // The first 12 bytes of the file's directory entry, then the 16-bit id.
      EXPECT_EQ(group.substr(6 + 14 * i, 12), icon.substr(6 + 16 * i, 12));
      EXPECT_EQ(group.substr(6 + 14 * i + 12, 2), std::string(1, static_cast<char>(i + 1)) + '\0');
    }
    const std::string first_image = icon.substr(6 + 2 * 16, 40 + 16 * 16 * 4 + 16 * 4);
    EXPECT_TRUE(Resource(module, reinterpret_cast<LPCSTR>(RT_ICON), 1) == first_image);
    // The engine's own group is replaced, not joined by a second language.
    std::vector<WORD> languages;
    EnumResourceLanguagesA(module, reinterpret_cast<LPCSTR>(RT_GROUP_ICON), MAKEINTRESOURCEA(1),
                           &AddLanguage, reinterpret_cast<LONG_PTR>(&languages));
    EXPECT_EQ(languages, (std::vector<WORD>{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)}));
    FreeLibrary(module);
  }
}

TEST(InstallE2E, WinesInstalledProgramsListShowsTheProduct) {
  ProjectFolder folder("install-listed");
  folder.Add("payload/readme.txt", "readme");
  folder.Add("payload/tool.dat", "tool");
  const std::string installer = folder.Build(
      Project("Gamma Suite", "3.1", "", "uninstall_name = \"GammaKey\"\n",
              "install_dir = 'C:\\VT\\Gamma'\n"),
      "gamma");
  ASSERT_FALSE(installer.empty());
  Install(installer, "/a");
  std::string output;
  ASSERT_TRUE(CaptureOutput("uninstaller.exe --list", kTimeoutMs, &output));
  EXPECT_NE(output.find("GammaKey|||Gamma Suite\r\n"), std::string::npos) << output;
}

}  // namespace
}  // namespace install
