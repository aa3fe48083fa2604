// The uninstallation road seen from outside: products are installed by installers built from
// small projects, then removed through the command line that their uninstall key holds (or
// through Wine's own uninstaller tool), and what is left is compared with what was there before.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine_process.h"

namespace install {
namespace {

constexpr int kTimeoutMs = 60000;
// The self-deleting batch waits a few seconds before it removes the folders.
constexpr int kBatchTimeoutMs = 30000;
constexpr char kSharedDlls[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// A project that installs every file of payload/ (with its subfolders) into C:\VT\<folder>
// (or into the folder itself when it is a full path), uninstalled silently (F1 0x200); extra goes
// after the options.
std::string Project(const std::string& name, const std::string& folder,
                    const std::string& extra = "", bool silent = true) {
  const std::string install_dir = folder.find(':') != std::string::npos ? folder
                                                                         : "C:\\VT\\" + folder;
  return "[product]\n"
         "name = \"" + name + "\"\n"
         "version = \"1.0\"\n"
         "publisher = \"Vantorell Tests\"\n"
         "registry_key = \"VT Tests\\\\" + name + "\"\n"
         "[folders]\n"
         "install_dir = '" + install_dir + "'\n"
         "[options]\n"
         "silent_uninstall = " + (silent ? "true" : "false") + "\n" +
         extra +
         "[[file]]\n"
         "source = \"payload\"\n";
}

// The nested payload of the scenarios.
void AddNestedPayload(const ProjectFolder& project) {
  project.Add("payload/readme.txt", "read me\r\n");
  project.Add("payload/bin/tool.dat", std::string(3000, 't'));
  project.Add("payload/bin/lib/deep/core.dat", std::string(700, 'c'));
  project.Add("payload/docs/guide.txt", "guide\r\n");
}

void Install(const std::string& installer) {
  DWORD code = 99;
  ASSERT_TRUE(RunToExit(installer, "/a", kTimeoutMs, &code)) << "the installer did not end";
  EXPECT_EQ(code, 1u);
}

// Runs "UninstallString" as the system's list of programs would, and waits for its end; the
// uninstallation's exit code is 0 whether or not it finished.
void RunUninstallString(const std::string& uninstall_name) {
  const std::string command = UninstallValue(uninstall_name, "UninstallString");
  ASSERT_FALSE(command.empty()) << "no UninstallString for " << uninstall_name;
  const std::string program = UninstallerPath(uninstall_name);
  ASSERT_FALSE(program.empty()) << command;
  const std::string tail = command.substr(program.size() + 2);
  DWORD code = 99;
  ASSERT_TRUE(RunToExit(program, tail, kTimeoutMs, &code)) << "the uninstaller did not end";
  EXPECT_EQ(code, 0u);
}

// The lines of a text without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = text.find_first_not_of("\r\n", end);
    if (start == std::string::npos) break;
  }
  return lines;
}

TEST(UninstallE2E, RemovesNestedFilesAndTheBatchRemovesTheUninstallerAndFolders) {
  ProjectFolder project("uninstall-nested");
  AddNestedPayload(project);
  project.Add("desk/note.txt", "a file on the desktop\r\n");
  // A file in a folder of its own on the desktop.
  const std::string desk_file =
      "[[file]]\n"
      "source = \"desk/note.txt\"\n"
      "destination = '%DesktopDir%\\VT Nested Desk\\Sub\\note.txt'\n";
  Install(project.Build(Project("Nested Product", "Nested") + desk_file, "nested"));
  ASSERT_TRUE(PathExists("C:\\VT\\Nested\\bin\\lib\\deep\\core.dat"));
  char profile[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableA("USERPROFILE", profile, sizeof(profile)), 0u);
  const std::string desktop = std::string(profile) + "\\Desktop";
  ASSERT_TRUE(PathExists(desktop + "\\VT Nested Desk\\Sub\\note.txt"))
      << ReadFileText("C:\\VT\\Nested\\Uninstall\\Uninstall.DAT");
  // The desktop is empty apart from the product's folder, so that nothing but the folder guard
  // keeps it when the emptied folders are walked up.
  ASSERT_EQ(std::vector<std::string>{"VT Nested Desk\\"}, ListFolder(desktop));
  const std::string uninstaller = UninstallerPath("Nested Product");
  ASSERT_TRUE(PathExists(uninstaller)) << uninstaller;
  // A file of the user's beside the product's files keeps its folder.
  ASSERT_TRUE(WriteFileBytes("C:\\VT\\Nested\\docs\\my notes.txt", "mine"));

  RunUninstallString("Nested Product");

  EXPECT_FALSE(ProductKeyExists("Nested Product"));
  EXPECT_FALSE(PathExists("C:\\VT\\Nested\\readme.txt"));
  EXPECT_FALSE(PathExists("C:\\VT\\Nested\\bin\\tool.dat"));
  EXPECT_FALSE(PathExists("C:\\VT\\Nested\\bin\\lib\\deep\\core.dat"));
  EXPECT_FALSE(PathExists("C:\\VT\\Nested\\docs\\guide.txt"));
  EXPECT_TRUE(PathExists("C:\\VT\\Nested\\docs\\my notes.txt"));
  EXPECT_FALSE(PathExists("C:\\VT\\Nested\\Uninstall\\Uninstall.DAT"));
  EXPECT_FALSE(PathExists("C:\\VT\\Nested\\Uninstall\\Install.LOG"));
  EXPECT_FALSE(PathExists(desktop + "\\VT Nested Desk"));
  EXPECT_TRUE(PathExists(desktop));
  // After the process ended the batch takes the uninstaller and the emptied uninstall folder.
  EXPECT_TRUE(WaitUntilGone(uninstaller, kBatchTimeoutMs)) << uninstaller;
  EXPECT_TRUE(WaitUntilGone("C:\\VT\\Nested\\Uninstall", kBatchTimeoutMs));
  EXPECT_TRUE(PathExists("C:\\VT\\Nested\\docs\\my notes.txt"));
  RemoveTree("C:\\VT\\Nested");
}

TEST(UninstallE2E, ASharedFileCountedByTwoProductsStaysUntilTheLastGoes) {
  // Windows always has the SharedDLLs key; a fresh Wine prefix does not.
  HKEY shared = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls, 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &shared, nullptr));
  RegCloseKey(shared);
  const std::string library = "C:\\VT\\Shared Files\\common.dat";
  const std::string shared_file =
      "[[file]]\n"
      "source = \"common/common.dat\"\n"
      "kind = \"shared\"\n"
      "destination = 'C:\\VT\\Shared Files\\common.dat'\n";
  ProjectFolder project("uninstall-shared");
  project.Add("payload/first.txt", "one\r\n");
  project.Add("common/common.dat", std::string(2000, 's'));
  Install(project.Build(Project("Shared One", "SharedOne") + shared_file, "one"));
  Install(project.Build(Project("Shared Two", "SharedTwo") + shared_file, "two"));
  std::vector<RegistryValue> counts;
  ASSERT_TRUE(ReadRegistryKey(HKEY_LOCAL_MACHINE, kSharedDlls, &counts));
  const RegistryValue* count = FindValue(counts, library);
  ASSERT_NE(count, nullptr) << RegQuery(std::string("HKLM\\") + kSharedDlls);
  ASSERT_EQ(2u, count->Number());

  RunUninstallString("Shared One");

  EXPECT_FALSE(ProductKeyExists("Shared One"));
  EXPECT_TRUE(PathExists(library));
  ASSERT_TRUE(ReadRegistryKey(HKEY_LOCAL_MACHINE, kSharedDlls, &counts));
  count = FindValue(counts, library);
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(1u, count->Number());

  RunUninstallString("Shared Two");

  EXPECT_FALSE(ProductKeyExists("Shared Two"));
  EXPECT_FALSE(PathExists(library));
  ASSERT_TRUE(ReadRegistryKey(HKEY_LOCAL_MACHINE, kSharedDlls, &counts));
  EXPECT_EQ(FindValue(counts, library), nullptr);
  RemoveTree("C:\\VT\\SharedOne");
  RemoveTree("C:\\VT\\SharedTwo");
  RemoveTree("C:\\VT\\Shared Files");
}

