// Component registration under Wine: shared-file reference counts and the SharedFiles text, COM
// servers that register, lack the entry point or fault, type libraries, driver packages, an
// installer package made with wixl, binding of executables, fonts and control-panel applets.
#include "engine/type_library.h"
#include "install/component_registration.h"

#include <gtest/gtest.h>

#include <string>

#include "core/file.h"
#include "core/path.h"
#include "core/registry.h"
#include "engine/command_line.h"
#include "engine/install_log.h"
#include "engine/installation_state.h"
#include "engine/process_state_win32.h"
#include "engine/system_folders.h"
#include "engine/uninstall_record.h"
#include "file_test_support.h"
#include "install/component_texts.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"
#include "support/scoped_state_reset.h"

namespace install {
namespace {

using core::String;

// Copies by length, not up to a terminator, so a comparison covers every byte the string holds,
// and gtest can print both sides when they differ.
std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

// A fixture's file, as Wine sees the build's host path (drive Z:).
String FixturePath(const char* name) {
  String path(VANTORELL_COMPONENT_FIXTURES "/");
  path.Append(name);
  // The drive is added while the path still has its forward slashes: "/build/a.dll" becomes
  // "Z:/build/a.dll" and then "Z:\build\a.dll". After the replacement the test for a leading '/'
  // would no longer match. A path that already has a drive gets no second one.
  if (path.StartsWith('/')) path.Insert(0, "Z:");
  path.Replace("/", "\\");
  return path;
}

// Gives a marker text instead of failing, so an EXPECT_EQ on the result shows whether the key or
// just the value was absent. REGKEY_OPEN_ONLY keeps the reading from creating the key it looks
// for; Open answers 0 when it fails.
String ReadHklm(const char* key_path, const char* name) {
  core::RegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, key_path, core::REGKEY_OPEN_ONLY, core::kRegistryRead) == 0) {
    return String("<no key>");
  }
  return key.ReadString(name, "<no value>", 0);
}

// Tests on this fixture fill the lists in engine::Installation() or pass one file record, call the
// function under test, then compare the step log and the failure summary. Both are checked because
// some failures reach just the log and others reach both.
class ComponentRegistrationTest : public core::file_test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    // Without this a failure could open a message box, and the run would wait for a person.
    engine::Options().automatic_mode = true;
    // After a fatal failure in SetUp gtest skips the test body, so no test goes on without a log
    // to compare.
    ASSERT_TRUE(engine::OpenStepLog());
  }
  void TearDown() override {
    engine::CloseStepLog();
    ScratchTest::TearDown();
  }
  std::string StepLog() const {
    // The log is still open and is read a second time through its name, so buffered text must
    // reach the disk first. The result is the whole log since SetUp; a test with several steps
    // cuts off the part it has already checked.
    engine::Process().temporary_log.Flush();
    String text;
    core::LoadFile(engine::Process().temporary_log.Name(), &text);
    return Bytes(text);
  }
  std::string Summary() const { return Bytes(engine::FailureSummary()); }

  // As a member it is constructed before SetUp and destroyed after TearDown, so it spans all the
  // changes a test makes to the engine's global state.
  engine::ScopedStateReset reset_;
};

// --- shared-file reference counts ---

class SharedCountTest : public ComponentRegistrationTest {
 protected:
  void SetUp() override {
    ComponentRegistrationTest::SetUp();
    // The key exists on every Windows; a fresh Wine prefix may lack it.
    ASSERT_NE(shared_.Open(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, core::kRegistryReadWrite), 0);
  }
  void TearDown() override {
    // The values go while the handle is still open, and also after a failed assertion. The key
    // itself stays behind, empty of this test's counts, which the test without the key relies on
    // when it deletes an empty key.
    for (int i = 0; i < written_.Count(); ++i) shared_.DeleteValue(written_[i].Text());
    shared_.Close();
    ComponentRegistrationTest::TearDown();
  }
  // A path in the scratch folder whose count value this test removes again.
  String Shared(const char* name) {
    // Names a path but makes no file: the count is a registry value whose name is the full path.
    // The path is noted before anything is counted, so TearDown finds it whatever the test does
    // next. Flag characters are added by the caller afterwards, since they are not part of the
    // value's name.
    const String path = Path(name);
    written_.Append(path);
    return path;
  }
  // The default of -1 tells a value that does not exist from a stored count of 0.
  int Count(const String& path) { return shared_.ReadInt(path.Text(), -1, 0); }

  core::RegistryKey shared_;
  core::Array<String> written_;
};

