// Registry values, file associations and firewall exceptions seen from outside: a product with a
// value of every type, an association of a new file type and one that takes over an existing
// association, and firewall exceptions for ports and a program is installed; its keys are
// exported with the system's reg tool and compared, its documents are opened through the shell
// as a person would open them (start), and after its uninstallation the registry is compared
// with the one from before.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine_process.h"

namespace install {
namespace {

constexpr int kTimeoutMs = 60000;
constexpr char kProduct[] = "Registry Product";
constexpr char kFolder[] = "C:\\VT\\Registry";
constexpr char kOldFolder[] = "C:\\VT Old Opener";
constexpr char kDocuments[] = "C:\\VT Documents";

// The host path of a program of the build, as Wine sees it.
std::string FixturePath(const std::string& name) {
  std::string path = std::string(VANTORELL_FIXTURE_DIR) + "/" + name;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The lines of a text without their line ends (empty lines dropped).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The export of key (with its subkeys) by the system's reg tool, narrowed from UTF-16 (the keys
// and values of the scenario are ASCII); empty when the key is missing.
std::string Export(const std::string& key) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof(temp), temp);
  const std::string file = std::string(temp) + "vt-registry-export.reg";
  DeleteFileA(file.c_str());
  std::string output;
  DWORD code = 1;
  if (!CaptureOutput("reg.exe export \"" + key + "\" \"" + file + "\" /y", kTimeoutMs, &output,
                     &code) ||
      code != 0) {
    return std::string();
  }
  const std::string text = ReadFileText(file);
  DeleteFileA(file.c_str());
  std::string narrow;
  for (size_t i = 2; i + 1 < text.size(); i += 2) {  // after the byte-order mark
    if (text[i + 1] == 0 && text[i] != '\r') narrow.push_back(text[i]);
  }
  return narrow;
}

// Every key heading and value line of HKLM\Software and HKCU\Software (the classes included),
// each value line with its key, without what Wine changes by itself.
std::set<std::string> RegistrySnapshot() {
  std::set<std::string> lines;
  for (const char* root : {"HKLM\\Software", "HKCU\\Software"}) {
    const std::string text = Export(root);
    EXPECT_FALSE(text.empty()) << root;
    std::string heading;
    for (const std::string& line : Lines(text)) {
      if (line[0] == '[') heading = line;
      if (heading.find("\\Software\\Wine\\Temporary System Parameters") != std::string::npos) {
        continue;
      }
      lines.insert(line == heading ? heading : heading + " " + line);
    }
  }
  EXPECT_GT(lines.size(), 1000u);
  return lines;
}

std::string Difference(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::string text;
  for (const std::string& line : a) {
    if (b.count(line) == 0) text += "  " + line + "\n";
  }
  return text;
}

// An export as the reg tool writes it: the heading line, then each key's lines, each key followed
// by an empty line.
std::string Exported(const std::vector<std::vector<std::string>>& keys) {
  std::string text = "Windows Registry Editor Version 5.00\n\n";
  for (const std::vector<std::string>& key : keys) {
    for (const std::string& line : key) text += line + "\n";
    text += "\n";
  }
  return text;
}

// A REG_SZ value under HKEY_CLASSES_ROOT as another program writes it.
void SetClassValue(const std::string& key_path, const std::string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, key_path.c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "", 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(text.c_str()),
                                          static_cast<DWORD>(text.size() + 1)));
  RegCloseKey(key);
}

// Opens the document as the shell does (the system's start tool, waiting for the program it
// starts) and returns what the association's program wrote: its own path and the document's.
std::vector<std::string> OpenDocument(const std::string& document) {
  const std::string marker = document + ".opened";
  DeleteFileA(marker.c_str());
  std::string output;
  DWORD code = 1;
  EXPECT_TRUE(CaptureOutput("start.exe /wait \"" + document + "\"", kTimeoutMs, &output,
                            &code))
      << output;
  return Lines(ReadFileText(marker));
}

