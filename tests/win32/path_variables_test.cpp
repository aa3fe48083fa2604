// Path variables and system folders against the real folders and registry of the Wine prefix.
#include "engine/path_variables.h"

#include <gtest/gtest.h>

#include <string>

#include "core/registry.h"
#include "core/win32.h"
#include "core/windows_version.h"
#include "engine/command_line.h"
#include "engine/system_folders.h"
#include "payload/language.h"
#include "payload/settings.h"
#include "payload/settings_hooks.h"
#include "support/scoped_state_reset.h"

namespace engine {
namespace {

// Copies by length and not up to the first zero byte, so a result with a zero byte inside is
// compared whole instead of looking right because it was cut short.
std::string S(const core::String& s) { return std::string(s.Text(), s.Length()); }

// Folder names on Windows ignore case, so the tests compare them lowered. Only ASCII letters
// change. The inner cast keeps bytes from 0x80 up from reaching AsciiLower as negative numbers.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(core::AsciiLower(static_cast<unsigned char>(c)));
  return s;
}

// GetEnvironmentVariableA returns the length without the terminator when the value fits, the size
// it needs when it does not, and 0 when the variable is missing. The range check turns the last
// two into an empty string, so callers that need a value must test for empty first.
std::string Environment(const char* name) {
  char buffer[4096];
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof(buffer));
  return n > 0 && n < sizeof(buffer) ? std::string(buffer, n) : std::string();
}

// ExpandPathVariables changes its argument in place. The text is returned even when the expansion
// reports failure, which lets a test see what a refused expansion leaves behind; the result itself
// goes to ok when the caller passes one.
std::string Expand(const char* text, bool* ok = nullptr) {
  core::String s(text);
  const bool result = ExpandPathVariables(&s);
  if (ok != nullptr) *ok = result;
  return S(s);
}

// Sets (or with a null text removes) a value of HKEY_LOCAL_MACHINE for the duration of a test.
class ScopedMachineValue {
 public:
  // Saves the old value before the new one is written, so the destructor can put it back. The key
  // is created when it does not exist, because the Wine prefix may lack it.
  ScopedMachineValue(const char* key, const char* name, const char* text) : key_(key), name_(name) {
    HKEY handle = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &handle, nullptr));
    DWORD size = 0;
    // With no data buffer the query only tells whether the value exists and how many bytes it has.
    // The second query then reads the raw bytes and the type, so a REG_EXPAND_SZ value is later
    // restored as one and not as plain text.
    had_ = RegQueryValueExA(handle, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
    if (had_) {
      saved_.resize(size);
      RegQueryValueExA(handle, name, nullptr, &type_, reinterpret_cast<BYTE*>(&saved_[0]), &size);
    }
    if (text != nullptr) {
      // Written as REG_SZ even when the text holds %SystemRoot%, so the registry type gives the
      // reading code no hint that there is something to expand. The size includes the terminator.
      RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                     static_cast<DWORD>(strlen(text) + 1));
    } else {
      RegDeleteValueA(handle, name);
    }
    RegCloseKey(handle);
  }
  // Runs also when an ASSERT leaves the test early, so later tests meet the registry values as
  // they were. A value that did not exist before is deleted, not left empty, since code may treat
  // the two differently.
  ~ScopedMachineValue() {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_, 0, KEY_ALL_ACCESS, &handle) != ERROR_SUCCESS) {
      return;
    }
    if (had_) {
      RegSetValueExA(handle, name_, 0, type_, reinterpret_cast<const BYTE*>(saved_.data()),
                     static_cast<DWORD>(saved_.size()));
    } else {
      RegDeleteValueA(handle, name_);
    }
    RegCloseKey(handle);
  }

 private:
  // Key and name are kept as pointers and used again in the destructor, so they must outlive the
  // object. The tests pass literals and a constant.
  const char* key_;
  const char* name_;
  bool had_ = false;
  DWORD type_ = REG_SZ;
  std::string saved_;
};

