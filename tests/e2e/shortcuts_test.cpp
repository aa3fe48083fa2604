// The shortcut step seen from outside: installers built from projects that use every kind of
// shortcut and place, installed silently; every link is then read back by a reader of its own
// (tests/tools lnkread: through the system's shell-link object and from the file's bytes by
// their documented layout), the desktop folder's
// Desktop.ini, attributes and icon, the uninstall record, the step log and the text copies are
// checked; the uninstallation then leaves the files of drive C as they were.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <shlobj.h>

#include "engine_process.h"

namespace install {
namespace {

constexpr int kTimeoutMs = 60000;
constexpr int kBatchTimeoutMs = 30000;

// A fixture program of the build (a small Windows program), as Wine sees it.
std::string FixtureProgram(const std::string& name) {
  std::string path = std::string(VANTORELL_FIXTURE_DIR) + "/" + name;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  std::string bytes;
  EXPECT_TRUE(ReadFileBytes(path, &bytes)) << path;
  return bytes;
}

std::string ShellFolder(int csidl) {
  char path[MAX_PATH] = {};
  EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE)) << csidl;
  return path;
}

// One link as the reader saw it.
struct LinkFields {
  bool loaded = false;
  // target, arguments, workdir, icon, iconindex, description, and the raw.* fields
  std::map<std::string, std::string> fields;
  std::string Field(const std::string& name) const {
    const auto found = fields.find(name);
    return found == fields.end() ? "<none>" : found->second;
  }
};

// Reads every link in one run of the reader.
std::map<std::string, LinkFields> ReadLinks(const std::vector<std::string>& links) {
  std::string command = "\"" + ToolPath("lnkread.exe") + "\"";
  for (const std::string& link : links) command += " \"" + link + "\"";
  std::string output;
  DWORD code = 99;
  EXPECT_TRUE(CaptureOutput(command, kTimeoutMs, &output, &code)) << command;
  std::map<std::string, LinkFields> read;
  LinkFields* current = nullptr;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (name == "link") {
      current = &read[value];
      current->loaded = true;
    } else if (current != nullptr) {
      current->fields[name] = value;
    }
  }
  for (auto& entry : read) {
    if (entry.second.fields.count("target") == 0) entry.second.loaded = false;
  }
  return read;
}

// What one link must hold.
struct ExpectedLink {
  std::string path;
  std::string target;
  std::string arguments;
  std::string workdir;
  std::string icon;
  int show;
};

void ExpectLinks(const std::vector<ExpectedLink>& expected) {
  std::vector<std::string> paths;
  for (const ExpectedLink& link : expected) paths.push_back(link.path);
  const std::map<std::string, LinkFields> read = ReadLinks(paths);
  for (const ExpectedLink& link : expected) {
    SCOPED_TRACE(link.path);
    const auto found = read.find(link.path);
    ASSERT_NE(found, read.end());
    const LinkFields& fields = found->second;
    ASSERT_TRUE(fields.loaded) << fields.Field("failed");
    // As the shell-link object reads it, and as the file's own bytes say.
    EXPECT_EQ(link.target, fields.Field("target"));
    EXPECT_EQ(link.arguments, fields.Field("arguments"));
    EXPECT_EQ(link.workdir, fields.Field("workdir"));
    EXPECT_EQ(link.icon, fields.Field("icon"));
    EXPECT_EQ("0", fields.Field("iconindex"));
    EXPECT_EQ("", fields.Field("description"));
    EXPECT_EQ("<none>", fields.Field("raw")) << "the file's layout does not hold";
    EXPECT_EQ(link.target, fields.Field("raw.target"));
    EXPECT_EQ(link.arguments, fields.Field("raw.arguments"));
    EXPECT_EQ(link.workdir, fields.Field("raw.workdir"));
    EXPECT_EQ(link.icon, fields.Field("raw.icon"));
    EXPECT_EQ("0", fields.Field("raw.iconindex"));
    EXPECT_EQ(std::to_string(link.show), fields.Field("raw.show"));
  }
}

void Install(const std::string& installer) {
  DWORD code = 99;
  ASSERT_TRUE(RunToExit(installer, "/a", kTimeoutMs, &code)) << "the installer did not end";
  EXPECT_EQ(code, 1u);
}