TEST(UninstallE2E, AHeldFileKeepsTheProductUntilASecondUninstallation) {
  ProjectFolder project("uninstall-held");
  AddNestedPayload(project);
  Install(project.Build(Project("Held Product", "Held"), "held"));
  const std::string held = "C:\\VT\\Held\\bin\\tool.dat";
  ASSERT_TRUE(PathExists(held));
  {
    FileHolder holder;
    ASSERT_TRUE(holder.Hold(held));

    RunUninstallString("Held Product");

    EXPECT_TRUE(PathExists(held));
    EXPECT_FALSE(PathExists("C:\\VT\\Held\\readme.txt"));
    EXPECT_TRUE(ProductKeyExists("Held Product"));
    // The record now names only the held file.
    std::vector<std::string> files;
    for (const std::string& line :
         Lines(ReadFileText("C:\\VT\\Held\\Uninstall\\Uninstall.DAT"))) {
      if (line == "[Strings]") break;
      if (!line.empty() && line[0] != '~' && line[0] != '!') files.push_back(line);
    }
    EXPECT_EQ(std::vector<std::string>{held}, files);
  }

  RunUninstallString("Held Product");

  EXPECT_FALSE(PathExists(held));
  EXPECT_FALSE(ProductKeyExists("Held Product"));
  EXPECT_FALSE(PathExists("C:\\VT\\Held\\Uninstall\\Uninstall.DAT"));
  RemoveTree("C:\\VT\\Held");
}