constexpr char kVersionKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";

TEST(SystemFoldersWin, FoldersOfThePrefix) {
  const std::string windows = Lower(S(FolderPath(SystemFolder::Windows)));
  EXPECT_EQ("c:\\windows", windows);
  EXPECT_EQ("c:\\windows\\system32", Lower(S(FolderPath(SystemFolder::System))));
  EXPECT_EQ("c:\\program files", Lower(S(FolderPath(SystemFolder::ProgramFiles))));
  EXPECT_EQ("c:\\program files\\common files", Lower(S(FolderPath(SystemFolder::CommonFiles))));
  // The emptiness check is fatal because without a profile folder the next line would compare the
  // desktop with just "\desktop".
  const std::string profile = Lower(Environment("USERPROFILE"));
  ASSERT_FALSE(profile.empty());
  EXPECT_EQ(profile + "\\desktop", Lower(S(FolderPath(SystemFolder::Desktop))));
  EXPECT_EQ(Lower(Environment("APPDATA")), Lower(S(FolderPath(SystemFolder::AppData))));
  EXPECT_EQ(Lower(Environment("ProgramData")), Lower(S(FolderPath(SystemFolder::AppDataAll))));
  EXPECT_EQ(windows + "\\fonts", Lower(S(FolderPath(SystemFolder::Fonts))));
  // Wine keeps neither DevicePath nor MediaPath nor a web server: the last resorts apply.
  EXPECT_EQ(windows + "\\inf", Lower(S(FolderPath(SystemFolder::Device))));
  EXPECT_EQ(windows + "\\media", Lower(S(FolderPath(SystemFolder::Media))));
  // Compared without lowering: this is the fallback's own spelling, not a folder name read from
  // the system.
  EXPECT_EQ("c:\\Inetpub", S(FolderPath(SystemFolder::Inetpub)));

  // GetTempPathA returns the length without the terminator, and its path ends in a backslash.
  // Dropping one character gives the form FolderPath uses: "C:\Temp\" has n = 8, and the first 7
  // characters are "C:\Temp".
  char temp[MAX_PATH];
  const DWORD n = GetTempPathA(MAX_PATH, temp);
  ASSERT_GT(n, 1u);
  EXPECT_EQ(std::string(temp, n - 1), S(FolderPath(SystemFolder::Temp)));

  // Goes through the folders by number up to Inetpub, so a folder added to the enumeration after
  // Inetpub is not checked here. No result may end in a backslash, because callers append "\name"
  // themselves.
  for (int f = 0; f <= static_cast<int>(SystemFolder::Inetpub); ++f) {
    const std::string path = S(FolderPath(static_cast<SystemFolder>(f)));
    EXPECT_GE(path.size(), 3u) << f;
    EXPECT_NE('\\', path.back()) << f << " " << path;
  }
  // The Start-menu folders nest as the shell keeps them.
  const std::string programs = Lower(S(FolderPath(SystemFolder::Programs)));
  EXPECT_EQ(Lower(S(FolderPath(SystemFolder::StartMenu))) + "\\programs", programs);
  EXPECT_EQ(Lower(S(FolderPath(SystemFolder::ProgramsAll))),
            Lower(S(FolderPath(SystemFolder::StartMenuAll))) + "\\programs");
  // A search backwards that may only match at position 0 is a prefix test. It leaves the last
  // folder's name open and checks only that Startup lies below Programs.
  EXPECT_EQ(0u, Lower(S(FolderPath(SystemFolder::Startup))).rfind(programs + "\\", 0));
}