// Runs the uninstall key's "UninstallString" and waits until the self-deleting batch took the
// uninstaller.
void Uninstall(const std::string& uninstall_name) {
  const std::string command = UninstallValue(uninstall_name, "UninstallString");
  ASSERT_GT(command.size(), 2u) << "no UninstallString";
  const size_t end = command.find('"', 1);
  ASSERT_NE(end, std::string::npos) << command;
  const std::string program = command.substr(1, end - 1);
  DWORD code = 99;
  ASSERT_TRUE(RunToExit(program, command.substr(end + 2), kTimeoutMs, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(ProductKeyExists(uninstall_name));
  EXPECT_TRUE(WaitUntilGone(program, kBatchTimeoutMs)) << program;
}

// Every path below folder (folders end with a backslash) with the file sizes and attributes.
void ListTree(const std::string& folder, std::set<std::string>* out) {
  WIN32_FIND_DATAA found;
  const HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "\\" + name;
    const std::string attributes = " attributes " + std::to_string(found.dwFileAttributes);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out->insert(path + "\\" + attributes);
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) ListTree(path, out);
    } else {
      out->insert(path + " " + std::to_string(found.nFileSizeLow) + attributes);
    }
  } while (FindNextFileA(find, &found));
  FindClose(find);
}

std::set<std::string> FilesOfDriveC() {
  std::set<std::string> files;
  ListTree("C:", &files);
  EXPECT_GT(files.size(), 500u) << "the listing did not read the drive";
  return files;
}

std::string Difference(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::string text;
  for (const std::string& line : a) {
    if (b.count(line) == 0) text += "  " + line + "\n";
  }
  return text;
}

// The record lines of Uninstall.DAT (before its "[Strings]").
std::set<std::string> RecordLines(const std::string& record) {
  std::set<std::string> lines;
  size_t start = 0;
  while (start < record.size()) {
    size_t end = record.find("\r\n", start);
    if (end == std::string::npos) end = record.size();
    const std::string line = record.substr(start, end - start);
    if (line == "[Strings]") break;
    if (!line.empty()) lines.insert(line);
    start = end + 2;
  }
  return lines;
}

class ShortcutsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = ShellFolder(CSIDL_DESKTOPDIRECTORY);
    programs_ = ShellFolder(CSIDL_PROGRAMS);
    startup_ = ShellFolder(CSIDL_STARTUP);
    common_desktop_ = ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
    common_programs_ = ShellFolder(CSIDL_COMMON_PROGRAMS);
    common_startup_ = ShellFolder(CSIDL_COMMON_STARTUP);
  }

  std::string desktop_, programs_, startup_;
  std::string common_desktop_, common_programs_, common_startup_;
};