// An entry is a path with an optional flag character at its end. The flag stays in the SharedFiles
// text but not in the value's name, so counted.dll with "^" raises the value of counted.dll from 2
// to 3. The entry for fresh.dll is listed twice, yet its count ends at 1 and the text names it
// once.
TEST_F(SharedCountTest, CountsFromZeroAndFromAnExistingCount) {
  // Counting depends on this flag; without it CountSharedFiles leaves both the registry and the
  // text alone, as NothingIsCountedWithoutUninstallInformation checks.
  payload::Settings().F1 = payload::kF1KeepUninstallInformation;
  const String fresh = Shared("fresh.dll");
  const String counted = Shared("counted.dll");
  const String library = Shared("types.tlb");
  ASSERT_TRUE(shared_.WriteDword(counted.Text(), 2, 0));
  engine::InstallationState& state = engine::Installation();
  state.shared_file_entries.Append(fresh);
  state.shared_file_entries.Append(counted + "^");
  state.shared_file_entries.Append(library + "\xA9");
  state.shared_file_entries.Append(fresh);  // the same entry twice in one installation

  CountSharedFiles();

  EXPECT_EQ(Count(fresh), 1);
  EXPECT_EQ(Count(counted), 3);
  EXPECT_EQ(Count(library), 1);
  EXPECT_EQ(Bytes(state.SharedFiles),
            "\"" + Bytes(fresh) + "\";\"" + Bytes(counted) + "^\";\"" + Bytes(library) + "\xA9\"");
  EXPECT_EQ(StepLog(), "");
  EXPECT_EQ(Summary(), "");
}

// An entry matches an earlier one when path and flag both agree, whatever the case. The upper-case
// "X.DLL^" matches, so that count stays 1. For y.dll the earlier entry has no flag and the new one
// ends in a space, so the count goes from 1 to 2 and the entry is appended.
TEST_F(SharedCountTest, AnEntryOfTheEarlierInstallationIsNotCountedAgain) {
  payload::Settings().F1 = payload::kF1KeepUninstallInformation;
  const String listed = Shared("x.dll");
  const String other_flag = Shared("y.dll");
  ASSERT_TRUE(shared_.WriteDword(listed.Text(), 1, 0));
  ASSERT_TRUE(shared_.WriteDword(other_flag.Text(), 1, 0));
  String earlier_entry = listed + "^";
  earlier_entry.ToUpper();  // the earlier text is compared without regard to case
  engine::InstallationState& state = engine::Installation();
  state.SharedFiles = "\"" + earlier_entry + "\";\"" + other_flag + "\"";
  // Taken before the call, because CountSharedFiles extends the text in place; the earlier part
  // must come back unchanged, upper case included.
  const String earlier = state.SharedFiles;
  state.shared_file_entries.Append(listed + "^");
  state.shared_file_entries.Append(other_flag + " ");  // another flag: another entry

  CountSharedFiles();

  EXPECT_EQ(Count(listed), 1);
  EXPECT_EQ(Count(other_flag), 2);
  EXPECT_EQ(Bytes(state.SharedFiles), Bytes(earlier) + ";\"" + Bytes(other_flag) + " \"");
}

TEST_F(ComponentRegistrationTest, WithoutTheSharedDllsKeyNothingIsCounted) {
  // The key is opened, never created. Windows always has it; a fresh Wine prefix does not, and
  // the counting tests leave it empty.
  core::RegistryKey key;
  // DeleteKeyByPath answers 1 when the key is gone, and REGKEY_ONLY_IF_EMPTY keeps it from
  // removing counts of other products. If the key does not exist, the first condition is false and
  // the test goes on at once.
  if (key.KeyExists(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0) &&
      key.DeleteKeyByPath(HKEY_LOCAL_MACHINE, kSharedDllsKey, core::REGKEY_ONLY_IF_EMPTY) != 1) {
    GTEST_SKIP() << "the SharedDLLs key holds counts of other products";
  }
  payload::Settings().F1 = payload::kF1KeepUninstallInformation;
  engine::Installation().shared_file_entries.Append(Path("a.dll"));
  engine::Installation().SharedFiles = "\"C:\\earlier.dll\"";

  CountSharedFiles();

  EXPECT_EQ(Summary(), "Registry error: unable to increment shared file reference counts.\r\n\r\n");
  EXPECT_EQ(StepLog(), "");
  // The entry for a.dll was not counted, so it must not be added to the text either; otherwise the
  // record would claim a count that was never made.
  EXPECT_EQ(Bytes(engine::Installation().SharedFiles), "\"C:\\earlier.dll\"");
  EXPECT_FALSE(key.KeyExists(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0));
}