void RunUninstallString(const std::string& uninstall_name) {
  const std::string command = UninstallValue(uninstall_name, "UninstallString");
  ASSERT_FALSE(command.empty()) << "no UninstallString for " << uninstall_name;
  const std::string program = UninstallerPath(uninstall_name);
  ASSERT_FALSE(program.empty()) << command;
  DWORD code = 99;
  ASSERT_TRUE(RunToExit(program, command.substr(program.size() + 2), kTimeoutMs, &code));
  EXPECT_EQ(code, 0u);
}

// The lines of one section of Uninstall.DAT.
std::vector<std::string> RecordSection(const std::string& record, const std::string& heading) {
  std::vector<std::string> lines;
  bool inside = false;
  for (const std::string& line : Lines(record)) {
    if (line[0] == '[') {
      inside = line == heading;
    } else if (inside) {
      lines.push_back(line);
    }
  }
  return lines;
}

const char kProject[] =
    "[product]\n"
    "name = \"Registry Product\"\n"
    "version = \"1.0\"\n"
    "publisher = \"Vantorell Tests\"\n"
    "registry_key = \"VT Tests\\\\Registry Product\"\n"
    "[folders]\n"
    "install_dir = 'C:\\VT\\Registry'\n"
    "[options]\n"
    "silent_uninstall = true\n"
    "[[file]]\n"
    "source = \"bin/opener.exe\"\n"
    // A new file type, and the same type taking over an extension that has another.
    "[[association]]\n"
    "extension = \"vtdoc\"\n"
    "type = \"VT.Document\"\n"
    "description = \"VT document\"\n"
    "verb = \"open\"\n"
    "label = \"&Open with VT\"\n"
    "command = '\"%InstallDir%\\opener.exe\" \"%1\"'\n"
    "icon = '%InstallDir%\\opener.exe,0'\n"
    "default_verb = true\n"
    "[[association]]\n"
    "extension = \".vtold\"\n"
    "type = \"VT.Document\"\n"
    "description = \"VT document\"\n"
    "verb = \"open\"\n"
    "label = \"&Open with VT\"\n"
    "command = '\"%InstallDir%\\opener.exe\" \"%1\"'\n"
    "icon = '%InstallDir%\\opener.exe,0'\n"
    // A value of every type, under the product key (which the uninstaller removes with them)
    // and in the uninstall key.
    "[[registry]]\n"
    "path = '\\HKLM\\Software\\VT Tests\\Registry Product\\Name'\n"
    "value = \"Registry Product\"\n"
    "[[registry]]\n"
    "path = '\\HKLM\\Software\\VT Tests\\Registry Product\\Folder'\n"
    "type = \"expand\"\n"
    "value = '%InstallDir%\\data'\n"
    "[[registry]]\n"
    "path = '\\HKLM\\Software\\VT Tests\\Registry Product\\Settings\\Count'\n"
    "type = \"dword\"\n"
    "value = 42\n"
    "[[registry]]\n"
    "path = '\\HKLM\\Software\\VT Tests\\Registry Product\\Settings\\Unset'\n"
    "type = \"dword\"\n"
    "value = 0\n"
    "[[registry]]\n"
    "path = '\\HKLM\\Software\\VT Tests\\Registry Product\\Settings\\'\n"
    "value = \"the settings\"\n"
    "[[registry]]\n"
    "path = '\\HKCU\\Software\\VT Tests\\Registry Product\\User'\n"
    "value = '%InstallDir%'\n"
    "[[registry]]\n"
    "path = \"HelpLink\"\n"
    "value = \"http://example.com/help\"\n"
    // Firewall exceptions: both protocols of a port, a port that stays, the product's program.
    "[[firewall]]\n"
    "target = \"8080\"\n"
    "name = \"VT Server\"\n"
    "protocols = \"both\"\n"
    "[[firewall]]\n"
    "target = \"9090\"\n"
    "name = \"VT Kept\"\n"
    "keep = true\n"
    "[[firewall]]\n"
    "target = '%InstallDir%\\opener.exe'\n"
    "name = \"VT Opener\"\n";