// Text n of the "[Strings]" section of an uninstall record.
std::string RecordString(const std::string& record, int n) {
  const std::string entry = "\r\n~" + std::to_string(n) + "\r\n";
  const size_t at = record.find(entry);
  if (at == std::string::npos) return "";
  const size_t start = at + entry.size();
  size_t end = record.find("\r\n~", start);
  if (end == std::string::npos) end = record.find("\r\n\r\n", start);
  return record.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(UninstallE2E, TheQuestionLetsTheUserKeepTheProductOrRemoveIt) {
  ProjectFolder project("uninstall-asked");
  project.Add("payload/readme.txt", "read me\r\n");
  Install(project.Build(Project("Asked Product", "Asked", "", /*silent=*/false), "asked"));
  const std::string record = ReadFileText("C:\\VT\\Asked\\Uninstall\\Uninstall.DAT");
  const std::string question = RecordString(record, 53);
  const std::string question_caption = RecordString(record, 55);
  ASSERT_FALSE(question_caption.empty()) << record;
  const std::string command = UninstallValue("Asked Product", "UninstallString");
  const std::string program = UninstallerPath("Asked Product");
  ASSERT_FALSE(program.empty()) << command;
  const std::string tail = command.substr(program.size() + 2);

  {
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(program, tail));
    std::string text;
    ui_driver::Window box;
    ASSERT_TRUE(WaitForMessageBox(run.id(), question_caption, kTimeoutMs, &text, &box));
    EXPECT_EQ(question, text);
    ASSERT_TRUE(AnswerMessageBox(box, IDNO));
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(1u, code);
  }
  EXPECT_TRUE(PathExists("C:\\VT\\Asked\\readme.txt"));
  EXPECT_TRUE(ProductKeyExists("Asked Product"));

  {
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(program, tail));
    std::string text;
    ui_driver::Window box;
    ASSERT_TRUE(WaitForMessageBox(run.id(), question_caption, kTimeoutMs, &text, &box));
    ASSERT_TRUE(AnswerMessageBox(box, IDYES));
    // The end: text 34 in a box captioned with text 15.
    ASSERT_TRUE(WaitForMessageBox(run.id(), RecordString(record, 15), kTimeoutMs, &text, &box));
    EXPECT_EQ(RecordString(record, 34), text);
    ASSERT_TRUE(AnswerMessageBox(box, IDOK));
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(0u, code);
  }
  EXPECT_FALSE(PathExists("C:\\VT\\Asked\\readme.txt"));
  EXPECT_FALSE(ProductKeyExists("Asked Product"));
  WaitUntilGone(program, kBatchTimeoutMs);
  RemoveTree("C:\\VT\\Asked");
}