TEST_F(SharedCountTest, NothingIsCountedWithoutUninstallInformation) {
  const String path = Shared("kept.dll");
  engine::Installation().shared_file_entries.Append(path);
  CountSharedFiles();
  // -1 means that the value was not even created, which is more than a count left at 0.
  EXPECT_EQ(Count(path), -1);
  EXPECT_TRUE(engine::Installation().SharedFiles.IsEmpty());
}

// --- COM servers, type libraries and driver packages ---

TEST_F(ComponentRegistrationTest, ComServersRegisterFailOrCrashOneByOne) {
  // The registering server sets this variable inside the test's own process. It is cleared first
  // so that a value left from before cannot make the check at the end pass.
  SetEnvironmentVariableA("VT_COM_REGISTERED", nullptr);
  const String without = FixturePath("com_without_register.dll");
  const String faulting = FixturePath("com_faulting.dll");
  const String registering = FixturePath("com_registering.dll");
  const String missing = Path("missing.dll");
  engine::InstallationState& state = engine::Installation();
  state.com_servers.Append(without);
  state.com_servers.Append(faulting);
  state.com_servers.Append(registering);  // the next server follows a crash
  state.com_servers.Append(missing);

  RegisterComponents();

  // The servers are handled in the order they were appended, one line for each, and neither a
  // failure nor a crash stops the ones after it. The log gives the full path, while the summary
  // names the crashed file without its folder.
  EXPECT_EQ(StepLog(), "Registering COM File \"" + Bytes(without) +
                           "\"...GetProcAddress(\"DllRegisterServer\") Failed\r\n"
                           "Registering COM File \"" +
                           Bytes(faulting) +
                           "\"...CRASHED!\r\n"
                           "Registering COM File \"" +
                           Bytes(registering) +
                           "\"...OK\r\n"
                           "Registering COM File \"" +
                           Bytes(missing) + "\"...LoadLibrary() Failed\r\n");
  // Only the crash reaches the failure summary.
  EXPECT_EQ(Summary(), "Crashed while registering COM file com_faulting.dll\r\n");
  char mark[8] = {};
  // On success the call returns the length without the terminator, 3 for "yes"; an unset variable
  // gives 0. That shows the entry point really ran, beyond the "OK" in the log.
  EXPECT_EQ(GetEnvironmentVariableA("VT_COM_REGISTERED", mark, sizeof(mark)), 3u);
  EXPECT_STREQ(mark, "yes");
}

// A server installed with a library of its own beside it: the library is found in the server's
// folder, not only in the installer's or the system's.
TEST_F(ComponentRegistrationTest, ComServerFindsTheLibrariesBesideIt) {
  SetEnvironmentVariableA("VT_COM_DEPENDENT", nullptr);
  const String server = Path("Product\\com_dependent.dll");
  ASSERT_TRUE(
      core::CopyFile(FixturePath("com_dependent.dll"), server, core::FCOPY_CREATE_DIRECTORIES));
  // This copy passes no flag for creating directories, so it must follow the server's copy, which
  // makes the Product folder.
  ASSERT_TRUE(core::CopyFile(FixturePath("com_helper.dll"), Path("Product\\com_helper.dll"), 0));
  engine::Installation().com_servers.Append(server);

  RegisterComponents();

  EXPECT_EQ(StepLog(), "Registering COM File \"" + Bytes(server) + "\"...OK\r\n");
  char mark[8] = {};
  EXPECT_EQ(GetEnvironmentVariableA("VT_COM_DEPENDENT", mark, sizeof(mark)), 3u);
  EXPECT_EQ(Summary(), "");
}

TEST_F(ComponentRegistrationTest, ComServerWithoutEntryPointFailsInTheStepLogOnly) {
  // The server is alone in the list, so the empty summary speaks for this failure alone, with no
  // crash beside it.
  engine::Installation().com_servers.Append(FixturePath("com_without_register.dll"));
  RegisterComponents();
  EXPECT_NE(StepLog().find("GetProcAddress(\"DllRegisterServer\") Failed\r\n"), std::string::npos);
  EXPECT_EQ(Summary(), "");
}

// The standard OLE type library that every system carries: registering a copy of it points its
// registration at the copy; the original is registered again afterwards.
constexpr char kStdOleKey[] = "TypeLib\\{00020430-0000-0000-C000-000000000046}\\2.0\\0\\win32";