TEST_F(ShortcutsE2E, EveryPlaceForTheCurrentUserIsLinkedRecordedAndRemoved) {
  ProjectFolder project("shortcuts-user");
  project.Add("payload/tool.exe", FixtureProgram("versioned_2_0.exe"));
  project.Add("payload/bin/helper.exe", FixtureProgram("versioned_1_9.exe"));
  project.Add("payload/notes.txt", "notes\r\n");
  project.Add("extra/viewer.exe", FixtureProgram("versioned_1_9.exe"));
  project.Add("extra/starter.exe", FixtureProgram("versioned_1_9.exe"));
  const std::string folder_icon = IconFile({16, 32});
  project.Add("folder.ico", folder_icon);
  const std::string installer = project.Build(
      "[product]\n"
      "name = \"VT Links\"\n"
      "version = \"1.0\"\n"
      "publisher = \"VT Maker\"\n"
      "[folders]\n"
      "install_dir = 'C:\\VT\\Links'\n"
      "start_menu = 'VT Maker\\VT Links'\n"
      "desktop_folder = \"VT Links Folder\"\n"
      "desktop_folder_icon = \"folder.ico\"\n"
      "[options]\n"
      "silent_uninstall = true\n"
      "desktop_uninstall_shortcut = true\n"
      "uninstall_folder_shortcut = true\n"
      "start_menu_log_shortcut = true\n"
      "copy_readmes = true\n"
      "copy_licences = true\n"
      "log_source_names = true\n"
      "[install]\n"
      "root_shortcut_target = '%InstallDir%\\tool.exe'\n"
      "root_shortcut_name = \"<product> Root\"\n"
      "[[readme]]\n"
      "text = \"First readme of <product>\"\n"
      "[[readme]]\n"
      "text = \"Second readme\"\n"
      "[[licence]]\n"
      "text = \"The licence\"\n"
      "[[file]]\n"
      "source = \"payload\"\n"
      "[[file]]\n"
      "source = \"extra/viewer.exe\"\n"
      "desktop_shortcut = true\n"
      "start_menu_shortcut = true\n"
      "shortcut_name = \"Viewer\"\n"
      "shortcut_arguments = \"--view %InstallDir%\"\n"
      "shortcut_working_folder = '%InstallDir%\\bin'\n"
      "shortcut_icon = 'viewer.ico'\n"
      "[[file]]\n"
      "source = \"extra/starter.exe\"\n"
      "kind = \"startup\"\n"
      "shortcut_name = \"Starter\"\n"
      // In a sub-folder of the group and in the desktop folder, maximised.
      "[[shortcut]]\n"
      "target = '%InstallDir%\\tool.exe'\n"
      "name = 'Tools\\Editor'\n"
      "desktop = true\n"
      "arguments = '-edit \"%InstallDir%\\notes.txt\"'\n"
      "working_folder = '%InstallDir%\\bin'\n"
      "icon = '..\\tool.exe'\n"
      "show = \"maximized\"\n"
      // In the Startup folder, minimised; the target relative to the installation folder.
      "[[shortcut]]\n"
      "target = 'tool.exe'\n"
      "name = \"Start Me\"\n"
      "start_menu = false\n"
      "startup = true\n"
      "show = \"minimized\"\n"
      // In an extra folder, the target given in the arguments, the working folder a bare drive.
      "[[shortcut]]\n"
      "target = '%InstallDir%\\ignored.exe'\n"
      "name = \"Extra Helper\"\n"
      "start_menu = false\n"
      "extra_folder = 'C:\\VT\\Link Farm'\n"
      "arguments = '~\"%InstallDir%\\bin\\helper.exe\" -x'\n"
      "working_folder = 'C:'\n"
      // A name holding .lnk gets no extension; a missing working folder is the installation's.
      "[[shortcut]]\n"
      "target = '%InstallDir%\\notes.txt'\n"
      "name = \"Notes.lnk.Viewer\"\n"
      "start_menu = false\n"
      "extra_folder = 'C:\\VT\\Link Farm'\n"
      "working_folder = 'C:\\VT\\Missing'\n"
      // The default name (language string 38 with the target's file name).
      "[[shortcut]]\n"
      "target = '%InstallDir%\\tool.exe'\n"
      // Left behind at uninstallation.
      "[[shortcut]]\n"
      "target = '%InstallDir%\\tool.exe'\n"
      "name = \"Kept\"\n"
      "start_menu = false\n"
      "extra_folder = 'C:\\VT\\Kept Links'\n"
      "not_recorded = true\n"
      // A folder below a file cannot be made: a failure block, and the step goes on.
      "[[shortcut]]\n"
      "target = '%InstallDir%\\tool.exe'\n"
      "name = \"Broken\"\n"
      "start_menu = false\n"
      "extra_folder = '%InstallDir%\\notes.txt\\Sub'\n",
      "links");
  // The folder above the installation folder is not the product's.
  ASSERT_TRUE(MakeFolders("C:\\VT"));
  const std::set<std::string> before = FilesOfDriveC();

  Install(installer);

  const std::string dir = "C:\\VT\\Links";
  const std::string data = dir + "\\Uninstall";
  const std::string group = programs_ + "\\VT Maker\\VT Links";
  const std::string desk = desktop_ + "\\VT Links Folder";
  const std::string uninstaller = data + "\\Uninstall.exe";
  const std::string record = ReadFileText(data + "\\Uninstall.DAT");
  const std::string log = ReadFileText(data + "\\Install.LOG");
  EvidenceOnFailure evidence({{"Uninstall.DAT", record}, {"Install.LOG", log}});
  ExpectLinks({
      {desk + "\\Tools\\Editor.LNK", dir + "\\tool.exe", "-edit \"" + dir + "\\notes.txt\"",
       dir + "\\bin", dir + "\\tool.exe", SW_SHOWMAXIMIZED},
      {group + "\\Tools\\Editor.LNK", dir + "\\tool.exe", "-edit \"" + dir + "\\notes.txt\"",
       dir + "\\bin", dir + "\\tool.exe", SW_SHOWMAXIMIZED},
      {startup_ + "\\Start Me.LNK", dir + "\\tool.exe", "", dir, dir + "\\tool.exe",
       SW_SHOWMINNOACTIVE},
      {"C:\\VT\\Link Farm\\Extra Helper.LNK", dir + "\\bin\\helper.exe", "-x", "C:\\",
       dir + "\\bin\\helper.exe", SW_SHOWNORMAL},
      {"C:\\VT\\Link Farm\\Notes.lnk.Viewer", dir + "\\notes.txt", "", dir,
       dir + "\\notes.txt", SW_SHOWNORMAL},
      {group + "\\tool.exe.LNK", dir + "\\tool.exe", "", dir, dir + "\\tool.exe",
       SW_SHOWNORMAL},
      {"C:\\VT\\Kept Links\\Kept.LNK", dir + "\\tool.exe", "", dir, dir + "\\tool.exe",
       SW_SHOWNORMAL},
      // The installed files' own shortcuts.
      {desk + "\\Viewer.LNK", dir + "\\viewer.exe", "--view " + dir, dir + "\\bin",
       data + "\\viewer.ico", SW_SHOWNORMAL},
      {group + "\\Viewer.LNK", dir + "\\viewer.exe", "--view " + dir, dir + "\\bin",
       data + "\\viewer.ico", SW_SHOWNORMAL},
      {startup_ + "\\Starter.LNK", dir + "\\starter.exe", "", dir, dir + "\\starter.exe",
       SW_SHOWNORMAL},
      // The uninstaller's and the log's.
      {desk + "\\Uninstall VT Links.LNK", uninstaller, "/u:\"VT Links\"", dir, uninstaller,
       SW_SHOWNORMAL},
      {group + "\\Uninstall VT Links.LNK", uninstaller, "/u:\"VT Links\"", "", uninstaller,
       SW_SHOWNORMAL},
      {data + "\\Uninstall VT Links.LNK", uninstaller, "/u:\"VT Links\"", "", uninstaller,
       SW_SHOWNORMAL},
      {group + "\\Installation Log.LNK", data + "\\Install.LOG", "", dir,
       data + "\\Install.LOG", SW_SHOWNORMAL},
  });

  // The desktop folder: its icon written once into the uninstall-data folder and named in its
  // Desktop.ini, the folder a system folder, Desktop.ini hidden and system.
  std::string icon_bytes;
  ASSERT_TRUE(ReadFileBytes(data + "\\Desktop Icon.ico", &icon_bytes));
  EXPECT_EQ(folder_icon, icon_bytes);
  char value[MAX_PATH] = {};
  GetPrivateProfileStringA(".ShellClassInfo", "IconFile", "", value, sizeof(value),
                           (desk + "\\Desktop.ini").c_str());
  EXPECT_EQ(data + "\\Desktop Icon.ico", std::string(value));
  GetPrivateProfileStringA(".ShellClassInfo", "IconIndex", "", value, sizeof(value),
                           (desk + "\\Desktop.ini").c_str());
  EXPECT_EQ("0", std::string(value));
  EXPECT_NE(0u, GetFileAttributesA(desk.c_str()) & FILE_ATTRIBUTE_SYSTEM);
  const DWORD ini_attributes = GetFileAttributesA((desk + "\\Desktop.ini").c_str());
  ASSERT_NE(INVALID_FILE_ATTRIBUTES, ini_attributes);
  EXPECT_EQ(DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
            ini_attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  // Every desktop shortcut went into the folder, none onto the desktop itself.
  EXPECT_EQ(std::vector<std::string>{"VT Links Folder\\"}, ListFolder(desktop_));

  // The text copies: the two readmes numbered, the one licence plain, placeholders filled.
  EXPECT_EQ("First readme of VT Links", ReadFileText(dir + "\\readme1.txt"));
  EXPECT_EQ("Second readme", ReadFileText(dir + "\\readme2.txt"));
  EXPECT_EQ("The licence", ReadFileText(dir + "\\eula.txt"));
  EXPECT_FALSE(PathExists(dir + "\\readme.txt"));

  // The root shortcut is only for USB drives; C: is a fixed disk.
  EXPECT_FALSE(PathExists("C:\\VT Links Root.lnk"));

  // The record: the links and the folders they made, not the entry marked not recorded.
  const std::set<std::string> lines = RecordLines(record);
  for (const std::string& line : std::vector<std::string>{
           desk + "\\Desktop.ini", "~" + desk, data + "\\Desktop Icon.ico",
           desk + "\\Tools\\Editor.LNK", "~" + desk + "\\Tools",
           group + "\\Tools\\Editor.LNK", "~" + group + "\\Tools",
           startup_ + "\\Start Me.LNK",
           "C:\\VT\\Link Farm\\Extra Helper.LNK", "~C:\\VT\\Link Farm",
           "C:\\VT\\Link Farm\\Notes.lnk.Viewer", group + "\\tool.exe.LNK",
           desk + "\\Viewer.LNK", group + "\\Viewer.LNK", startup_ + "\\Starter.LNK",
           desk + "\\Uninstall VT Links.LNK", group + "\\Uninstall VT Links.LNK",
           data + "\\Uninstall VT Links.LNK", group + "\\Installation Log.LNK",
           dir + "\\readme1.txt", dir + "\\readme2.txt", dir + "\\eula.txt"}) {
    EXPECT_EQ(1u, lines.count(line)) << line;
  }
  for (const std::string& line : lines) {
    EXPECT_EQ(std::string::npos, line.find("Kept")) << line;
  }
  // The Startup folder itself is never recorded.
  EXPECT_EQ(0u, lines.count("~" + startup_));

  // The step log names each placed shortcut; the failure summary has the broken one's block.
  for (const std::string& line : std::vector<std::string>{
           "Desktop Folder Shortcut(Tools\\Editor) >>> " + desk + "\\Tools\\Editor.LNK",
           "Start Menu Shortcut(Tools\\Editor) >>> " + group + "\\Tools\\Editor.LNK",
           "Startup Shortcut(Start Me) >>> " + startup_ + "\\Start Me.LNK",
           "Shortcut(Extra Helper) >>> C:\\VT\\Link Farm\\Extra Helper.LNK",
           "Uninstaller Shortcut >>> " + group + "\\Uninstall VT Links.LNK",
           "Uninstaller Shortcut >>> " + data + "\\Uninstall VT Links.LNK"}) {
    EXPECT_NE(std::string::npos, log.find(line + "\r\n")) << line;
  }
  const size_t summary = log.find("*** FAILURE SUMMARY ***");
  ASSERT_NE(std::string::npos, summary);
  EXPECT_NE(std::string::npos, log.find(dir + "\\notes.txt\\Sub\\Broken.LNK", summary));
  EXPECT_EQ(std::string::npos, log.find("Extra Helper", summary));

  Uninstall("VT Links");

  // The entry marked not recorded stays; everything else is as it was.
  EXPECT_TRUE(PathExists("C:\\VT\\Kept Links\\Kept.LNK"));
  RemoveTree("C:\\VT\\Kept Links");
  WaitUntilGone(dir, kBatchTimeoutMs);
  EXPECT_FALSE(PathExists(group));
  EXPECT_FALSE(PathExists(programs_ + "\\VT Maker"));
  EXPECT_FALSE(PathExists(desk));
  EXPECT_TRUE(PathExists(desktop_));
  EXPECT_TRUE(PathExists(startup_));
  const std::set<std::string> after = FilesOfDriveC();
  EXPECT_EQ("", Difference(after, before)) << "left behind by the installation";
  EXPECT_EQ("", Difference(before, after)) << "taken away by the uninstallation";
  RemoveTree("C:\\VT");
}

TEST_F(ShortcutsE2E, AllUsersModeLinksIntoTheCommonFoldersAndTheirGroupGoes) {
  ProjectFolder project("shortcuts-common");
  project.Add("payload/tool.exe", FixtureProgram("versioned_2_0.exe"));
  // A shortcut straight onto the all-users desktop, none in a desktop folder; one into the
  // common Startup folder; the group's uninstaller shortcut for all users too.
  const std::string installer = project.Build(
      "[product]\n"
      "name = \"VT Common Links\"\n"
      "version = \"1.0\"\n"
      "publisher = \"VT Maker\"\n"
      "[folders]\n"
      "install_dir = 'C:\\VT\\Common Links'\n"
      "start_menu = 'VT Common Group'\n"
      "[options]\n"
      "silent_uninstall = true\n"
      "[install]\n"
      "shortcut_mode = 1\n"
      "[[file]]\n"
      "source = \"payload\"\n"
      "[[shortcut]]\n"
      "target = '%InstallDir%\\tool.exe'\n"
      "name = \"Common Tool\"\n"
      "desktop = true\n"
      "startup = true\n"
      "arguments = '--all'\n"
      // Straight into the all-users desktop as an extra folder: the record names the desktop
      // itself as the link's folder, which the uninstaller must leave even when it is empty.
      "[[shortcut]]\n"
      "target = '%InstallDir%\\tool.exe'\n"
      "name = \"Extra On Desktop\"\n"
      "start_menu = false\n"
      "extra_folder = '%DesktopAllDir%'\n",
      "common");
  ASSERT_TRUE(MakeFolders("C:\\VT"));
  const std::set<std::string> before = FilesOfDriveC();

  Install(installer);

  const std::string dir = "C:\\VT\\Common Links";
  const std::string group = common_programs_ + "\\VT Common Group";
  const std::string uninstaller = dir + "\\Uninstall\\Uninstall.exe";
  EvidenceOnFailure evidence(
      {{"Uninstall.DAT", ReadFileText(dir + "\\Uninstall\\Uninstall.DAT")},
       {"Install.LOG", ReadFileText(dir + "\\Uninstall\\Install.LOG")}});
  ExpectLinks({
      {common_desktop_ + "\\Common Tool.LNK", dir + "\\tool.exe", "--all", dir,
       dir + "\\tool.exe", SW_SHOWNORMAL},
      {group + "\\Common Tool.LNK", dir + "\\tool.exe", "--all", dir, dir + "\\tool.exe",
       SW_SHOWNORMAL},
      {common_startup_ + "\\Common Tool.LNK", dir + "\\tool.exe", "--all", dir,
       dir + "\\tool.exe", SW_SHOWNORMAL},
      {group + "\\Uninstall VT Common Links.LNK", uninstaller, "/u:\"VT Common Links\"", "",
       uninstaller, SW_SHOWNORMAL},
      {common_desktop_ + "\\Extra On Desktop.LNK", dir + "\\tool.exe", "", dir,
       dir + "\\tool.exe", SW_SHOWNORMAL},
  });
  EXPECT_NE(std::string::npos,
            ReadFileText(dir + "\\Uninstall\\Uninstall.DAT").find("~" + common_desktop_ + "\r\n"));
  EXPECT_FALSE(PathExists(desktop_ + "\\Common Tool.LNK"));
  EXPECT_FALSE(PathExists(programs_ + "\\VT Common Group"));

  Uninstall("VT Common Links");

  WaitUntilGone(dir, kBatchTimeoutMs);
  EXPECT_FALSE(PathExists(group));
  EXPECT_TRUE(PathExists(common_desktop_));
  EXPECT_TRUE(PathExists(common_startup_));
  const std::set<std::string> after = FilesOfDriveC();
  EXPECT_EQ("", Difference(after, before)) << "left behind by the installation";
  EXPECT_EQ("", Difference(before, after)) << "taken away by the uninstallation";
  RemoveTree("C:\\VT");
}

}  // namespace
}  // namespace install
