// The texts of the engine's batch files: values that the command interpreter reads back
// literally whatever they hold, the PAUSE filter, the preamble, the paths named for the OEM code
// page, the hand-over batch and the PATH line of autoexec.bat.
#include "engine/batch_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/autoexec_path.h"
#include "engine/batch_preamble.h"

namespace engine {
namespace {

using core::String;

std::string S(const String& s) { return std::string(s.Text(), static_cast<size_t>(s.Length())); }

// How the command interpreter reads one batch line before it runs it (delayed expansion off):
// "%%" is one '%' everywhere; outside double quotes '^' makes the next byte literal and an
// unescaped & | < > ( ) is an operator. Returns the bytes the command receives, or "OPERATOR"
// when a byte would have acted as an operator, or "EXPANDED" when a lone '%' is left for the
// interpreter to expand.
std::string ReadAsInterpreter(const std::string& line) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '%') {
      if (i + 1 < line.size() && line[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      return "EXPANDED";
    }
    if (c == '\r' || c == '\n') return "LINE BREAK";
    if (c == '"') {
      quoted = !quoted;
      out += c;
      continue;
    }
    if (!quoted && c == '^') {
      if (i + 1 < line.size()) out += line[++i];
      continue;
    }
    if (!quoted && std::string("&|<>()").find(c) != std::string::npos) return "OPERATOR";
    out += c;
  }
  return out;
}

// Values that a maker or a user may choose for a folder or a product name.
const char* const kHostileValues[] = {
    "C:\\Program Files\\Tool",
    "C:\\a&b|c<d>e^f(g)h",
    "C:\\100% sure\\%PATH%\\%1",
    "C:\\wow!\\!PATH!\\",
    "Tool \"Pro\" & calc",
    "x\" & calc & \"",
    "\"\"&\"\"|\"",
    "a\"b\"c\"&d",
    "^^^\"^&",
    "",
};

TEST(BatchQuoting, SetLineGivesEveryValueBackLiterallyWithoutOperators) {
  for (const char* value : kHostileValues) {
    const std::string line = S(BatchSetLine("InstallDir", value));
    ASSERT_EQ(line.substr(line.size() - 2), "\r\n") << value;
    ASSERT_EQ(line.substr(0, 5), "SET \"") << value;
    const std::string read = ReadAsInterpreter(line.substr(0, line.size() - 2));
    // SET "name=value": the variable holds what lies between the first quote and the last.
    ASSERT_GE(read.size(), 6u) << value << " -> " << read;
    EXPECT_EQ(read.substr(5, read.size() - 6), std::string("InstallDir=") + value)
        << value << " -> " << line;
    EXPECT_EQ(read.back(), '"') << value;
  }
}

TEST(BatchQuoting, CommandLinesRunAsTheSystemWouldRunThem) {
  const char* const lines[] = {
      "\"C:\\Program Files\\A&B\\uninstall.exe\" /u:\"A&B 100%\"",
      "C:\\setup.exe /b1:\"echo a & echo b\" /x&y",
      "C:\\x.exe \"unbalanced & quote",
      "C:\\x.exe (a) <b> ^c | d",
  };
  for (const char* command : lines) {
    EXPECT_EQ(ReadAsInterpreter(S(BatchCommandLine(command))), command) << command;
  }
}

TEST(BatchQuoting, ExactFormsOfTheQuotedValues) {
  struct Case {
    const char* value;
    const char* quoted;
  } cases[] = {
      {"C:\\Tool", "\"C:\\Tool\""},
      // Inside quotes only '%' needs doubling.
      {"C:\\a&b 100%", "\"C:\\a&b 100%%\""},
      // A quote in the value leaves the rest outside quotes until the next one.
      {"a\"&b\"&c", "\"a\"^&b\"&c\""},
      // A line break would end the command: it becomes a blank.
      {"a\r\ncalc\n", "\"a  calc \""},
  };
  for (const Case& c : cases) EXPECT_EQ(S(BatchQuoted(c.value)), c.quoted) << c.value;
  EXPECT_EQ(S(BatchSetLine("ProductName", "Bars & Co")), "SET \"ProductName=Bars & Co\"\r\n");
}

TEST(BatchPauseFilter, PauseLinesGoAndOtherLinesStay) {
  struct Case {
    const char* script;
    const char* kept;
  } cases[] = {
      {"PAUSE\r\necho hi", "echo hi"},
      {"  @pause \r\necho hi\r\n", "echo hi"},
      {"\t@ Pause\t", ""},
      {"pause now\r\necho x", "pause now\r\necho x"},
      {"@@pause\r\n", "@@pause"},
      {"echo a\recho b\npause\n\recho c\r\n\r\necho d", "echo a\r\necho b\r\necho c\r\n\r\necho d"},
      {"echo pause", "echo pause"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(S(RemovePauseLines(c.script)), c.kept) << c.script;
}

TEST(BatchPauseFilter, BlankScriptsAndLineEnds) {
  EXPECT_TRUE(IsBlankScript(""));
  EXPECT_TRUE(IsBlankScript(" \t\r\n\n\r "));
  EXPECT_FALSE(IsBlankScript(" \r\n x"));
  EXPECT_EQ(S(WithCrLfLines("a\nb\rc")), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(S(WithCrLfLines("a\r\n")), "a\r\n");
  EXPECT_EQ(S(WithCrLfLines("a\n\r")), "a\r\n");
}

// A code page where e-acute and u-umlaut have OEM forms (0x82, 0x81) and S-caron has none; the
// short form replaces every long name by its first six letters and "~1".
class FakeCodePage : public BatchCodePage {
 public:
  std::map<std::string, std::string> short_forms;
  bool ToOem(const String& ansi, String* oem) override {
    bool mapped = true;
    oem->Clear();
    for (int i = 0; i < ansi.Length(); ++i) {
      const unsigned char c = static_cast<unsigned char>(ansi[i]);
      if (c == 0xE9) {
        oem->AppendChar('\x82');
      } else if (c == 0xFC) {
        oem->AppendChar('\x81');
      } else if (c >= 0x80) {
        oem->AppendChar('_');
        mapped = false;
      } else {
        oem->AppendChar(static_cast<char>(c));
      }
    }
    return mapped;
  }
  String FromOem(const String& oem) override { return oem; }
  String ShortForm(const String& path) override {
    auto it = short_forms.find(S(path));
    return it == short_forms.end() ? path : String(it->second.c_str());
  }
};

TEST(BatchCodePageNames, MappablePathsStayAndOthersTakeTheirShortForm) {
  FakeCodePage code_page;
  code_page.short_forms["C:\\\x8Aoft Caf\xE9"] = "C:\\OFTCAF~1";
  code_page.short_forms["C:\\\x8A\x8A"] = "C:\\\x8A~1";  // a short form that does not map
  EXPECT_EQ(S(BatchPathName("C:\\Bars Caf\xE9 M\xFCnster", code_page)),
            "C:\\Bars Caf\xE9 M\xFCnster");
  EXPECT_EQ(S(BatchPathName("C:\\\x8Aoft Caf\xE9", code_page)), "C:\\OFTCAF~1");
  EXPECT_EQ(S(BatchPathName("C:\\\x8A\x8A", code_page)), "C:\\\x8A\x8A");
  EXPECT_EQ(S(EncodeBatch("rd \"C:\\Caf\xE9\"\r\n", code_page)), "rd \"C:\\Caf\x82\"\r\n");
}

// A system whose folders are named after their variables.
class FakeContext : public PathVariableContext {
 public:
  String installer = "D:\\Downloads\\setup.exe";
  String Folder(SystemFolder folder) override {
    return String::Formatted("C:\\F%d", static_cast<int>(folder));
  }
  bool Is64BitWindows() override { return false; }
  char BootDriveLetter() override { return 'C'; }
  String InstallerFilepath() override { return installer; }
  String InstallDir() override { return "C:\\Program Files\\Tool"; }
  String UninstallSubdir() override { return "Uninstall"; }
  String SharedDir() override { return "C:\\Shared"; }
  String ProductName() override { return "Tool & 100% \"Pro\""; }
  String Version() override { return "1.2"; }
  bool ExpandEnvironment(String*) override { return true; }
};

TEST(BatchPreambleText, VariablesInOrderWithTheFolderAndTheInstallerDrive) {
  FakeContext context;
  AnsiBatchCodePage code_page;
  const std::string text = S(BatchPreamble("E:\\Work&Play", context, code_page));
  ASSERT_EQ(text.substr(0, 11), "@echo off\r\n");
  const char* const names[] = {
      "InstallDir", "InstallDrive", "Bits", "UninstallDir", "SharedDir", "InstallerFilepath",
      "InstallerDir", "InstallerFilename", "InstallerDrive", "SystemDir", "DeviceDir",
      "MediaDir", "FavoritesDir", "FavoritesAllDir", "FontDir", "DesktopDir", "DesktopAllDir",
      "DocumentDir", "DocumentAllDir", "ProductName", "ProgramsDir", "StartMenuDir",
      "StartMenuAllDir", "SMProgramsDir", "SMProgramsAllDir", "StartupDir", "StartupAllDir",
      "BootDrive", "CommonDir", "Inetpub", "AppDataDir", "AppDataAllDir", "Version"};
  size_t at = 11;
  for (const char* name : names) {
    const std::string head = std::string("SET \"") + name + "=";
    ASSERT_EQ(text.compare(at, head.size(), head), 0) << name << " at " << text.substr(at, 40);
    at = text.find("\r\n", at) + 2;
  }
  EXPECT_EQ(at, text.size());
  // The batch's folder, not the installation directory; the drives with their colon.
  EXPECT_NE(text.find("SET \"InstallDir=E:\\Work&Play\"\r\nSET \"InstallDrive=E:\"\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("SET \"InstallerDrive=D:\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("SET \"InstallerDir=D:\\Downloads\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("SET \"UninstallDir=C:\\Program Files\\Tool\\Uninstall\"\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("SET \"ProductName=Tool & 100%% \"Pro\"\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("SET \"BootDrive=C:\"\r\nSET \"CommonDir="), std::string::npos);
  EXPECT_NE(text.find("SET \"Bits=32\"\r\n"), std::string::npos);
  // Windows and the temporary folder are in the environment already.
  EXPECT_EQ(text.find("WinDir"), std::string::npos);
  EXPECT_EQ(text.find("Temp="), std::string::npos);
}

TEST(BatchPreambleText, NoFolderNoInstallDirAndUnmappablePathsShort) {
  FakeContext context;
  context.installer = "\\\\server\\share\\setup.exe";
  FakeCodePage code_page;
  code_page.short_forms["C:\\F\xE9\x8A"] = "C:\\FE~1";
  const std::string text = S(BatchPreamble("", context, code_page));
  EXPECT_EQ(text.find("InstallDir="), std::string::npos);
  EXPECT_EQ(text.find("InstallDrive="), std::string::npos);
  EXPECT_EQ(text.compare(0, 22, "@echo off\r\nSET \"Bits=3"), 0);
  // No drive: empty.
  EXPECT_NE(text.find("SET \"InstallerDrive=\"\r\n"), std::string::npos);
  EXPECT_EQ(S(BatchPathName("C:\\F\xE9\x8A", code_page)), "C:\\FE~1");
}

TEST(HandOverBatch, RunsTheUninstallerThenTheInstallerThenDeletesItself) {
  EXPECT_EQ(S(HandOverBatchText("\"C:\\P\\A&B\\u.exe\" /u:\"A&B\"",
                                "\"D:\\setup.exe\" /b1:\"x\" 50%",
                                "C:\\T\\utrri.bat")),
            "\"C:\\P\\A&B\\u.exe\" /u:\"A&B\"\r\n"
            "\"D:\\setup.exe\" /b1:\"x\" 50%%\r\n"
            "del \"C:\\T\\utrri.bat\"\r\n");
}

TEST(AutoexecPathEdit, AddOnceRemoveWithoutRegardToCase) {
  const String line = AutoexecPathLine("C:\\PROGRA~1\\TOOL");
  EXPECT_EQ(S(line), "PATH=%PATH%;C:\\PROGRA~1\\TOOL\r\n");
  struct Case {
    const char* before;
    bool add;
    bool changed;
    const char* after;
  } cases[] = {
      {"", true, true, "PATH=%PATH%;C:\\PROGRA~1\\TOOL\r\n"},
      {"@echo off", true, true, "@echo off\r\nPATH=%PATH%;C:\\PROGRA~1\\TOOL\r\n"},
      {"@echo off\n", true, true, "@echo off\nPATH=%PATH%;C:\\PROGRA~1\\TOOL\r\n"},
      // Already there, in other letter case: added once only.
      {"path=%path%;c:\\progra~1\\tool\r\n", true, false, "path=%path%;c:\\progra~1\\tool\r\n"},
      {"A\r\nPATH=%PATH%;C:\\PROGRA~1\\TOOL\r\nB\r\n", false, true, "A\r\nB\r\n"},
      {"A\r\nPath=%Path%;c:\\Progra~1\\Tool\r\nB\r\n", false, true, "A\r\nB\r\n"},
      // Edited by hand so that the line lost its break: still removed.
      {"A\r\npath=%PATH%;C:\\PROGRA~1\\TOOL", false, true, "A\r\n"},
      {"A\r\nPATH=%PATH%;C:\\OTHER\r\n", false, false, "A\r\nPATH=%PATH%;C:\\OTHER\r\n"},
  };
  for (const Case& c : cases) {
    String text = c.before;
    const bool changed =
        c.add ? AddAutoexecPathLine(&text, line) : RemoveAutoexecPathLine(&text, line);
    EXPECT_EQ(changed, c.changed) << c.before;
    EXPECT_EQ(S(text), c.after) << c.before;
  }
  String twice;
  AddAutoexecPathLine(&twice, line);
  AddAutoexecPathLine(&twice, line);
  EXPECT_EQ(S(twice), S(line));
  EXPECT_EQ(S(AutoexecAdvice("C:\\autoexec.bat", false, "C:\\Tool")),
            "Unable to modify C:\\autoexec.bat.  You will need to manually remove C:\\Tool from "
            "the PATH environment variable.\r\n\r\n");
  EXPECT_EQ(S(AutoexecAdvice("C:\\autoexec.bat", true, "C:\\Tool")),
            "Unable to modify C:\\autoexec.bat.  You will need to manually add C:\\Tool to the "
            "PATH environment variable.\r\n\r\n");
}

}  // namespace
}  // namespace engine