// The counterpart of ReadHklm for HKEY_CLASSES_ROOT. The empty name reads the key's default value,
// where a type library's registration keeps the path of its file.
String ReadClassesDefault(const char* key_path) {
  core::RegistryKey key;
  if (key.Open(HKEY_CLASSES_ROOT, key_path, core::REGKEY_OPEN_ONLY, core::kRegistryRead) == 0) {
    return String("<no key>");
  }
  return key.ReadString("", "<no value>", 0);
}

TEST_F(ComponentRegistrationTest, TypeLibrariesRegisterAndUnregister) {
  char system[MAX_PATH] = {};
  ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
  const String original = core::JoinPath(String(system), "stdole2.tlb");
  ASSERT_TRUE(core::FileExists(original)) << original.Text();
  const String copy = Path("stdole2.tlb");
  ASSERT_TRUE(core::CopyFile(original, copy, 0));
  Make("broken.tlb", "not a type library");
  const String broken = Path("broken.tlb");
  engine::Installation().type_libraries.Append(copy);
  engine::Installation().type_libraries.Append(broken);

  RegisterComponents();

  // The log must begin with the good library's line and go straight on with the broken one's, so
  // the offsets are compared, not just the presence of the text.
  const std::string log = StepLog();
  const std::string ok_line = "Registering Type Library \"" + Bytes(copy) + "\"...OK\r\n";
  const std::string failed_start =
      "Registering Type Library \"" + Bytes(broken) + "\"...FAILED\r\n";
  EXPECT_EQ(log.find(ok_line), 0u) << log;
  ASSERT_EQ(log.find(failed_start), ok_line.size()) << log;
  // The system's message of the load's result follows; Wine has no text for the type-library
  // codes, so the line may be empty.
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  // The first line break after "FAILED\r\n" must be the log's last two bytes, so exactly one
  // message line follows. With an empty message the log simply ends in "FAILED\r\n\r\n".
  EXPECT_EQ(log.find("\r\n", ok_line.size() + failed_start.size()), log.size() - 2);
  EXPECT_EQ(Summary(), "");
  EXPECT_TRUE(ReadClassesDefault(kStdOleKey).EqualsNoCase(copy))
      << ReadClassesDefault(kStdOleKey).Text();

  // Copy and original carry the same library identifier, so unregistering the copy removes the one
  // registration they share.
  EXPECT_TRUE(engine::UnregisterTypeLibraryFile(copy));
  EXPECT_EQ(Bytes(ReadClassesDefault(kStdOleKey)), "<no key>");
  EXPECT_FALSE(engine::UnregisterTypeLibraryFile(broken));

  // Puts the system's own registration back, since the steps above have left the machine without
  // one.
  EXPECT_TRUE(engine::RegisterTypeLibraryFile(original));
  EXPECT_TRUE(ReadClassesDefault(kStdOleKey).EqualsNoCase(original));
}

TEST_F(ComponentRegistrationTest, DriverPackageRecordsTheCopiedInfPath) {
  Make("sample.inf",
       "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=System\r\n"
       "ClassGuid={4D36E97D-E325-11CE-BFC1-08002BE10318}\r\nProvider=Vantorell Tests\r\n"
       "DriverVer=01/01/2020,1.0.0.0\r\n");
  const String inf = Path("sample.inf");
  const String missing = Path("missing.inf");
  engine::Installation().driver_packages.Append(inf);
  engine::Installation().driver_packages.Append(missing);

  RegisterComponents();

  const std::string log = StepLog();
  const std::string start =
      "\r\nInstalling driver \"" + Bytes(inf) + "\"...OK\r\nFinal driver location: ";
  ASSERT_EQ(log.find(start), 0u) << log;
  const size_t end = log.find("\r\n", start.size());
  ASSERT_NE(end, std::string::npos);
  // The name of the installed copy is not known beforehand, so it is cut out of the log between
  // the fixed start and the next line break.
  const std::string copied = log.substr(start.size(), end - start.size());
  EXPECT_NE(copied, Bytes(inf));
  EXPECT_TRUE(core::FileExists(String(copied.c_str()))) << copied;
  // The record holds just the copied path, not the source; the package that failed adds nothing to
  // it.
  EXPECT_EQ(Bytes(engine::Collection().inf_text), copied + "\r\n");
  // Skipping two bytes passes the line break after the copied path. The second package's line must
  // start right there, so the blank line stands before the first package and not between the two.
  EXPECT_EQ(log.substr(end + 2, std::string::npos)
                .find("Installing driver \"" + Bytes(missing) + "\"...FAILED!  "),
            0u)
      << log;
  core::DeleteFile(String(copied.c_str()), 0);
}

