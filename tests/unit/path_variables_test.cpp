/*
 * Checks two layers of path handling against made-up answers instead of a real Windows: the search
 * for a system folder through several sources, and the replacement of %Name% variables in a text.
 * FolderPath is run on FakeSources, whose maps play the shell, the registry and the environment;
 * ExpandPathVariables is run on FakeContext, which hands out installation values and folders
 * directly. The tests change the public fields of these fakes between calls, so an expectation
 * depends on the assignments above it in the same test. The helpers Folder and Expand turn results
 * into std::string for the comparisons.
 */
#include "engine/path_variables.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/system_folders.h"

namespace engine {
namespace {

// Copies by length and not up to the first NUL, so a stray NUL inside a result would make a
// comparison fail instead of being cut off.
std::string S(const core::String& s) { return std::string(s.Text(), s.Length()); }

// Answers of a made-up system: special folders by CSIDL, registry values by name; anything not
// given is empty.
class FakeSources : public FolderSources {
 public:
  // A test leaves an entry out, or clears the map, to make that source silent and let the next one
  // in the search order show itself.
  std::map<int, std::string> special;
  std::map<std::string, std::string> user, common, version;
  // These three are filled from the start, so a fresh object is a system whose shell and registry
  // say nothing but whose basic folders are known. The temporary folder ends in a backslash, as
  // the Windows call GetTempPath returns it.
  std::string web_root, windows = "C:\\WINDOWS", system = "C:\\WINDOWS\\system32",
                        temp = "C:\\TEMP\\";
  std::map<std::string, std::string> environment;
  // Decides the name of the system folder when SystemDirectory is empty: System32 when true,
  // System when false.
  bool nt = true;

  core::String SpecialFolder(int csidl) override { return Get(special, csidl); }
  core::String UserShellFolder(const char* name) override { return Get(user, name); }
  core::String CommonShellFolder(const char* name) override { return Get(common, name); }
  core::String VersionValue(const char* name) override { return Get(version, name); }
  core::String WebRootValue() override { return web_root.c_str(); }
  core::String WindowsDirectory() override { return windows.c_str(); }
  core::String SystemDirectory() override { return system.c_str(); }
  core::String TempPath() override { return temp.c_str(); }
  // %NAME% references of the environment map; undefined ones stay.
  core::String ExpandEnvironment(const core::String& text) override {
    // Works on a copy because the parameter is const; the caller's text keeps its references.
    core::String out(text);
    for (const auto& [name, value] : environment) {
      // The search ignores case, so "%systemroot%" is found by the entry "SystemRoot". Names are
      // taken in map order, and a value that itself held a later name would be expanded too.
      out.Replace(("%" + name + "%").c_str(), value.c_str(), core::FIND_NOCASE);
    }
    return out;
  }
  bool IsWindowsNT() override { return nt; }