// The opening checks name what is wrong and change nothing: a product that is not installed,
// and a key without "InstallLocation". Their boxes come before the record (and its texts) is
// read, so they carry the engine's own caption.
TEST(UninstallE2E, OpeningFailuresGiveTheirMessagesAndChangeNothing) {
  ProjectFolder project("uninstall-opening");
  project.Add("payload/readme.txt", "read me\r\n");
  Install(project.Build(Project("Opening Product", "Opening", "", /*silent=*/false), "opening"));
  const std::string program = UninstallerPath("Opening Product");
  ASSERT_FALSE(program.empty());

  struct Case {
    const char* name;
    std::string tail;
    std::string message;
  } cases[] = {
      {"missing product", "/u:\"Nobody Here\"", "No product named 'Nobody Here' is installed."},
      {"no InstallLocation", "/u:\"Opening Product\"",
       "The uninstall information for Opening Product is corrupt.\r\n\r\n"
       "The uninstallation cannot be performed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.message.find("corrupt") != std::string::npos) {
      HKEY key = nullptr;
      ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                                             UninstallKey("Opening Product").c_str(), 0,
                                             KEY_SET_VALUE, &key));
      EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, "InstallLocation"));
      RegCloseKey(key);
    }
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(program, c.tail));
    std::string text;
    ui_driver::Window box;
    ASSERT_TRUE(WaitForMessageBox(run.id(), "Error", kTimeoutMs, &text, &box));
    EXPECT_EQ(c.message, text);
    ASSERT_TRUE(AnswerMessageBox(box, IDOK));
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(PathExists("C:\\VT\\Opening\\readme.txt"));
    EXPECT_TRUE(PathExists("C:\\VT\\Opening\\Uninstall\\Uninstall.DAT"));
    EXPECT_TRUE(PathExists(program));
    EXPECT_FALSE(UninstallValue("Opening Product", "UninstallString").empty());
  }
  RemoveTree("C:\\VT\\Opening");
}

TEST(UninstallE2E, TheEndMessageNamesTheFilesThatCouldNotBeRemoved) {
  ProjectFolder project("uninstall-failed");
  AddNestedPayload(project);
  Install(project.Build(Project("Failed Product", "Failed", "", /*silent=*/false), "failed"));
  const std::string record = ReadFileText("C:\\VT\\Failed\\Uninstall\\Uninstall.DAT");
  const std::string failure_format = RecordString(record, 10);
  ASSERT_NE(failure_format.find("%s"), std::string::npos) << record;
  const std::string command = UninstallValue("Failed Product", "UninstallString");
  const std::string program = UninstallerPath("Failed Product");
  ASSERT_FALSE(program.empty()) << command;
  const std::string held = "C:\\VT\\Failed\\bin\\tool.dat";
  {
    FileHolder holder;
    ASSERT_TRUE(holder.Hold(held));
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(program, command.substr(program.size() + 2)));
    std::string text;
    ui_driver::Window box;
    ASSERT_TRUE(WaitForMessageBox(run.id(), RecordString(record, 55), kTimeoutMs, &text, &box));
    ASSERT_TRUE(AnswerMessageBox(box, IDYES));
    // Text 10 with its "%s" filled by one line per file: text 58, a blank and the path.
    std::string expected = failure_format;
    expected.replace(expected.find("%s"), 2, RecordString(record, 58) + " " + held + "\r\n");
    ASSERT_TRUE(WaitForMessageBox(run.id(), RecordString(record, 20), kTimeoutMs, &text, &box));
    EXPECT_EQ(expected, text);
    ASSERT_TRUE(AnswerMessageBox(box, IDOK));
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(0u, code);
  }
  EXPECT_TRUE(PathExists(held));
  EXPECT_FALSE(PathExists("C:\\VT\\Failed\\readme.txt"));
  EXPECT_TRUE(ProductKeyExists("Failed Product"));
  RemoveTree("C:\\VT\\Failed");
}