// --- per-file actions ---

payload::FileRecord Record(uint32_t kind, const char* kind_text = "", uint32_t options = 0) {
  // The kind picks the action in RegisterFileAfterWrite. In the tests below 0 is an ordinary file,
  // 4 a font, 10 a driver package, 11 an installer package and 12 a control-panel applet. For
  // fonts and applets kind_text becomes the name of the registry value.
  payload::FileRecord record;
  record.kind = kind;
  record.kind_text = kind_text;
  record.options = options;
  return record;
}

TEST_F(ComponentRegistrationTest, InstallerPackageInstallsSilentlyOrReportsItsCode) {
#ifndef VANTORELL_COMPONENT_MSI
  GTEST_SKIP() << "wixl (Debian package wixl) was not there to make the sample package";
#endif
  const String package = FixturePath("sample.msi");
  payload::FileRecord record = Record(11);
  record.package_option = 2;  // no user interface
  RegisterFileAfterWrite(record, package);
  const std::string installed = "Installing MSI package \"" + Bytes(package) + "\"...OK\r\n";
  EXPECT_EQ(StepLog(), installed);
  EXPECT_EQ(Summary(), "");
  // The installed file shows that the package did its work and did not merely report success.
  const String placed = core::JoinPath(engine::FolderPath(engine::SystemFolder::ProgramFiles),
                                       "Vantorell Sample Package\\sample.txt");
  EXPECT_TRUE(core::FileExists(placed)) << placed.Text();

  const String missing = Path("missing.msi");
  RegisterFileAfterWrite(record, missing);
  // StepLog returns everything so far, so the first package's line is cut off before the second is
  // checked.
  const std::string failed = StepLog().substr(installed.size());
  const std::string start = "Installing MSI package \"" + Bytes(missing) + "\"...FAILED code ";
  ASSERT_EQ(failed.find(start), 0u) << failed;
  // The digits after "FAILED code " must not begin with 0, or a success code would be reported as
  // a failure; the text after ": " follows the code.
  EXPECT_NE(failed.substr(start.size(), 1), "0");
  EXPECT_NE(failed.find(": "), std::string::npos);
  EXPECT_EQ(failed.substr(failed.size() - 2), "\r\n");
  // Unlike a COM server that cannot be loaded, a failed installer package appears in the summary
  // too, with the same line as in the log.
  EXPECT_EQ(Summary(), failed);
}

TEST_F(ComponentRegistrationTest, BindingTakesExecutablesOnlyAndKeepsTheirTimes) {
  const String tool = FixturePath("bind_tool.exe");
  const String exe = Path("TOOL.EXE");
  // Both files have the same bytes, so the name's extension alone decides which of them is bound.
  const String dll = Path("TOOL.DLL");
  ASSERT_TRUE(core::CopyFile(tool, exe, 0));
  ASSERT_TRUE(core::CopyFile(tool, dll, 0));
  // A date far in the past makes any rewriting of the file's time visible. It is read back below,
  // so that the minute and second are compared with what was really stored.
  const core::FileTimestamp old_time{2001, 2, 3, 4, 5, 6};
  ASSERT_TRUE(core::SetFileWriteTime(exe, old_time));
  core::FileInfo before;
  ASSERT_TRUE(core::GetFileInfo(exe, &before, false));

  RegisterFileAfterWrite(Record(0), exe);  // the flag is off
  EXPECT_EQ(StepLog(), "");

  payload::Settings().F2 = payload::kF2BindImports;
  RegisterFileAfterWrite(Record(0), exe);
  RegisterFileAfterWrite(Record(0), dll);
  // Two calls but one line: the file named as a DLL is passed over without a word.
  EXPECT_EQ(StepLog(), "Binding " + Bytes(exe) + " : OK\r\n");
  core::FileInfo after;
  ASSERT_TRUE(core::GetFileInfo(exe, &after, false));
  EXPECT_EQ(after.last_write_time.year, 2001);
  EXPECT_EQ(after.last_write_time.second, before.last_write_time.second);
  EXPECT_EQ(after.last_write_time.minute, before.last_write_time.minute);

  EXPECT_FALSE(BindExecutable(Path("absent.exe"), true));
}