 private:
  static core::String Get(const std::map<int, std::string>& m, int key) {
    auto it = m.find(key);
    return it == m.end() ? core::String() : core::String(it->second.c_str());
  }
  // An entry that is present but empty gives the same empty answer as a missing one; the
  // CommonFilesDir value further down relies on this.
  static core::String Get(const std::map<std::string, std::string>& m, const char* key) {
    auto it = m.find(key);
    return it == m.end() ? core::String() : core::String(it->second.c_str());
  }
};

std::string Folder(FakeSources& sources, SystemFolder folder) {
  return S(FolderPath(folder, sources));
}

// Removes the winning source step by step: first the shell's folder 5, then the registry value
// "Personal", until the fixed path is left.
TEST(SystemFolders, FirstSourceThatAnswersWins) {
  FakeSources s;
  s.special[5] = "C:\\Users\\u\\Documents";
  s.user["Personal"] = "D:\\Docs";
  EXPECT_EQ("C:\\Users\\u\\Documents", Folder(s, SystemFolder::Document));
  s.special.clear();
  EXPECT_EQ("D:\\Docs", Folder(s, SystemFolder::Document));
  s.user.clear();
  EXPECT_EQ("c:\\My Documents", Folder(s, SystemFolder::Document));
  // DocumentAll falls back to Document.
  EXPECT_EQ("c:\\My Documents", Folder(s, SystemFolder::DocumentAll));
  // The common registry value now takes precedence over the fallback to Document, and its trailing
  // backslash is dropped from the result.
  s.common["Common Documents"] = "C:\\Public\\Docs\\";
  EXPECT_EQ("C:\\Public\\Docs", Folder(s, SystemFolder::DocumentAll));
}

// Shell and registry are silent here. The comparison respects case, so a path starting with "c:"
// can be told from one built on the fake's "C:\WINDOWS".
TEST(SystemFolders, LastResortsOfAnEmptySystem) {
  FakeSources s;
  struct Row {
    SystemFolder folder;
    const char* path;
  };
  // Each "All" folder in this table ends at the same path as its per-user partner, since the last
  // resorts make no difference between the two.
  const Row rows[] = {
      {SystemFolder::Desktop, "C:\\WINDOWS\\Desktop"},
      {SystemFolder::DesktopAll, "C:\\WINDOWS\\Desktop"},
      {SystemFolder::Favorites, "C:\\WINDOWS\\Favorites"},
      {SystemFolder::FavoritesAll, "C:\\WINDOWS\\Favorites"},
      {SystemFolder::Fonts, "C:\\WINDOWS\\Fonts"},
      {SystemFolder::ProgramFiles, "c:\\Program Files"},
      {SystemFolder::CommonFiles, "c:\\Program Files\\Common Files"},
      // Application data goes to the Common Files folder when nothing else is known.
      {SystemFolder::AppData, "c:\\Program Files\\Common Files"},
      {SystemFolder::AppDataAll, "c:\\Program Files\\Common Files"},
      {SystemFolder::StartMenu, "C:\\WINDOWS\\Start Menu"},
      {SystemFolder::StartMenuAll, "C:\\WINDOWS\\Start Menu"},
      {SystemFolder::Programs, "C:\\WINDOWS\\Start Menu\\Programs"},
      {SystemFolder::ProgramsAll, "C:\\WINDOWS\\Start Menu\\Programs"},
      {SystemFolder::Startup, "C:\\WINDOWS\\Start Menu\\Programs\\StartUp"},
      {SystemFolder::StartupAll, "C:\\WINDOWS\\Start Menu\\Programs\\StartUp"},
      {SystemFolder::Device, "C:\\WINDOWS\\INF"},
      {SystemFolder::Media, "C:\\WINDOWS\\Media"},
      {SystemFolder::Windows, "C:\\WINDOWS"},
      {SystemFolder::System, "C:\\WINDOWS\\system32"},
      {SystemFolder::Temp, "C:\\TEMP"},
      {SystemFolder::Inetpub, "c:\\Inetpub"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.path, Folder(s, row.folder)) << row.path;
  }
  // From here on each step builds on the one before. With no system directory the path is made
  // from the Windows folder, and the capital S in "System32" tells it from the fake's own
  // "system32".
  s.system.clear();
  EXPECT_EQ("C:\\WINDOWS\\System32", Folder(s, SystemFolder::System));
  s.nt = false;
  EXPECT_EQ("C:\\WINDOWS\\System", Folder(s, SystemFolder::System));
  s.temp.clear();
  EXPECT_EQ("c:\\temp", Folder(s, SystemFolder::Temp));
  // The temporary folder loses its backslash even at a drive root.
  s.temp = "D:\\";
  // This differs from the Fonts folder in the next test, where "F:\" keeps its backslash.
  EXPECT_EQ("D:", Folder(s, SystemFolder::Temp));
}

TEST(SystemFolders, RegistryValuesAndTheirTrailingBackslash) {
  FakeSources s;
  s.version["ProgramFilesDir"] = "E:\\Apps\\";
  // An empty value counts as no answer, so Common Files is derived from the Program Files folder:
  // "E:\Apps\" loses its backslash and becomes "E:\Apps\Common Files".
  s.version["CommonFilesDir"] = "";
  s.user["Fonts"] = "F:\\";  // a bare root keeps its backslash
  EXPECT_EQ("E:\\Apps", Folder(s, SystemFolder::ProgramFiles));
  EXPECT_EQ("E:\\Apps\\Common Files", Folder(s, SystemFolder::CommonFiles));
  EXPECT_EQ("F:\\", Folder(s, SystemFolder::Fonts));
  // Registry paths are used as read: no environment expansion.
  s.environment["SystemRoot"] = "C:\\WINDOWS";
  // SystemRoot is defined at this point, so an expansion would have given "C:\WINDOWS\Media" and
  // failed the test.
  s.version["MediaPath"] = "%SystemRoot%\\Media";
  EXPECT_EQ("%SystemRoot%\\Media", Folder(s, SystemFolder::Media));
}

// Two folders can be derived from the third: cutting one level off "Common Startup" gives
// Programs, cutting two gives the Start Menu.
TEST(SystemFolders, CommonStartupLevels) {
  FakeSources s;
  s.common["Common Startup"] = "C:\\All\\Start Menu\\Programs\\Startup\\";
  EXPECT_EQ("C:\\All\\Start Menu", Folder(s, SystemFolder::StartMenuAll));
  EXPECT_EQ("C:\\All\\Start Menu\\Programs", Folder(s, SystemFolder::ProgramsAll));
  EXPECT_EQ("C:\\All\\Start Menu\\Programs\\Startup", Folder(s, SystemFolder::StartupAll));
  // Once the values of their own exist they win over the derived ones; the unrelated path
  // "C:\Menu" makes the difference visible.
  s.common["Common Start Menu"] = "C:\\Menu";
  s.common["Common Programs"] = "C:\\Menu\\P";
  EXPECT_EQ("C:\\Menu", Folder(s, SystemFolder::StartMenuAll));
  EXPECT_EQ("C:\\Menu\\P", Folder(s, SystemFolder::ProgramsAll));
}

TEST(SystemFolders, DevicePathAndWebRoot) {
  FakeSources s;
  s.environment["SystemRoot"] = "C:\\WINDOWS";
  // DevicePath is a list, and the part before the first semicolon is used. The lower-case "inf"
  // shows that it came from this value, as the last resort is spelt "INF".
  s.version["DevicePath"] = "%systemroot%\\inf;D:\\drivers";
  EXPECT_EQ("C:\\WINDOWS\\inf", Folder(s, SystemFolder::Device));
  // Only the first %SystemRoot% is replaced, and only when the variable is defined.
  s.version["DevicePath"] = "%SystemRoot%\\%SystemRoot%";
  EXPECT_EQ("C:\\WINDOWS\\%SystemRoot%", Folder(s, SystemFolder::Device));
  // An undefined variable is no failure: the reference stays in the path, and the registry value
  // still wins over the last resort.
  s.environment.clear();
  s.version["DevicePath"] = "%SystemRoot%\\inf";
  EXPECT_EQ("%SystemRoot%\\inf", Folder(s, SystemFolder::Device));
  // An empty first entry leads to the last resort; the second entry, "D:\drivers", is not tried.
  s.version["DevicePath"] = ";D:\\drivers";
  EXPECT_EQ("C:\\WINDOWS\\INF", Folder(s, SystemFolder::Device));

  s.environment["SystemDrive"] = "D:";
  // Unlike MediaPath, this value is expanded. Then the last folder is cut off, trailing backslash
  // or not: "D:\inetpub\wwwroot\" gives "D:\inetpub".
  s.web_root = "%SystemDrive%\\inetpub\\wwwroot\\";
  EXPECT_EQ("D:\\inetpub", Folder(s, SystemFolder::Inetpub));
}

// A letter counts only with a colon after it and comes back in upper case. An empty text, a digit,
// a network path and a lone "d" all give C.
TEST(SystemFolders, BootDriveLetter) {
  const struct {
    const char* value;
    char letter;
  } cases[] = {{"d:\\", 'D'}, {"E:", 'E'}, {"", 'C'}, {"1:\\", 'C'}, {"\\\\srv", 'C'}, {"d", 'C'}};
  for (const auto& c : cases) EXPECT_EQ(c.letter, BootDriveLetterOf(c.value)) << c.value;
}

// A made-up installation: every folder is "<Name>" so that each row's folder is visible.
class FakeContext : public PathVariableContext {
 public:
  // Installation, installer and boot drive have the different letters D, E and C, so a variable
  // that took the wrong source would show in the result.
  std::string install_dir = "D:\\Apps\\Tool", subdir, shared = "C:\\Shared", product = "Tool",
              version = "1.2", installer = "E:\\dl\\setup.exe";
  bool x64 = false;
  char boot = 'C';
  // When false, ExpandEnvironment fails before it has changed anything in the text.
  bool environment_ok = true;
  std::map<std::string, std::string> environment = {{"USERPROFILE", "C:\\Users\\u"}};
  std::map<SystemFolder, std::string> folders = {{SystemFolder::Windows, "C:\\WINDOWS"}};
  int folder_queries = 0;

