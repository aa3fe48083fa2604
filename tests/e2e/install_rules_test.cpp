// The file installation rules seen from outside: the folder is prepared with earlier files (their
// contents, dates and version resources chosen by the test), an installer built from a small
// project runs in automatic mode, and the files left behind, Install.LOG and Uninstall.DAT show
// which rule applied to each file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"

namespace install {
namespace {

constexpr int kTimeoutMs = 60000;

// The host path of a fixture of the build (a file with a version resource), as Wine sees it.
std::string FixturePath(const std::string& name) {
  std::string path = std::string(VANTORELL_FIXTURE_DIR) + "/" + name;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string Fixture(const std::string& name) {
  std::string bytes;
  EXPECT_TRUE(ReadFileBytes(FixturePath(name), &bytes)) << FixturePath(name);
  return bytes;
}

// Writes an earlier file with the given last write year.
void Place(const std::string& path, const std::string& bytes, int year) {
  ASSERT_TRUE(WriteFileBytes(path, bytes)) << path;
  ASSERT_TRUE(SetFileWriteTime(path, year, 6, 1)) << path;
}

// A [[file]] entry; keys are further "key = value" lines.
std::string FileEntry(const std::string& source, const std::string& keys) {
  return "[[file]]\nsource = \"" + source + "\"\ntime = 2020-06-01T12:00:00\n" + keys;
}

// The project's head: the product installs into dir by default.
std::string Header(const std::string& name, const std::string& dir) {
  return "[product]\nname = \"" + name +
         "\"\nversion = \"1.0\"\n[options]\nlog_source_names = true\n"
         "[folders]\nshared_path = \"VT Shared Rules\"\ninstall_dir = '" + dir + "'\n"
         "[output]\norder = \"project\"\n";
}

// Builds and runs the project's installer (into its default folder, dir) in automatic mode;
// returns Install.LOG.
std::string InstallInto(const ProjectFolder& folder, const std::string& toml,
                        const std::string& dir) {
  const std::string installer = folder.Build(toml, "rules");
  EXPECT_FALSE(installer.empty());
  if (installer.empty()) return std::string();
  DWORD code = 99;
  EXPECT_TRUE(RunToExit(installer, "/a", kTimeoutMs, &code));
  EXPECT_EQ(code, 1u);
  return ReadFileText(dir + "\\Uninstall\\Install.LOG");
}

bool HasLine(const std::string& text, const std::string& line) {
  return text.find(line + "\r\n") != std::string::npos;
}

TEST(InstallRulesE2E, OverwriteModesDecideWhetherAFileIsWritten) {
  const std::string dir = "C:\\VT\\Overwrite";
  const struct {
    const char* name;
    const char* mode;
    int earlier_year;  // 0: no earlier file
    bool replaced;     // the new contents are there afterwards
    const char* log;   // what the log says after the destination, or null
  } cases[] = {
      {"always.txt", "always", 2030, true, nullptr},
      {"exists-absent.txt", "if-exists", 0, false, nullptr},
      {"exists-present.txt", "if-exists", 2030, true, nullptr},
      {"absent-present.txt", "if-absent", 2010, false,
       " was not installed because it already exists."},
      {"absent-absent.txt", "if-absent", 0, true, nullptr},
      {"notnewer-newer.txt", "if-not-newer", 2030, false,
       " was not installed because the existing file is newer."},
      {"notnewer-older.txt", "if-not-newer", 2010, true, nullptr},
      // A read-only earlier file is replaced too: its attributes are cleared for the next try.
      {"read-only.txt", "always", 2030, true, nullptr},
  };
  ProjectFolder folder("rules-overwrite");
  std::string toml = Header("Overwrite Rules", dir);
  for (const auto& c : cases) {
    folder.Add(std::string("payload/") + c.name, std::string("new ") + c.name);
    toml += FileEntry(std::string("payload/") + c.name,
                      std::string("overwrite = \"") + c.mode + "\"\n");
    if (c.earlier_year != 0) Place(dir + "\\" + c.name, "earlier", c.earlier_year);
  }
  ASSERT_TRUE(SetFileAttributesA((dir + "\\read-only.txt").c_str(),
                                 FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  const std::string log = InstallInto(folder, toml, dir);
  const std::string record = ReadFileText(dir + "\\Uninstall\\Uninstall.DAT");
  const EvidenceOnFailure evidence({{"Install.LOG", log}});
  ASSERT_FALSE(log.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "\\" + c.name;
    const std::string expected =
        c.replaced ? std::string("new ") + c.name : c.earlier_year != 0 ? "earlier" : "";
    EXPECT_EQ(ReadFileText(path), expected);
    EXPECT_EQ(PathExists(path), c.replaced || c.earlier_year != 0);
    // Each written file is logged with its source name (log_source_names).
    EXPECT_EQ(HasLine(log, std::string(c.name) + " >>> " + path), c.replaced);
    if (c.log != nullptr) {
      EXPECT_TRUE(HasLine(log, path + c.log));
    }
  }
  // A file skipped because it does not exist leaves no word and no record; an existing file
  // that is kept still belongs to the product.
  EXPECT_EQ(log.find("exists-absent.txt"), std::string::npos);
  EXPECT_EQ(record.find("exists-absent.txt"), std::string::npos);
  EXPECT_TRUE(HasLine(record, dir + "\\absent-present.txt"));
  EXPECT_TRUE(HasLine(record, dir + "\\always.txt"));
}

std::string CommonFilesFolder() {
  std::vector<RegistryValue> values;
  ReadRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", &values);
  const RegistryValue* value = FindValue(values, "CommonFilesDir");
  return value == nullptr ? std::string() : value->Text();
}

std::string SystemFolder() {
  char path[MAX_PATH];
  const UINT length = GetSystemDirectoryA(path, sizeof(path));
  return std::string(path, length);
}

std::string FontsFolder() {
  char path[MAX_PATH];
  const UINT length = GetWindowsDirectoryA(path, sizeof(path));
  return std::string(path, length) + "\\Fonts";
}

TEST(InstallRulesE2E, KindRulesCompareDatesAndVersions) {
  const std::string dir = "C:\\VT\\Kinds";
  const std::string shared = CommonFilesFolder() + "\\VT Shared Rules";
  const std::string system = SystemFolder();
  const std::string fonts = FontsFolder();
  ASSERT_NE(shared, "\\VT Shared Rules");
  const std::string v19 = Fixture("versioned_1_9.exe");
  const std::string v20 = Fixture("versioned_2_0.exe");
  ASSERT_FALSE(v19.empty());
  ASSERT_FALSE(v20.empty());
  const std::string replaced = " is out of date and will be replaced.";
  const struct {
    const char* name;
    const char* kind;
    const char* version;  // the record's version text (kinds 6 to 9)
    std::string folder;
    std::string earlier;  // the earlier file's bytes
    int earlier_year;
    std::string record;   // the record's contents
    std::string log;      // what the log says after the destination
    bool written;
  } cases[] = {
      // Shared files: replaced only when the earlier file is older than the record.
      {"shared-newer.dat", "shared", "", shared, "earlier", 2030, "new shared", " is up to date.",
       false},
      {"shared-older.dat", "shared", "", shared, "earlier", 2010, "new shared", replaced, true},
      // So are fonts (one that is up to date is neither written nor registered).
      {"vt-font.ttf", "font", "", fonts, "earlier font", 2030, "new font", " is up to date.", false},
      // Versioned files: the version first, then the date.
      {"date-newer.exe", "versioned", "2.0", dir, v19, 2030, v20,
       " was not installed because its date is not newer.", false},
      {"version-older.exe", "versioned", "1.5", dir, v20, 2010, v19,
       " was not installed because its version is not newer.", false},
      {"both-older.exe", "versioned", "2.0", dir, v19, 2010, v20, replaced, true},
      {"version-1-10.exe", "versioned", "1.10", dir, v19, 2010, v20, replaced, true},
      // A system file with a newer version over a later-dated earlier file stays as it was.
      {"vt-kind6.dll", "system", "2.0", system, v19, 2030, v20,
       " was not installed because its date is not newer.", false},
  };
  ProjectFolder folder("rules-kinds");
  std::string toml = Header("Kind Rules", dir);
  for (const auto& c : cases) {
    folder.Add(std::string("payload/") + c.name, c.record);
    std::string keys = std::string("kind = \"") + c.kind + "\"\n";
    if (*c.version != '\0') keys += std::string("version = \"") + c.version + "\"\n";
    toml += FileEntry(std::string("payload/") + c.name, keys);
    Place(c.folder + "\\" + c.name, c.earlier, c.earlier_year);
  }
  const std::string log = InstallInto(folder, toml, dir);
  const std::string record = ReadFileText(dir + "\\Uninstall\\Uninstall.DAT");
  const EvidenceOnFailure evidence({{"Install.LOG", log}});
  ASSERT_FALSE(log.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.folder + "\\" + c.name;
    EXPECT_TRUE(ReadFileText(path) == (c.written ? c.record : c.earlier));
    EXPECT_TRUE(HasLine(log, path + c.log));
    EXPECT_EQ(FileWriteYear(path), c.written ? 2020 : c.earlier_year);
  }
  // A versioned file that was kept still belongs to the product; shared files never do.
  EXPECT_TRUE(HasLine(record, dir + "\\date-newer.exe"));
  EXPECT_EQ(record.find("shared-older.dat"), std::string::npos);
  EXPECT_EQ(record.find("vt-kind6.dll"), std::string::npos);

  // Every shared and system file is counted once, written or not, and listed in "SharedFiles"
  // with its mark (none for a shared file, a blank for a system file).
  std::vector<RegistryValue> counts, key;
  ASSERT_TRUE(ReadRegistryKey(HKEY_LOCAL_MACHINE,
                              "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", &counts));
  ASSERT_TRUE(ReadRegistryKey(HKEY_LOCAL_MACHINE, UninstallKey("Kind Rules"), &key));
  const RegistryValue* listed = FindValue(key, "SharedFiles");
  ASSERT_NE(listed, nullptr);
  const struct {
    std::string path;
    std::string entry;
  } shared_files[] = {
      {shared + "\\shared-newer.dat", "\"" + shared + "\\shared-newer.dat\""},
      {shared + "\\shared-older.dat", "\"" + shared + "\\shared-older.dat\""},
      {system + "\\vt-kind6.dll", "\"" + system + "\\vt-kind6.dll \""},
  };
  for (const auto& f : shared_files) {
    SCOPED_TRACE(f.path);
    const RegistryValue* count = FindValue(counts, f.path);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(count->Number(), 1u);
    EXPECT_NE(listed->Text().find(f.entry), std::string::npos) << listed->Text();
  }
}

TEST(InstallRulesE2E, DestinationOverridesRenameOrPlaceTheFile) {
  const std::string dir = "C:\\VT\\Places";
  ProjectFolder folder("rules-places");
  std::string toml = Header("Place Rules", dir);
  const struct {
    const char* source;
    const char* keys;
    std::string destination;
  } cases[] = {
      {"plain.txt", "", dir + "\\plain.txt"},
      {"renamed.txt", "destination = \"other name.txt\"\n", dir + "\\other name.txt"},
      {"docs.txt", "destination = 'manual\\'\n", dir + "\\manual\\docs.txt"},
      {"deep.txt", "destination = '%InstallDir%\\a\\b\\deeper.txt'\n", dir + "\\a\\b\\deeper.txt"},
      {"data.txt", "to_uninstall_folder = true\n", dir + "\\Uninstall\\data.txt"},
      {"nested.txt", "folder = \"sub\\\\dir\"\n", dir + "\\sub\\dir\\nested.txt"},
      {"marked.txt", "attributes = [\"read-only\", \"hidden\"]\n", dir + "\\marked.txt"},
  };
  for (const auto& c : cases) {
    folder.Add(std::string("payload/") + c.source, std::string("contents of ") + c.source);
    toml += FileEntry(std::string("payload/") + c.source, c.keys);
  }
  const std::string log = InstallInto(folder, toml, dir);
  const std::string record = ReadFileText(dir + "\\Uninstall\\Uninstall.DAT");
  const EvidenceOnFailure evidence({{"Install.LOG", log}, {"Uninstall.DAT", record}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(ReadFileText(c.destination), std::string("contents of ") + c.source);
    EXPECT_TRUE(HasLine(record, c.destination));
  }
  EXPECT_EQ(log.find("FAILURE SUMMARY"), std::string::npos);
  // The record's attributes are given to the written file; others keep the plain ones.
  const DWORD marked = GetFileAttributesA((dir + "\\marked.txt").c_str());
  EXPECT_EQ(marked & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesA((dir + "\\plain.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  // Folders below the installation folder are recorded once each.
  EXPECT_TRUE(HasLine(record, "~" + dir + "\\manual"));
  EXPECT_TRUE(HasLine(record, "~" + dir + "\\a\\b"));
  EXPECT_TRUE(HasLine(record, "~" + dir + "\\sub\\dir"));
}

TEST(InstallRulesE2E, DeletionRulesDeleteWhatTheirConditionsSelect) {
  const std::string dir = "C:\\VT\\Deletion";
  const struct {
    const char* name;
    size_t size;
    int year;
    bool deleted;
  } files[] = {
      {"old\\big.tmp", 200, 2015, true},       {"old\\exact.tmp", 100, 2015, true},
      {"old\\small.tmp", 50, 2015, false},     {"old\\big.txt", 200, 2015, false},
      {"logs\\a.log", 10, 2015, true},         {"logs\\sub\\b.log", 10, 2015, true},
      {"logs\\a.txt", 10, 2015, false},        {"dated.txt", 10, 2010, true},
      {"fresh.txt", 10, 2030, false},          {"keep.log", 10, 2015, false},
  };
  for (const auto& f : files) Place(dir + "\\" + f.name, std::string(f.size, 'x'), f.year);
  ProjectFolder folder("rules-deletion");
  folder.Add("payload/installed.txt", "installed");
  const std::string toml = Header("Deletion Rules", dir) +
                           "[[delete]]\nfiles = 'old\\*.tmp'\ncondition = \"size-at-least\"\n"
                           "value = 100\n"
                           "[[delete]]\nfiles = 'logs\\*.log /s'\n"
                           "[[delete]]\nfiles = 'dated.txt;fresh.txt'\ncondition = \"date-until\"\n"
                           "value = \"1/1/2020\"\n" +
                           FileEntry("payload/installed.txt", "");
  const std::string log = InstallInto(folder, toml, dir);
  const EvidenceOnFailure evidence({{"Install.LOG", log}});
  ASSERT_FALSE(log.empty());
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string path = dir + "\\" + f.name;
    EXPECT_EQ(PathExists(path), !f.deleted);
    EXPECT_EQ(HasLine(log, "Deleted file: " + path), f.deleted);
  }
  EXPECT_EQ(ReadFileText(dir + "\\installed.txt"), "installed");
  EXPECT_EQ(log.find("FAILURE SUMMARY"), std::string::npos);
}

TEST(InstallRulesE2E, KindWithoutADestinationStopsAsACorruptInstaller) {
  const std::string dir = "C:\\VT\\Unknown";
  ProjectFolder folder("rules-unknown");
  folder.Add("payload/first.txt", "first");
  folder.Add("payload/odd.dat", "odd");
  folder.Add("payload/placed.dat", "placed");
  // Kind 3 has no default folder: a destination of its own places it, else the installer stops.
  const std::string placed = Header("Unknown Placed", dir) +
                             FileEntry("payload/first.txt", "") +
                             FileEntry("payload/placed.dat", "kind = 3\ndestination = 'odd\\'\n");
  EXPECT_FALSE(InstallInto(folder, placed, dir).empty());
  EXPECT_EQ(ReadFileText(dir + "\\odd\\placed.dat"), "placed");

  const std::string stopped_dir = dir + "-stop";
  const std::string installer =
      folder.Build(Header("Unknown Stop", stopped_dir) + FileEntry("payload/first.txt", "") +
                       FileEntry("payload/odd.dat", "kind = 3\n"),
                   "unknown");
  ASSERT_FALSE(installer.empty());
  EngineRun run;
  ASSERT_TRUE(run.StartProgram(installer, "/a"));
  ui_driver::Window box;
  std::string text;
  ASSERT_TRUE(WaitForMessageBox(run.id(), "Error", kTimeoutMs, &text, &box));
  EXPECT_EQ(text, Corrupt(110));
  ASSERT_TRUE(AnswerMessageBox(box, IDOK));
  DWORD code = 99;
  ASSERT_TRUE(run.WaitForExit(kTimeoutMs, &code));
  EXPECT_EQ(code, 1u);
  // The stop leaves what was done before it, and writes no log.
  EXPECT_EQ(ReadFileText(stopped_dir + "\\first.txt"), "first");
  EXPECT_FALSE(PathExists(stopped_dir + "\\odd.dat"));
  EXPECT_FALSE(PathExists(stopped_dir + "\\Uninstall\\Install.LOG"));
}

}  // namespace
}  // namespace install