TEST_F(ComponentRegistrationTest, FontGoesToTheFontsKeyAndProductFonts) {
  const char* fonts_key = FontsKeyPath(true);
  // Neither font file exists; the test looks at the registration alone. The value's data is the
  // file name without its folder.
  RegisterFileAfterWrite(Record(4, "Vantorell Test Face (TrueType)"), Path("vtface.ttf"));
  RegisterFileAfterWrite(Record(4, "Vantorell Shared Face", 0x20), Path("vtshared.fon"));

  EXPECT_EQ(Bytes(ReadHklm(fonts_key, "Vantorell Test Face (TrueType)")), "vtface.ttf");
  EXPECT_EQ(Bytes(ReadHklm(fonts_key, "Vantorell Shared Face")), "vtshared.fon");
  // A font with the not-recorded option stays registered at uninstallation.
  EXPECT_EQ(Bytes(engine::Installation().ProductFonts),
            "\"Vantorell Test Face (TrueType)\" \"vtface.ttf\" ");
  EXPECT_TRUE(engine::Installation().font_added);
  EXPECT_EQ(StepLog(), "");
  EXPECT_EQ(Summary(), "");
  NotifyFontsChanged();  // a posted broadcast: returns at once

  // These values lie in the machine's registry, where removing the scratch folder would not reach
  // them.
  core::RegistryKey key;
  key.DeleteValueAt(HKEY_LOCAL_MACHINE, fonts_key, "Vantorell Test Face (TrueType)");
  key.DeleteValueAt(HKEY_LOCAL_MACHINE, fonts_key, "Vantorell Shared Face");
}

TEST_F(ComponentRegistrationTest, AppletIsRegisteredUnderCplsWithItsRecordLine) {
  const char* cpls = "Software\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cpls";
  const String applet = Path("sample.cpl");
  core::RegistryKey key;
  // The key is opened, never created: without it the applet fails. (A fresh Wine prefix has no
  // such key; Windows has one.)
  if (key.KeyExists(HKEY_LOCAL_MACHINE, cpls, 0) &&
      key.DeleteKeyByPath(HKEY_LOCAL_MACHINE, cpls, core::REGKEY_ONLY_IF_EMPTY) != 1) {
    GTEST_SKIP() << "the Cpls key holds other applets";
  }
  RegisterFileAfterWrite(Record(12, "Vantorell Applet"), applet);
  const std::string start = "Registering control panel applet \"" + Bytes(applet) + "\"...";
  const std::string failed = StepLog();
  // The FAILED line is followed by further text and then a blank line, so just the start and the
  // end are fixed here.
  ASSERT_EQ(failed.find(start + "FAILED!\r\n"), 0u) << failed;
  EXPECT_EQ(failed.substr(failed.size() - 4), "\r\n\r\n");
  // An applet that was not registered leaves no record line, so the record names just what was
  // really written.
  EXPECT_TRUE(engine::Collection().registry_text.IsEmpty());

  // Opening without REGKEY_OPEN_ONLY creates the key, so the same call now succeeds. The test's
  // own handle is closed before that call.
  ASSERT_NE(key.Open(HKEY_LOCAL_MACHINE, cpls, 0, core::kRegistryReadWrite), 0);
  key.Close();
  RegisterFileAfterWrite(Record(12, "Vantorell Applet"), applet);
  EXPECT_EQ(StepLog().substr(failed.size()), start + "OK\r\n");
  EXPECT_EQ(Bytes(ReadHklm(cpls, "Vantorell Applet")), Bytes(applet));
  // The record line joins the short root name, the key and the value name with backslashes. It is
  // compared byte for byte, so the upper-case "SOFTWARE" matters even though the registry ignores
  // case.
  EXPECT_EQ(Bytes(engine::Collection().registry_text),
            "\\HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cpls\\"
            "Vantorell Applet\r\n");
  EXPECT_EQ(Summary(), "");
  key.DeleteValueAt(HKEY_LOCAL_MACHINE, cpls, "Vantorell Applet");
}

// For this kind the call merely adds the path to the list, in order. The installing and its log
// lines come with RegisterComponents, so the log is still empty and the files need not exist.
TEST_F(ComponentRegistrationTest, DriverPackageIsListedAfterWrite) {
  RegisterFileAfterWrite(Record(10), Path("a.inf"));
  RegisterFileAfterWrite(Record(10), Path("b.inf"));
  ASSERT_EQ(engine::Installation().driver_packages.Count(), 2);
  EXPECT_EQ(engine::Installation().driver_packages[1], Path("b.inf"));
  EXPECT_EQ(StepLog(), "");
}

}  // namespace
}  // namespace install