  // A folder without an entry answers with its enumerator's number, such as "<20>". The expected
  // strings below therefore depend on the numbering of SystemFolder and must follow when an
  // enumerator is inserted or moved.
  core::String Folder(SystemFolder folder) override {
    ++folder_queries;
    auto it = folders.find(folder);
    return it == folders.end() ? core::String::Formatted("<%d>", static_cast<int>(folder))
                               : core::String(it->second.c_str());
  }
  bool Is64BitWindows() override { return x64; }
  char BootDriveLetter() override { return boot; }
  core::String InstallerFilepath() override { return installer.c_str(); }
  core::String InstallDir() override { return install_dir.c_str(); }
  core::String UninstallSubdir() override { return subdir.c_str(); }
  core::String SharedDir() override { return shared.c_str(); }
  core::String ProductName() override { return product.c_str(); }
  core::String Version() override { return version.c_str(); }
  bool ExpandEnvironment(core::String* text) override {
    if (!environment_ok) return false;
    for (const auto& [name, value] : environment) {
      text->Replace(("%" + name + "%").c_str(), value.c_str(), core::FIND_NOCASE);
    }
    return true;
  }
};

// The text is copied first, so table rows stay unchanged. Pass a result pointer when the success
// flag matters; without it the flag is dropped.
std::string Expand(FakeContext& context, const char* text, bool* result = nullptr) {
  core::String s(text);
  const bool ok = ExpandPathVariables(&s, context);
  if (result != nullptr) *result = ok;
  return S(s);
}

// Requires strictly rising names without regard to case, which also rules out duplicates. The
// replacement runs through the table once, so the order decides which names inside inserted values
// are still replaced.
TEST(PathVariables, TableIsInReplacementOrder) {
  for (int i = 1; i < kPathVariableCount; ++i) {
    EXPECT_LT(core::String(kPathVariableNames[i - 1]).CompareNoCase(kPathVariableNames[i]), 0)
        << kPathVariableNames[i];
  }
}

TEST(PathVariables, ValuesOfTheInstallationAndTheInstaller) {
  FakeContext c;
  // %InstallDrive% and %BootDrive% end in a colon while %InstallerDrive% is the bare letter. Names
  // match in any case; an unknown name, or one without its closing percent sign, stays as written.
  const struct {
    const char* text;
    const char* expanded;
  } cases[] = {
      {"%INSTALLDIR%\\Data", "D:\\Apps\\Tool\\Data"},
      {"%InstallDrive%|%InstallerDrive%|%BootDrive%", "D:|E|C:"},
      {"%InstallerDir%|%InstallerFilename%|%InstallerFilepath%",
       "E:\\dl|setup.exe|E:\\dl\\setup.exe"},
      {"%ProductName% %Version% %SharedDir%", "Tool 1.2 C:\\Shared"},
      {"%UninstallDir%", "D:\\Apps\\Tool"},
      {"%Bits%", "32"},
      {"%WINDIR%|%USERPROFILE%\\x|%UNDEFINED%", "C:\\WINDOWS|C:\\Users\\u\\x|%UNDEFINED%"},
      {"%SMProgramsAllDir%%SMProgramsDir%%StartupAllDir%%StartupDir%%Temp%%SystemDir%",
       "<14><13><16><15><21><20>"},
      {"%InstallDir%%InstallDir", "D:\\Apps\\Tool%InstallDir"},
  };
  for (const auto& k : cases) EXPECT_EQ(k.expanded, Expand(c, k.text)) << k.text;

  c.subdir = "Data\\Uninstall";
  c.x64 = true;
  c.boot = 'F';
  // An installer at the root of a drive keeps the backslash in its folder: "D:\setup.exe" gives
  // "D:\", not "D:".
  c.installer = "D:\\setup.exe";
  EXPECT_EQ("D:\\Apps\\Tool\\Data\\Uninstall|64|F:|D:\\",
            Expand(c, "%UninstallDir%|%Bits%|%BootDrive%|%InstallerDir%"));
  // A network path has no drive.
  c.install_dir = "\\\\server\\share\\Tool";
  c.installer = "\\\\server\\share\\setup.exe";
  // The brackets make the two empty values visible.
  EXPECT_EQ("[][]", Expand(c, "[%InstallDrive%][%InstallerDrive%]"));
  // The system could not name the installer's file.
  c.installer.clear();
  EXPECT_EQ("||||", Expand(c, "%InstallerFilepath%|%InstallerDir%|%InstallerFilename%|"
                              "%InstallerDrive%|"));
  // Without an installation directory the uninstall folder is empty, not the bare subfolder.
  c.install_dir.clear();
  EXPECT_EQ("[]", Expand(c, "[%UninstallDir%]"));
}

TEST(PathVariables, EachFolderRowNamesItsFolder) {
  FakeContext c;
  // Beware of similar names: %ProgramsDir% is the Program Files folder, while the Start Menu's
  // program folder is %SMProgramsDir%.
  const struct {
    const char* name;
    SystemFolder folder;
  } rows[] = {
      {"%AppDataAllDir%", SystemFolder::AppDataAll}, {"%AppDataDir%", SystemFolder::AppData},
      {"%CommonDir%", SystemFolder::CommonFiles},   {"%DesktopAllDir%", SystemFolder::DesktopAll},
      {"%DesktopDir%", SystemFolder::Desktop},      {"%DeviceDir%", SystemFolder::Device},
      {"%DocumentAllDir%", SystemFolder::DocumentAll}, {"%DocumentDir%", SystemFolder::Document},
      {"%FavoritesAllDir%", SystemFolder::FavoritesAll}, {"%FavoritesDir%", SystemFolder::Favorites},
      {"%FontDir%", SystemFolder::Fonts},           {"%Inetpub%", SystemFolder::Inetpub},
      {"%MediaDir%", SystemFolder::Media},          {"%ProgramsDir%", SystemFolder::ProgramFiles},
      {"%SMProgramsAllDir%", SystemFolder::ProgramsAll}, {"%SMProgramsDir%", SystemFolder::Programs},
      {"%StartMenuAllDir%", SystemFolder::StartMenuAll}, {"%StartMenuDir%", SystemFolder::StartMenu},
      {"%StartupAllDir%", SystemFolder::StartupAll}, {"%StartupDir%", SystemFolder::Startup},
      {"%SystemDir%", SystemFolder::System},        {"%Temp%", SystemFolder::Temp},
  };
  for (const auto& row : rows) {
    // The value carries the row's own name, so a row connected to another folder would give a
    // "<number>" or another row's text.
    c.folders[row.folder] = std::string("[") + row.name + "]";
    // The folder's value still holds its own name: the row is not applied to what it inserted.
    EXPECT_EQ(c.folders[row.folder], Expand(c, row.name)) << row.name;
  }
}

TEST(PathVariables, TableOrderDecidesNestedNames) {
  FakeContext c;
  // WinDir sorts after InstallDir, so its row still meets the inserted text: "C:\%WinDir%\x"
  // becomes "C:\C:\WINDOWS\x".
  c.install_dir = "C:\\%WinDir%";
  EXPECT_EQ("C:\\C:\\WINDOWS\\x", Expand(c, "%InstallDir%\\x"));
  // Bits sorts before InstallDir, so its row has already run when the value arrives, and the name
  // remains.
  c.install_dir = "C:\\%Bits%";
  EXPECT_EQ("C:\\%Bits%", Expand(c, "%InstallDir%"));
  c.product = "A %ProductName% B";
  EXPECT_EQ("A %ProductName% B", Expand(c, "%ProductName%"));
  // A value inserted by a later row is not searched for earlier names either.
  c.version = "%AppDataDir%";
  EXPECT_EQ("%AppDataDir%", Expand(c, "%Version%"));
}

// The same context is used twice with a changed directory. A cached value would show the old path,
// or an old drive beside the new path.
TEST(PathVariables, ValuesAreAskedAnewAtEachExpansion) {
  FakeContext c;
  EXPECT_EQ("D:\\Apps\\Tool", Expand(c, "%InstallDir%"));
  c.install_dir = "E:\\Other";
  EXPECT_EQ("E:\\Other|E:", Expand(c, "%InstallDir%|%InstallDrive%"));
}

TEST(PathVariables, EnvironmentFailureKeepsTheReplacements) {
  FakeContext c;
  c.environment_ok = false;
  // Starts as true, so that the false below must have been set by the call.
  bool ok = true;
  EXPECT_EQ("D:\\Apps\\Tool\\%USERPROFILE%", Expand(c, "%InstallDir%\\%USERPROFILE%", &ok));
  EXPECT_FALSE(ok);
  c.environment_ok = true;
  EXPECT_EQ("plain", Expand(c, "plain", &ok));
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace engine