// Each value goes through a different rule. DevicePath is a list, of which the first entry is
// taken and expanded. MediaPath loses its trailing backslash. PathWWWRoot gives the parent of the
// web root, so "%SystemDrive%\web\wwwroot\" becomes "C:\web" when the system drive is C:. BootDir
// "e:\" gives the capital letter E.
TEST(SystemFoldersWin, VersionValuesWebRootAndBootDrive) {
  ScopedMachineValue device(kVersionKey, "DevicePath", "%SystemRoot%\\inf;D:\\drivers");
  ScopedMachineValue media(kVersionKey, "MediaPath", "D:\\Sounds\\");
  ScopedMachineValue web("SOFTWARE\\Microsoft\\INetStp", "PathWWWRoot",
                         "%SystemDrive%\\web\\wwwroot\\");
  ScopedMachineValue boot("Software\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir", "e:\\");
  EXPECT_EQ(Lower(Environment("SystemRoot")) + "\\inf",
            Lower(S(FolderPath(SystemFolder::Device))));
  EXPECT_EQ("D:\\Sounds", S(FolderPath(SystemFolder::Media)));
  EXPECT_EQ(Environment("SystemDrive") + "\\web", S(FolderPath(SystemFolder::Inetpub)));
  EXPECT_EQ('E', BootDriveLetter());
  EXPECT_EQ("E:", Expand("%BootDrive%"));
}

TEST(SystemFoldersWin, NoBootDirMeansDriveC) {
  // The null text removes BootDir for this test, so the default is reached even in a prefix that
  // has the value.
  ScopedMachineValue boot("Software\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir",
                          nullptr);
  EXPECT_EQ('C', BootDriveLetter());
  EXPECT_EQ("C:", Expand("%BootDrive%"));
}

TEST(SystemFoldersWin, ShellNotifications) {
  EXPECT_TRUE(NotifyShellAssociationsChanged());
  EXPECT_TRUE(NotifyShellFolderChanged(FolderPath(SystemFolder::Temp)));
  // An empty folder is accepted too and still reports success.
  EXPECT_TRUE(NotifyShellFolderChanged(core::String()));
}

// The first 64 KB of a process's address space are never mapped on Windows, so a write to 0x10 is
// sure to fault. Being volatile, the address has to be read at run time, and the compiler cannot
// reason about the bad store in advance.
volatile uintptr_t bad_address = 0x10;

// The context is 1 just before the fault and would be 2 after it, so a final 1 proves that the
// function ran up to the bad write and was not resumed behind it. The volatile accesses keep the
// three stores in this order.
void WriteToBadAddress(void* context) {
  *static_cast<volatile int*>(context) = 1;
  *reinterpret_cast<volatile int*>(bad_address) = 1;
  *static_cast<volatile int*>(context) = 2;
}

void Count(void* context) { ++*static_cast<volatile int*>(context); }

// The state goes 0, 1 at the caught fault, then 2 through Count. The last call faults once more,
// so a guard that worked only once would end the process here.
TEST(SystemFoldersWin, FaultGuardCatchesARealFault) {
  volatile int state = 0;
  EXPECT_FALSE(CallWithFaultGuard(&WriteToBadAddress, const_cast<int*>(&state)));
  EXPECT_EQ(1, state);
  // The guard is ready again, and a call without a fault runs to its end.
  EXPECT_TRUE(CallWithFaultGuard(&Count, const_cast<int*>(&state)));
  EXPECT_EQ(2, state);
  EXPECT_FALSE(CallWithFaultGuard(&WriteToBadAddress, const_cast<int*>(&state)));
}

// A fault that the called code handles itself (the system's pointer probe) is not the guard's.
void ProbeNoAccessPage(void* context) {
  // The page is committed but may not be read, so the probe really raises an access violation,
  // which IsBadReadPtr handles itself before returning nonzero. A guard that claimed every fault
  // as soon as it was raised would abandon this function before the result is stored and the page
  // released.
  void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
  *static_cast<volatile BOOL*>(context) = IsBadReadPtr(page, 4);
  VirtualFree(page, 0, MEM_RELEASE);
}