TEST(UninstallE2E, WinesOwnUninstallerToolRemovesTheProduct) {
  ProjectFolder project("uninstall-wine-tool");
  project.Add("payload/readme.txt", "read me\r\n");
  Install(project.Build(Project("Listed Product", "Listed"), "listed"));
  std::string listing;
  ASSERT_TRUE(CaptureOutput("uninstaller.exe --list", kTimeoutMs, &listing));
  // Wine lists an entry as "key|||display name".
  EXPECT_NE(listing.find("Listed Product|||Listed Product"), std::string::npos) << listing;

  std::string output;
  ASSERT_TRUE(CaptureOutput("uninstaller.exe --remove \"Listed Product\"", kTimeoutMs, &output));
  // The tool starts the uninstaller and may return before it ends.
  for (int waited = 0; waited < kTimeoutMs && ProductKeyExists("Listed Product"); waited += 250) {
    Sleep(250);
  }
  EXPECT_FALSE(ProductKeyExists("Listed Product")) << output;
  EXPECT_FALSE(PathExists("C:\\VT\\Listed\\readme.txt"));
  ASSERT_TRUE(CaptureOutput("uninstaller.exe --list", kTimeoutMs, &listing));
  EXPECT_EQ(listing.find("Listed Product"), std::string::npos) << listing;
  RemoveTree("C:\\VT\\Listed");
}

// --- the pristine check ---------------------------------------------------------------------

// Every path below folder (folders end with a backslash), with the file sizes.
void ListTree(const std::string& folder, std::set<std::string>* out) {
  WIN32_FIND_DATAA found;
  const HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out->insert(path + "\\");
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) ListTree(path, out);
    } else {
      out->insert(path + " " + std::to_string(found.nFileSizeLow));
    }
  } while (FindNextFileA(find, &found));
  FindClose(find);
}

// Whether a registry key of a snapshot is something that Wine changes by itself: the system
// parameters that its window code writes when a program first opens a window. (The test's
// projects live in a folder made before the first snapshot and removed after the last, and the
// batch files delete themselves.)
bool KeyChangesByItself(const std::string& heading) {
  return heading.find("\\Software\\Wine\\Temporary System Parameters") != std::string::npos;
}

// Whether a file of a snapshot is something that the system leaves by itself: the precompiled
// form (.pnf) that Wine's setup library makes of a copied driver package and, unlike Windows,
// keeps when the package is uninstalled.
bool FileStaysByItself(const std::string& line) {
  const std::string folder = "C:\\windows\\inf\\";
  if (line.compare(0, folder.size(), folder) != 0) return false;
  const size_t end = line.rfind(' ');
  return end != std::string::npos && end >= 4 && line.compare(end - 4, 4, ".pnf") == 0;
}

// The registry exported by the system's reg tool, one line per key heading and per value (with
// its key), without what changes by itself, and the file listing of drive C.
std::set<std::string> Snapshot() {
  std::set<std::string> lines;
  char temp[MAX_PATH];
  GetTempPathA(sizeof(temp), temp);
  const std::string file = std::string(temp) + "vt-pristine.reg";
  for (const char* root : {"HKLM\\Software", "HKCU\\Software"}) {
    DWORD code = 1;
    std::string output;
    DeleteFileA(file.c_str());
    EXPECT_TRUE(CaptureOutput(std::string("reg.exe export ") + root + " \"" + file + "\" /y",
                              kTimeoutMs, &output, &code));
    EXPECT_EQ(0u, code) << output;
    const std::string text = ReadFileText(file);
    // The export is UTF-16; the keys and values of the scenarios are ASCII.
    std::string narrow;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
      if (text[i + 1] == 0) narrow.push_back(text[i]);
    }
    std::string heading;
    for (const std::string& line : Lines(narrow)) {
      if (!line.empty() && line[0] == '[') heading = line;
      if (KeyChangesByItself(heading)) continue;
      lines.insert(line == heading ? heading : heading + " " + line);
    }
  }
  DeleteFileA(file.c_str());
  std::set<std::string> files;
  ListTree("C:", &files);
  for (const std::string& line : files) {
    if (!FileStaysByItself(line)) lines.insert(line);
  }
  // A snapshot without the Uninstall key or the Program Files folder did not read the system.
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