TEST(RegistryE2E, ValuesAssociationsAndFirewallComeAndGo) {
  std::string opener;
  ASSERT_TRUE(ReadFileBytes(FixturePath("association_opener.exe"), &opener));
  // The user's association that the product takes over: .vtold documents open with another
  // copy of the program.
  ASSERT_TRUE(WriteFileBytes(std::string(kOldFolder) + "\\opener.exe", opener));
  SetClassValue(".vtold", "Old.Type");
  SetClassValue("Old.Type", "Old document");
  SetClassValue("Old.Type\\shell\\open\\command",
                "\"" + std::string(kOldFolder) + "\\opener.exe\" \"%1\"");
  ASSERT_TRUE(WriteFileBytes(std::string(kDocuments) + "\\letter.vtdoc", "new kind"));
  ASSERT_TRUE(WriteFileBytes(std::string(kDocuments) + "\\notes.vtold", "old kind"));
  ProjectFolder project("registry");
  project.Add("bin/opener.exe", opener);
  const std::string installer = project.Build(kProject, "registry");
  const std::set<std::string> before = RegistrySnapshot();

  DWORD code = 99;
  ASSERT_TRUE(RunToExit(installer, "/a", kTimeoutMs, &code));
  EXPECT_EQ(code, 1u);
  ASSERT_TRUE(ProductKeyExists(kProduct));
  const std::string log = ReadFileText(std::string(kFolder) + "\\Uninstall\\Install.LOG");
  const std::string record = ReadFileText(std::string(kFolder) + "\\Uninstall\\Uninstall.DAT");
  EvidenceOnFailure evidence({{"Install.LOG", log}, {"Uninstall.DAT", record}});

  // The product keys and their values.
  EXPECT_EQ(Export("HKLM\\Software\\VT Tests\\Registry Product"),
            Exported({{"[HKEY_LOCAL_MACHINE\\Software\\VT Tests\\Registry Product]",
                       // The engine leaves the terminating zero out of the size; the
                       // system's 8-bit call counts the zero that follows the text.
                       "\"Folder\"=hex(2):43,00,3a,00,5c,00,56,00,54,00,5c,00,52,00,65,00,67,00,"
                       "69,00,73,\\\n  00,74,00,72,00,79,00,5c,00,64,00,61,00,74,00,61,00,00,00",
                       "\"Name\"=\"Registry Product\""},
                      {"[HKEY_LOCAL_MACHINE\\Software\\VT Tests\\Registry Product\\Settings]",
                       "@=\"the settings\"",
                       "\"Count\"=dword:0000002a"}}));
  EXPECT_EQ(Export("HKCU\\Software\\VT Tests\\Registry Product"),
            Exported({{"[HKEY_CURRENT_USER\\Software\\VT Tests\\Registry Product]",
                       "\"User\"=\"C:\\\\VT\\\\Registry\""}}));
  EXPECT_EQ(UninstallValue(kProduct, "HelpLink"), "http://example.com/help");

  // The associations: the new extension, the taken-over one with its old type in the backup,
  // and the type with an empty backup beside each value the installation made.
  EXPECT_EQ(Export("HKCR\\.vtdoc"),
            Exported({{"[HKEY_CLASSES_ROOT\\.vtdoc]",
                       "@=\"VT.Document\"",
                       "\"Registry Product Backup\"=\"\""}}));
  EXPECT_EQ(Export("HKCR\\.vtold"),
            Exported({{"[HKEY_CLASSES_ROOT\\.vtold]",
                       "@=\"VT.Document\"",
                       "\"Registry Product Backup\"=\"Old.Type\""}}));
  EXPECT_EQ(Export("HKCR\\VT.Document"),
            Exported({{"[HKEY_CLASSES_ROOT\\VT.Document]",
                       "@=\"VT document\"",
                       "\"Registry Product Backup\"=\"\""},
                      {"[HKEY_CLASSES_ROOT\\VT.Document\\DefaultIcon]",
                       "@=\"C:\\\\VT\\\\Registry\\\\opener.exe,0\"",
                       "\"Registry Product Backup\"=\"\""},
                      {"[HKEY_CLASSES_ROOT\\VT.Document\\shell]",
                       "@=\"open\"",
                       "\"Registry Product Backup\"=\"\""},
                      {"[HKEY_CLASSES_ROOT\\VT.Document\\shell\\open]",
                       "@=\"&Open with VT\""},
                      {"[HKEY_CLASSES_ROOT\\VT.Document\\shell\\open\\command]",
                       "@=\"\\\"C:\\\\VT\\\\Registry\\\\opener.exe\\\" \\\"%1\\\"\"",
                       "\"Registry Product Backup\"=\"\""}}));
  EXPECT_EQ(RecordSection(record, "[Associations]"),
            (std::vector<std::string>{"vtdoc~!~VT.Document~!~open",
                                      ".vtold~!~VT.Document~!~open"}));

  // Both kinds of document open with the product's program now.
  const std::string program = std::string(kFolder) + "\\opener.exe";
  const std::string letter = std::string(kDocuments) + "\\letter.vtdoc";
  const std::string notes = std::string(kDocuments) + "\\notes.vtold";
  EXPECT_EQ(OpenDocument(letter), (std::vector<std::string>{program, letter}));
  EXPECT_EQ(OpenDocument(notes), (std::vector<std::string>{program, notes}));

  // Wine's firewall objects keep nothing: what shows is what the step asked and logged.
  EXPECT_EQ(RecordSection(record, "[Firewall]"),
            (std::vector<std::string>{"8080;VT Server;3;0",
                                      "%InstallDir%\\opener.exe;VT Opener;0;0"}));
  EXPECT_NE(log.find("Added firewall exception: TCP port 8080\r\n"
                     "Added firewall exception: UDP port 8080\r\n"
                     "Added firewall exception: TCP port 9090\r\n"
                     "Added firewall exception: " + program + "\r\n"),
            std::string::npos);

  RunUninstallString(kProduct);

  EXPECT_FALSE(ProductKeyExists(kProduct));
  EXPECT_EQ(Export("HKCR\\.vtdoc"), "");
  EXPECT_EQ(Export("HKCR\\VT.Document"), "");
  EXPECT_EQ(Export("HKCR\\.vtold"),
            Exported({{"[HKEY_CLASSES_ROOT\\.vtold]",
                       "@=\"Old.Type\""}}));
  // The old program opens its documents again.
  EXPECT_EQ(OpenDocument(notes),
            (std::vector<std::string>{std::string(kOldFolder) + "\\opener.exe", notes}));
  const std::set<std::string> after = RegistrySnapshot();
  EXPECT_EQ(Difference(before, after), "") << "gone since before the installation";
  EXPECT_EQ(Difference(after, before), "") << "new since before the installation";
  RemoveTree(kFolder);
  RemoveTree(kOldFolder);
  RemoveTree(kDocuments);
}