// An inner guard that caught its fault leaves the outer one working.
void FaultInsideAndAfterInnerGuard(void* context) {
  // The inner guard returns false, so the context becomes 2; 1 would mean that it missed the
  // fault. The next write faults under the outer guard alone, which must stop the function before
  // it stores 3.
  volatile int inner = 0;
  *static_cast<volatile int*>(context) = CallWithFaultGuard(&WriteToBadAddress, const_cast<int*>(&inner)) ? 1 : 2;
  *reinterpret_cast<volatile int*>(bad_address) = 1;
  *static_cast<volatile int*>(context) = 3;
}

TEST(SystemFoldersWin, FaultGuardLeavesHandledFaultsAndNests) {
  volatile BOOL probed = FALSE;
  EXPECT_TRUE(CallWithFaultGuard(&ProbeNoAccessPage, const_cast<BOOL*>(&probed)));
  EXPECT_TRUE(probed);

  volatile int state = 0;
  EXPECT_FALSE(CallWithFaultGuard(&FaultInsideAndAfterInnerGuard, const_cast<int*>(&state)));
  EXPECT_EQ(2, state);  // the inner guard reported its fault, the outer one caught the next
  // A fault outside every guard would end the process; the chain is as it was before.
  EXPECT_TRUE(CallWithFaultGuard(&Count, const_cast<int*>(&state)));
  // This 3 is Count applied to the 2 checked above, not the 3 at the end of the nested function.
  EXPECT_EQ(3, state);
}

// Google Test builds a new fixture object for each test, so reset_ lives for exactly one test.
// These tests write to the shared Options() and payload::Settings(), which is why they use the
// fixture and the folder tests above do not.
class PathVariablesWin : public ::testing::Test {
 protected:
  ScopedStateReset reset_;
};

// The mixed spelling, such as %installdir%, shows that variable names ignore case. %InstallDrive%
// is derived from the folder with a capital letter and a colon, "e:\Tool" giving "E:", and
// %UninstallDir% joins the folder and UninstallSubdir.
TEST_F(PathVariablesWin, InstallationValuesFollowTheProcessState) {
  Options().installation_directory = "e:\\Tool";
  payload::InstallSettings& settings = payload::Settings();
  settings.product_name = "Tool";
  settings.DisplayVersion = "2.0";
  settings.SharedPath = "C:\\Shared";
  settings.UninstallSubdir = "Uninstall";
  EXPECT_EQ("e:\\Tool|E:|Tool|2.0|C:\\Shared|e:\\Tool\\Uninstall",
            Expand("%installdir%|%InstallDrive%|%ProductName%|%Version%|%SharedDir%|"
                   "%UninstallDir%"));
  // A changed folder is seen at the next expansion.
  Options().installation_directory = "\\\\server\\share";
  // A network path has no drive, so the variable expands to nothing instead of staying in the
  // text. The brackets make the empty result visible.
  EXPECT_EQ("[]", Expand("[%InstallDrive%]"));

  char module[500];
  const DWORD n = GetModuleFileNameA(nullptr, module, sizeof(module));
  const std::string self(module, n);
  EXPECT_EQ(self, Expand("%InstallerFilepath%"));
  EXPECT_EQ(self.substr(self.rfind('\\') + 1), Expand("%InstallerFilename%"));
  EXPECT_EQ(self.substr(0, self.rfind('\\')), Expand("%InstallerDir%"));
  // This variable is the bare letter, without the colon that %InstallDrive% and %BootDrive% carry.
  EXPECT_EQ(std::string(1, static_cast<char>(core::AsciiUpper(self[0]))),
            Expand("%InstallerDrive%"));
  EXPECT_EQ("32", Expand("%Bits%"));
}