TEST(UninstallE2E, InstallingAndUninstallingLeavesTheSystemAsItWas) {
  ProjectFolder project("uninstall-pristine");
  AddNestedPayload(project);
  project.Add("common/vt-pristine.dat", std::string(100, 's'));
  project.Add("parts/vt-pristine.ttf", std::string(300, 'f'));
  project.Add("parts/vt-pristine.cpl", std::string(200, 'a'));
  project.Add("parts/vt-pristine.inf",
              "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=System\r\n"
              "ClassGuid={4D36E97D-E325-11CE-BFC1-08002BE10318}\r\nProvider=Vantorell Tests\r\n"
              "DriverVer=01/01/2020,1.0.0.0\r\n");
  project.Add("product.ico", IconFile({16, 32}));
  // Every part of an installation that exists so far, each into folders that exist already, so
  // that everything the installation makes is its own: the installation folder with nested
  // folders, the uninstall data with its log, record and the stripped uninstaller with the
  // product's icon, the uninstall key, a shared file with its count, a font in the Fonts folder
  // and key, a control-panel applet under Cpls, a driver package copied into the system's INF
  // folder.
  const std::string installer = project.Build(
      "[product]\n"
      "name = \"Pristine Product\"\n"
      "version = \"1.0\"\n"
      "publisher = \"Vantorell Tests\"\n"
      "registry_key = \"VT Tests\\\\Pristine Product\"\n"
      "[folders]\n"
      "install_dir = 'C:\\Pristine Product'\n"
      "uninstaller_icon = \"product.ico\"\n"
      "[options]\n"
      "silent_uninstall = true\n"
      "[[file]]\n"
      "source = \"payload\"\n"
      "[[file]]\n"
      "source = \"common/vt-pristine.dat\"\n"
      "kind = \"shared\"\n"
      "destination = 'C:\\Program Files\\Common Files\\vt-pristine.dat'\n"
      "[[file]]\n"
      "source = \"parts/vt-pristine.ttf\"\n"
      "kind = \"font\"\n"
      "font_name = \"VT Pristine Face (TrueType)\"\n"
      "[[file]]\n"
      "source = \"parts/vt-pristine.cpl\"\n"
      "kind = \"applet\"\n"
      "applet_name = \"VT Pristine Applet\"\n"
      "[[file]]\n"
      "source = \"parts/vt-pristine.inf\"\n"
      "kind = \"driver\"\n",
      "pristine");
  // Windows always has the SharedDLLs key; a fresh Wine prefix does not.
  HKEY shared = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls, 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &shared, nullptr));
  RegCloseKey(shared);
  const std::set<std::string> before = Snapshot();

  Install(installer);
  ASSERT_TRUE(ProductKeyExists("Pristine Product"));
  ASSERT_TRUE(PathExists("C:\\Program Files\\Common Files\\vt-pristine.dat"));
  ASSERT_TRUE(PathExists("C:\\windows\\Fonts\\vt-pristine.ttf"));
  ASSERT_TRUE(PathExists("C:\\windows\\inf\\vt-pristine.inf"));
  const std::string uninstaller = UninstallerPath("Pristine Product");
  RunUninstallString("Pristine Product");
  ASSERT_TRUE(WaitUntilGone(uninstaller, kBatchTimeoutMs)) << uninstaller;
  WaitUntilGone("C:\\Pristine Product", kBatchTimeoutMs);

  const std::set<std::string> after = Snapshot();
  EXPECT_EQ("", Difference(after, before)) << "left behind by the installation";
  EXPECT_EQ("", Difference(before, after)) << "taken away by the uninstallation";
}

}  // namespace
}  // namespace install