TEST(RegistryE2E, AFirewallLineWithoutFourFieldsStopsAsACorruptInstaller) {
  ProjectFolder project("registry-firewall");
  project.Add("payload/readme.txt", "read me");
  // The second line has no name: three fields.
  const std::string installer = project.Build(
      "[product]\n"
      "name = \"Damaged Firewall\"\n"
      "[folders]\n"
      "install_dir = 'C:\\VT\\Damaged Firewall'\n"
      "[install]\n"
      "firewall = \"8080;Web;1;0\\r\\n8081;;1;0\\r\\n\"\n"
      "[[file]]\n"
      "source = \"payload/readme.txt\"\n",
      "damaged");
  ASSERT_FALSE(installer.empty());
  EngineRun run;
  ASSERT_TRUE(run.StartProgram(installer, "/a"));
  ui_driver::Window box;
  std::string text;
  ASSERT_TRUE(WaitForMessageBox(run.id(), "Error", kTimeoutMs, &text, &box));
  EXPECT_EQ(text, Corrupt(90));
  ASSERT_TRUE(AnswerMessageBox(box, IDOK));
  DWORD code = 99;
  ASSERT_TRUE(run.WaitForExit(kTimeoutMs, &code));
  EXPECT_EQ(code, 1u);
  // The stop comes after the files and before the uninstall registration.
  EXPECT_EQ(ReadFileText("C:\\VT\\Damaged Firewall\\readme.txt"), "read me");
  EXPECT_FALSE(ProductKeyExists("Damaged Firewall"));
  RemoveTree("C:\\VT\\Damaged Firewall");
}

}  // namespace
}  // namespace install