TEST_F(PathVariablesWin, EnvironmentStep) {
  bool ok = false;
  EXPECT_EQ(S(FolderPath(SystemFolder::Windows)) + "\\x", Expand("%WINDIR%\\x", &ok));
  EXPECT_TRUE(ok);
  EXPECT_EQ(Environment("USERPROFILE") + "\\x", Expand("%USERPROFILE%\\x"));
  // A name that neither the engine nor the environment knows stays in the text with its percent
  // signs.
  EXPECT_EQ("%VantorellUndefinedVariable%", Expand("%VantorellUndefinedVariable%"));
  // A result that fits the 32,000-byte buffer is expanded whole; a longer one is refused and
  // the text keeps its references.
  const std::string big(15000, 'b');
  // Two copies make 30,000 bytes and fit, while three make 45,000 and do not.
  ASSERT_TRUE(SetEnvironmentVariableA("VANTORELL_BIG", big.c_str()));
  std::string expanded = Expand("%VANTORELL_BIG%%VANTORELL_BIG%", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(big.size() * 2, expanded.size());
  EXPECT_TRUE(expanded == big + big);
  // The refused text already has %InstallDir% replaced while the environment references are
  // intact. The engine's own variables are therefore expanded first, and a failure of the
  // environment step does not undo them.
  expanded = Expand("%InstallDir%%VANTORELL_BIG%%VANTORELL_BIG%%VANTORELL_BIG%", &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(S(Options().installation_directory) + "%VANTORELL_BIG%%VANTORELL_BIG%%VANTORELL_BIG%",
            expanded);
  // A null value removes the variable from the process, which the tests that follow share.
  SetEnvironmentVariableA("VANTORELL_BIG", nullptr);
}

TEST_F(PathVariablesWin, SettingsHooksExpandAndLookUp) {
  InstallSystemSettingsHooks();
  const payload::SettingsHooks& hooks = payload::ActiveSettingsHooks();
  // %ProgramsDir% is the Program Files folder, not the Programs folder of the Start menu.
  core::String text("%WinDir%\\%ProgramsDir%");
  EXPECT_TRUE(hooks.expand_path_variables(&text));
  EXPECT_EQ(S(FolderPath(SystemFolder::Windows)) + "\\" +
                S(FolderPath(SystemFolder::ProgramFiles)),
            S(text));
  EXPECT_EQ(S(FolderPath(SystemFolder::Windows)), S(hooks.windows_directory()));
  EXPECT_EQ(S(FolderPath(SystemFolder::CommonFiles)), S(hooks.common_files_folder()));
  EXPECT_EQ(S(FolderPath(SystemFolder::AppDataAll)), S(hooks.common_app_data_folder()));
  // Redirection control exists only under WOW64; what is switched off is given back.
  EXPECT_EQ(core::IsWow64Process(), hooks.disable_fs_redirection());
  EXPECT_EQ(core::IsWow64Process(), core::RevertKeptFsRedirection());
  EXPECT_FALSE(core::RevertKeptFsRedirection());
}

// The language texts' placeholders take the Windows folder from the system hooks.
TEST_F(PathVariablesWin, PlaceholdersFromTheSettings) {
  // A copy, not a reference: the next call overwrites the active hooks, and the last line of the
  // test assigns the saved ones back.
  const payload::SettingsHooks saved = payload::ActiveSettingsHooks();
  InstallSystemSettingsHooks();
  payload::Settings().product_name = "Caf\xe9";
  payload::Settings().product_description = "Caf\xe9 D";
  // The names match in any case here too, and <OS> stands for the Windows folder.
  core::String text("<Product>/<description>/<OS>");
  payload::ExpandTextPlaceholders(&text);
  const std::string windows = S(FolderPath(SystemFolder::Windows));
  EXPECT_EQ("Caf\xe9/Caf\xe9 D/" + windows, S(text));

  core::String wide;
  // The leading U+FEFF marks the text as UTF-16. The settings stay in code page 1252, so the byte
  // E9 of the product name has to be converted to U+00E9 on insertion instead of being copied.
  wide.AssignWide(L"\uFEFF<product>|<DESCRIPTION>");
  payload::Settings().product_description = "D";
  payload::ExpandTextPlaceholders(&wide);
  core::String expected;
  expected.AssignWide(L"\uFEFFCaf\u00e9|D");
  EXPECT_TRUE(expected.Equals(wide));
  payload::ActiveSettingsHooks() = saved;
}

}  // namespace
}  // namespace engine
