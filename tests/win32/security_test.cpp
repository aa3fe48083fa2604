// Access rights, the administrator test, the single-installation lock and the shutdown kinds
// under Wine. Wine's user is an elevated administrator, and Wine keeps only Unix mode bits of a
// file's access list, so deny entries on real files cannot be shown here: the entry removal is
// shown on a list in memory instead.
#include "core/security.h"

#include <gtest/gtest.h>

#include <string>

#include "core/privileges.h"
#include "core/registry.h"
#include "core/registry_path.h"
#include "core/security_holders_win32.h"
#include "core/system_message.h"
#include "engine/command_line.h"
#include "engine/install_log.h"
#include "engine/process_state_win32.h"
#include "file_test_support.h"
#include "install/restart.h"
#include "payload/language.h"
#include "payload/settings.h"
#include "support/scoped_state_reset.h"

namespace core {
namespace {

using file_test::ScratchTest;

// Copies by stored length, not up to the first zero byte, so a text with a zero inside is compared
// whole.
std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

constexpr char kLockChildVariable[] = "VT_LOCK_CHILD";
// The two codes differ from the 0 or 1 that a Google Test run ends with and from the -1 of
// RunLockChild, so a child that failed to start, or ran the tests instead, is not taken for an
// answer about the lock.
constexpr int kChildAcquired = 10;
constexpr int kChildRefused = 11;

// Started with VT_LOCK_CHILD set, this program is the second installer of the lock test: before
// any test runs it takes the lock and ends at once without releasing it, as a crashed installer
// would.
[[maybe_unused]] const bool kLockChild = [] {
  // With no buffer the call returns the size needed, terminator included: 2 for the value "1", and
  // 0 when the variable is not set. This runs while the program's static objects are being
  // initialized, so the lock code must not depend on objects that another source file initializes
  // dynamically.
  if (GetEnvironmentVariableA(kLockChildVariable, nullptr, 0) != 0) {
    ExitProcess(install::AcquireSingleInstanceLock() ? kChildAcquired : kChildRefused);
  }
  return false;
}();

// Runs this program as the lock child; its exit code, or -1.
int RunLockChild() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  // The quotes keep a path with spaces together as the program name. CreateProcessA wants a
  // writable command line, hence Data() below.
  String command = String::Formatted("\"%s\"", self);
  // The child inherits this environment because no block of its own is passed. The variable must
  // be set before the start and removed right after it, or any process started later from this
  // program would also become a lock child.
  SetEnvironmentVariableA(kLockChildVariable, "1");
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  const BOOL started = CreateProcessA(nullptr, command.Data(), nullptr, nullptr, FALSE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
  SetEnvironmentVariableA(kLockChildVariable, nullptr);
  if (!started) return -1;
  CloseHandle(info.hThread);
  // Stays -1 if the wait times out after 60 seconds, so a child that hangs reads the same as one
  // that never started.
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(info.hProcess, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(info.hProcess, &code);
  }
  CloseHandle(info.hProcess);
  return static_cast<int>(code);
}

// The order matters: the parent takes the lock only after two children have had it and ended. The
// expected answers are 10, 10, then 11 while the parent holds it, and 10 again after the release.
TEST(SingleInstanceLockTest, SecondProcessIsRefusedWhileTheFirstHoldsTheLock) {
  // A child that took the lock and ended left it abandoned: the next one still gets it.
  ASSERT_EQ(RunLockChild(), kChildAcquired);
  ASSERT_EQ(RunLockChild(), kChildAcquired);
  ASSERT_TRUE(install::AcquireSingleInstanceLock());
  EXPECT_EQ(RunLockChild(), kChildRefused);
  // This thread owns the mutex: let it go so that the lock is free again.
  HANDLE mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, "Vantorell RTQ");
  ASSERT_NE(mutex, nullptr);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
  EXPECT_EQ(RunLockChild(), kChildAcquired);
}

TEST(IsAdministratorTest, WineUserIsAnAdministratorWhateverTheDefault) {
  EXPECT_TRUE(IsAdministrator(true));
  EXPECT_TRUE(IsAdministrator(false));
}

// The calls are not stubbed: on a system where SetSuspendState works, they would really suspend
// the machine.
TEST(ShutdownSystemTest, SleepGoesThroughPowerManagement) {
  // Wine's SetSuspendState does nothing and reports success: this shows the binding of powrprof.
  EXPECT_TRUE(ShutdownSystem(4, 0, 0));
  EXPECT_TRUE(ShutdownSystem(5, 0x3, 0));
}

TEST(ShutdownSystemTest, UnknownKindFailsWithInvalidParameter) {
  for (int kind : {7, -1, 100}) {
    // Clearing the code first makes sure that the 87 checked below was set by this call and is not
    // left over from an earlier one.
    SetLastError(0);
    EXPECT_FALSE(ShutdownSystem(kind, 0, 0x80040002)) << kind;
    EXPECT_EQ(GetLastError(), 87u) << kind;
  }
}

TEST(ShutdownSystemTest, ExitWindowsFlagsOfEachKind) {
  // Each result joins two parts. Option bit 0x1 selects 0x4 in place of 0x10; the kind adds 0x1
  // for 0, 0x8 for 1, 0x2 for 2 and nothing for 3. Kind 6 adds 0x40 from Vista on and falls back
  // to 0x2 before it, so {6, 0x1, false} gives 0x4 | 0x2. Kinds 4 and 5 and the unknown ones give
  // 0.
  struct Case {
    int kind;
    unsigned options;
    bool vista_or_later;
    uint32_t flags;
  } cases[] = {
      {0, 0, true, 0x10 | 0x1},  {0, 0x1, true, 0x4 | 0x1},    {1, 0, true, 0x10 | 0x8},
      {1, 0x3, false, 0x4 | 0x8}, {2, 0, true, 0x10 | 0x2},    {2, 0x1, false, 0x4 | 0x2},
      {3, 0, true, 0x10},         {3, 0x1, false, 0x4},        {6, 0, true, 0x10 | 0x40},
      {6, 0x1, true, 0x4 | 0x40}, {6, 0, false, 0x10 | 0x2},   {6, 0x1, false, 0x4 | 0x2},
      {4, 0, true, 0},            {5, 0x1, true, 0},           {7, 0, true, 0},
      {-1, 0x1, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExitWindowsFlags(c.kind, c.options, c.vista_or_later), c.flags)
        << c.kind << " " << c.options << " " << c.vista_or_later;
  }
}

// Whether the privilege is enabled in the process token; -1 when the token does not hold it.
int PrivilegeState(const char* name) {
  LUID luid = {};
  // A token lists its privileges by LUID, not by name, so the name is translated first. An unknown
  // name, or a token that cannot be opened or read, also gives -1.
  if (!LookupPrivilegeValueA(nullptr, name, &luid)) return -1;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return -1;
  DWORD size = 0;
  // This call is meant to fail: without a buffer it only stores the needed size, which the second
  // call then uses.
  GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
  std::string buffer(size, '\0');
  int state = -1;
  if (size > 0 && GetTokenInformation(token, TokenPrivileges, &buffer[0], size, &size)) {
    const TOKEN_PRIVILEGES* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
      const LUID_AND_ATTRIBUTES& p = privileges->Privileges[i];
      if (p.Luid.LowPart == luid.LowPart && p.Luid.HighPart == luid.HighPart) {
        state = (p.Attributes & SE_PRIVILEGE_ENABLED) != 0 ? 1 : 0;
      }
    }
  }
  CloseHandle(token);
  return state;
}

TEST(EnablePrivilegeTest, EnablesAndDisablesThePrivilegeInTheProcessToken) {
  // Enabling can only switch on a privilege that the token already holds, so the test stops here
  // if it is absent. Every successful change below is read back from the token instead of relying
  // on the return value, and the privilege ends disabled.
  ASSERT_NE(PrivilegeState("SeShutdownPrivilege"), -1);
  EXPECT_TRUE(EnablePrivilege("SeShutdownPrivilege", true));
  EXPECT_EQ(PrivilegeState("SeShutdownPrivilege"), 1);
  EXPECT_TRUE(EnablePrivilege("SeShutdownPrivilege", false));
  EXPECT_EQ(PrivilegeState("SeShutdownPrivilege"), 0);
  // The token of a process given by handle.
  EXPECT_TRUE(EnablePrivilege("SeShutdownPrivilege", true, GetCurrentProcess()));
  EXPECT_EQ(PrivilegeState("SeShutdownPrivilege"), 1);
  EXPECT_TRUE(EnablePrivilege("SeShutdownPrivilege", false, GetCurrentProcess()));
  EXPECT_EQ(PrivilegeState("SeShutdownPrivilege"), 0);
  EXPECT_FALSE(EnablePrivilege("SeNoSuchPrivilege", true));
}

TEST(SystemMessageTest, TextsOfTheLibrarysCodes) {
  EXPECT_EQ(Bytes(SystemMessage(0)), "");
  // 1124 is the code that the guarded advapi calls report for a fault; see
  // FaultInsideTheCallIsCaughtAndReported.
  EXPECT_EQ(Bytes(SystemMessage(1124)), "Unknown");
  EXPECT_EQ(Bytes(SystemMessage(0x20001234)), "");  // a customer code without a message
  for (uint32_t code : {2u, 3u, 5u, 87u, 120u, 1008u, 1157u, 1319u}) {
    const std::string text = Bytes(SystemMessage(code));
    ASSERT_FALSE(text.empty()) << code;
    // The last character that is not white space must be the last of all, so no line break may
    // trail. "Access denied.\r\n" would fail: its full stop is at index 13, but size() - 1 is 15.
    EXPECT_EQ(text.find_last_not_of(" \t\r\n"), text.size() - 1) << code;
  }
  SetLastError(5);
  EXPECT_EQ(Bytes(LastErrorMessage()), Bytes(SystemMessage(5)));
  SetLastError(0);
  EXPECT_EQ(Bytes(LastErrorMessage()), "");
}

TEST(SystemMessageTest, ComResultsAsFailureResultsOfWin32Codes) {
  EXPECT_EQ(Bytes(ComErrorMessage(0)), "");
  EXPECT_FALSE(ComErrorMessage(5).IsEmpty());
  // A positive value keeps its low 16 bits and gets 0x8007 above them: 5 becomes 0x80070005, and
  // so does 0x12340005 on the next line. A negative value such as 0x80004005 is already a failure
  // result and is looked up unchanged.
  EXPECT_EQ(Bytes(ComErrorMessage(5)), Bytes(SystemMessage(0x80070005u)));
  EXPECT_EQ(Bytes(ComErrorMessage(0x12340005)), Bytes(SystemMessage(0x80070005u)));
  EXPECT_EQ(Bytes(ComErrorMessage(static_cast<int32_t>(0x80004005u))),
            Bytes(SystemMessage(0x80004005u)));
}

class GrantAccessTest : public ScratchTest {};

TEST_F(GrantAccessTest, MissingObjectsGiveTheirCodesAndRealOnesSucceed) {
  // These functions return a Win32 code, so 0 means success. A missing folder gives 3 and a
  // missing file 2, while an empty name is refused with 87.
  EXPECT_EQ(GrantFolderFullAccess(Path("no such folder")), 3u);
  EXPECT_EQ(GrantFileFullAccess(Path("no such file.txt")), 2u);
  EXPECT_EQ(GrantFullAccess("", 1), 87u);
  EXPECT_EQ(GrantFolderFullAccess(dir_), 0u);
  Make("file.txt", "x");
  EXPECT_EQ(GrantFileFullAccess(Path("file.txt")), 0u);
  // Everyone may still write into the folder afterwards.
  Make("later.txt", "y");
  EXPECT_EQ(Bytes(Load("later.txt")), "y");
}

TEST_F(GrantAccessTest, OwnershipLeavesBothOwnershipPrivilegesDisabled) {
  Make("file.txt", "x");
  // Both privileges are switched on first, so finding them off afterwards shows that TakeOwnership
  // disabled them and not that they were never on.
  ASSERT_TRUE(EnablePrivilege("SeTakeOwnershipPrivilege", true));
  ASSERT_TRUE(EnablePrivilege("SeRestorePrivilege", true));
  EXPECT_EQ(TakeOwnership(Path("file.txt"), 1), 0u);
  EXPECT_EQ(PrivilegeState("SeRestorePrivilege"), 0);
  EXPECT_EQ(PrivilegeState("SeTakeOwnershipPrivilege"), 0);
}

class GrantDirectoryRightsTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    // A fatal failure in SetUp makes Google Test skip the test body, so no test runs without an
    // open log. TearDown closes the log before the scratch folder is taken down.
    ASSERT_TRUE(engine::OpenStepLog());
  }
  void TearDown() override {
    engine::CloseStepLog();
    ScratchTest::TearDown();
  }
  std::string StepLog() {
    // The log is still open and may hold text in its buffer, so it is flushed before the file is
    // read by name.
    engine::Process().temporary_log.Flush();
    String text;
    LoadFile(engine::Process().temporary_log.Name(), &text);
    return Bytes(text);
  }

  // As a member it is constructed before SetUp and destroyed after TearDown, so it outlasts the
  // closing of the log.
  engine::ScopedStateReset reset_;
};

TEST_F(GrantDirectoryRightsTest, LogsOkForAFolderAndTheSystemTextForAMissingOne) {
  // This bit of F2 turns the step on. The 0x40000000 of the next test has three more zeros and is
  // easily mistaken for it.
  payload::Settings().F2 = 0x40000;
  // A refused folder belongs in the step log only: the summary must be as long after the two calls
  // as before them.
  const int summary_before = engine::FailureSummary().Length();
  install::GrantDirectoryRights(dir_);
  const String missing = Path("missing");
  install::GrantDirectoryRights(missing);
  const std::string expected = "Granting rights to directory \"" + Bytes(dir_) + "\"...OK\r\n" +
                               "Granting rights to directory \"" + Bytes(missing) +
                               "\"...FAILED code 3: " + Bytes(SystemMessage(3)) + "\r\n\r\n";
  EXPECT_EQ(StepLog(), expected);
  // Without this check an empty system text would make the expected line match a log that gives no
  // reason.
  EXPECT_FALSE(SystemMessage(3).IsEmpty());
  EXPECT_EQ(engine::FailureSummary().Length(), summary_before);
}

TEST_F(GrantDirectoryRightsTest, WithoutTheBitNothingIsLogged) {
  payload::Settings().F2 = 0x40000000;  // the shared-folder bit alone does not enable the step
  install::GrantDirectoryRights(dir_);
  install::GrantDirectoryRights(Path("missing"));
  EXPECT_EQ(StepLog(), "");
}

TEST(SecurityHoldersTest, SidsOfTheKindsUsed) {
  Sid everyone;
  ASSERT_TRUE(everyone.MakeWellKnown(WinWorldSid));
  // A SID takes 8 bytes plus 4 for each sub-authority. Everyone has one, which makes 12.
  EXPECT_EQ(everyone.Length(), 12u);
  Sid administrators;
  ASSERT_TRUE(administrators.MakeAdministrators());
  Sid well_known_administrators;
  ASSERT_TRUE(well_known_administrators.MakeWellKnown(WinBuiltinAdministratorsSid));
  EXPECT_TRUE(EqualSid(administrators.get(), well_known_administrators.get()));
  Sid copy;
  ASSERT_TRUE(copy.CopyFrom(administrators.get()));
  // The copy must have memory of its own: the pointers differ while EqualSid finds the contents
  // the same.
  EXPECT_NE(copy.get(), administrators.get());
  EXPECT_TRUE(EqualSid(copy.get(), administrators.get()));

  AccessToken token;
  // TOKEN_QUERY is needed to read the user and TOKEN_DUPLICATE for the Duplicate call below.
  ASSERT_TRUE(token.OpenProcess(TOKEN_QUERY | TOKEN_DUPLICATE));
  Sid user;
  ASSERT_TRUE(user.MakeTokenUser(token));
  EXPECT_TRUE(IsValidSid(user.get()));
  EXPECT_TRUE(token.Duplicate());
  EXPECT_NE(token.get(), nullptr);
}

TEST(SecurityHoldersTest, DenyEntriesAreRemovedFromLastToFirstAndAllowedOnesKept) {
  Sid everyone;
  Sid administrators;
  ASSERT_TRUE(everyone.MakeWellKnown(WinWorldSid));
  ASSERT_TRUE(administrators.MakeAdministrators());
  Acl acl;
  // Large enough for all four entries: 8 bytes of list header, 20 for each Everyone entry and 24
  // for each Administrators entry make 96.
  ASSERT_TRUE(acl.Allocate(256));
  EXPECT_EQ(acl.Count(), 0);
  // Each call appends, so the list reads deny Everyone, allow Administrators, deny Administrators,
  // allow Everyone. Deleting an entry moves the later ones down. From the end, index 2 goes first
  // and then index 0, which leaves Administrators at 0 and Everyone at 1.
  ASSERT_TRUE(AddAccessDeniedAce(acl.get(), ACL_REVISION, GENERIC_WRITE, everyone.get()));
  ASSERT_EQ(acl.AddAllowed(GENERIC_READ, administrators.get()), 0u);
  ASSERT_TRUE(AddAccessDeniedAce(acl.get(), ACL_REVISION, GENERIC_ALL, administrators.get()));
  ASSERT_EQ(acl.AddAllowed(GENERIC_READ, everyone.get()), 0u);
  ASSERT_EQ(acl.Count(), 4);

  EXPECT_EQ(acl.RemoveEntriesOfType(ACCESS_DENIED_ACE_TYPE), 2);
  ASSERT_EQ(acl.Count(), 2);
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_TRUE(GetAce(acl.get(), 0, &first));
  ASSERT_TRUE(GetAce(acl.get(), 1, &second));
  EXPECT_EQ(static_cast<ACE_HEADER*>(first)->AceType, ACCESS_ALLOWED_ACE_TYPE);
  // SidStart is the first part of the SID stored inside the entry itself, so its address serves as
  // the SID pointer.
  EXPECT_TRUE(EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(first)->SidStart, administrators.get()));
  EXPECT_TRUE(EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(second)->SidStart, everyone.get()));
  EXPECT_EQ(acl.RemoveEntriesOfType(ACCESS_DENIED_ACE_TYPE), 0);
}

TEST(SecurityHoldersTest, ExplicitEntryBuildsOverABaseList) {
  Sid everyone;
  ASSERT_TRUE(everyone.MakeWellKnown(WinWorldSid));
  Acl base;
  ASSERT_TRUE(base.Allocate(64));
  EXPLICIT_ACCESS_A entry = {};
  entry.grfAccessPermissions = GENERIC_ALL;
  entry.grfAccessMode = GRANT_ACCESS;
  entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
  // With TRUSTEE_IS_SID this field carries a SID pointer and not a string, hence the cast. The SID
  // must stay alive until BuildFrom has returned.
  entry.Trustee.ptstrName = static_cast<LPSTR>(everyone.get());
  Acl built;
  ASSERT_EQ(built.BuildFrom(&entry, 1, base.get()), 0u);
  ASSERT_EQ(built.Count(), 1);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(built.get(), 0, &ace));
  // The mask leaves other flags out of the comparison; only inheritance by files and by subfolders
  // is checked.
  EXPECT_EQ(static_cast<ACE_HEADER*>(ace)->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
            OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
  EXPECT_TRUE(EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, everyone.get()));
}

TEST(SecurityBindingTest, MissingArgumentsFollowTheTwoConventions) {
  EXPLICIT_ACCESS_A entry = {};
  PACL result = nullptr;
  void* ace = nullptr;
  ACL_SIZE_INFORMATION size = {};
  // This first group returns the error code itself, with 0 for success, although the system's
  // GetAce, DeleteAce, GetAclInformation and AddAccessAllowedAce return a BOOL. Testing these
  // results as a BOOL would turn their meaning round.
  EXPECT_EQ(advapi::GetAce(nullptr, 0, &ace), 87u);
  EXPECT_EQ(advapi::DeleteAce(nullptr, 0), 87u);
  EXPECT_EQ(advapi::GetAclInformation(nullptr, &size, sizeof(size), AclSizeInformation), 87u);
  EXPECT_EQ(advapi::AddAccessAllowedAce(nullptr, 2, 1, nullptr), 87u);
  EXPECT_EQ(advapi::SetEntriesInAclA(0, &entry, nullptr, &result), 87u);
  // Both ends of the entry count are checked: 0 and 1001 are each refused, even with a valid entry
  // pointer.
  EXPECT_EQ(advapi::SetEntriesInAclA(1001, &entry, nullptr, &result), 87u);
  EXPECT_EQ(advapi::GetNamedSecurityInfoA(nullptr, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                          nullptr, nullptr, nullptr, nullptr, nullptr),
            87u);

  HANDLE duplicate = nullptr;
  SetLastError(0);
  // The second group returns false and leaves the code in the last error, which is why it is
  // cleared before each call. A missing token gives 1008 where the other two give 87.
  EXPECT_FALSE(advapi::DuplicateToken(nullptr, SecurityImpersonation, &duplicate));
  EXPECT_EQ(GetLastError(), 1008u);
  SetLastError(0);
  EXPECT_FALSE(advapi::InitializeAcl(nullptr, 8, 2));
  EXPECT_EQ(GetLastError(), 87u);
  SetLastError(0);
  EXPECT_FALSE(advapi::IsValidSecurityDescriptor(nullptr));
  EXPECT_EQ(GetLastError(), 87u);

  // A holder without a list has nothing to write.
  Acl empty;
  // The path is a real one, so the call has to stop before it reaches the system. A Count of -1
  // tells a holder without a list from an allocated empty list, which counts 0.
  EXPECT_EQ(empty.WriteNamed("C:\\", SE_FILE_OBJECT), 1u);
  EXPECT_EQ(empty.Count(), -1);
}

TEST(SecurityBindingTest, FaultInsideTheCallIsCaughtAndReported) {
  // An address that no list or SID can live at: the system function faults reading it.
  const PACL bad_acl = reinterpret_cast<PACL>(static_cast<uintptr_t>(16));
  void* ace = nullptr;
  EXPECT_EQ(advapi::GetAce(bad_acl, 0, &ace), 1124u);
  EXPECT_EQ(SystemMessage(1124), "Unknown");
  SetLastError(0);
  // GetLengthSid has no room for a code in its result, so a fault gives length 0 and puts 1124 in
  // the last error.
  EXPECT_EQ(advapi::GetLengthSid(reinterpret_cast<PSID>(static_cast<uintptr_t>(16))), 0u);
  EXPECT_EQ(GetLastError(), 1124u);
  // The guard is gone afterwards, and calls work as before.
  Sid everyone;
  ASSERT_TRUE(everyone.MakeWellKnown(WinWorldSid));
  EXPECT_EQ(everyone.Length(), 12u);
}

TEST(SecurityBindingTest, TakeOwnershipOfAMissingFileReportsTheSystemCode) {
  EXPECT_NE(TakeOwnership("C:\\no such folder here\\file.txt", 1), 0u);
}

// Presses a button of the next message box of this process with the given caption, from a
// second thread; remembers the box's text.
class BoxPresser {
 public:
  // Create the presser before the call that opens the box, since that call blocks until a button
  // is pressed. The caption is kept as a pointer and must outlive the thread. The thread starts in
  // the constructor body, when all members are already initialized.
  BoxPresser(const char* caption, int button) : caption_(caption), button_(button) {
    thread_ = CreateThread(nullptr, 0, &BoxPresser::Run, this, 0, nullptr);
  }
  ~BoxPresser() { Join(); }
  // Call this before text(): the wait ensures that the thread has finished writing. It returns
  // whether a box was found and its button pressed. A second call, such as the destructor's, finds
  // no handle and does not wait.
  bool Join() {
    if (thread_ != nullptr) {
      WaitForSingleObject(thread_, 10000);
      CloseHandle(thread_);
      thread_ = nullptr;
    }
    return pressed_;
  }
  const std::string& text() const { return text_; }

 private:
  static DWORD WINAPI Run(void* self_pointer) {
    BoxPresser* self = static_cast<BoxPresser*>(self_pointer);
    // 200 tries 25 ms apart give the box about 5 seconds to appear, well inside the 10 seconds
    // that Join waits.
    for (int i = 0; i < 200; ++i) {
      HWND box = FindWindowA("#32770", self->caption_);
      DWORD pid = 0;
      if (box != nullptr) GetWindowThreadProcessId(box, &pid);
      // FindWindowA searches the whole desktop, so a box of another process with the same caption
      // is passed over, as is one that is not visible yet.
      if (box != nullptr && pid == GetCurrentProcessId() && IsWindowVisible(box)) {
        char buffer[512] = {};
        // The text is read before the press because the box is gone once its button has been
        // handled.
        GetDlgItemTextA(box, 0xFFFF, buffer, sizeof(buffer));
        self->text_ = buffer;
        // Posting returns at once, so this thread does not wait for the one running the box. The
        // message has the form of a button's own click notice: the button's id in the low word and
        // BN_CLICKED in the high word.
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(self->button_, BN_CLICKED), 0);
        self->pressed_ = true;
        break;
      }
      Sleep(25);
    }
    return 0;
  }

  const char* caption_;
  int button_;
  HANDLE thread_ = nullptr;
  volatile bool pressed_ = false;
  std::string text_;
};

class DecideRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // String 37 is the question and string 20 the caption by which BoxPresser finds the box, so
    // the caption must match the one given there.
    payload::SetLanguageString(37, "Restart the computer now?");
    payload::SetLanguageString(20, "Vantorell restart question");
  }

  engine::ScopedStateReset reset_;
};

TEST_F(DecideRestartTest, NoRestartRequiredMeansNoQuestion) {
  // No presser runs in this test, so a question asked by mistake would leave it blocked at the
  // box.
  engine::Options().automatic_mode = true;
  EXPECT_FALSE(install::DecideRestart());
  engine::Options().automatic_mode = false;
  EXPECT_FALSE(install::DecideRestart());
}

TEST_F(DecideRestartTest, AutomaticModeRestartsWithoutAsking) {
  payload::Settings().F1 = 0x4000;
  engine::Options().automatic_mode = true;
  EXPECT_TRUE(install::DecideRestart());
}

TEST_F(DecideRestartTest, TheQuestionDecidesOtherwise) {
  payload::Settings().F1 = 0x4000;
  struct Case {
    bool automatic;
    int button;
    bool restart;
  } cases[] = {
      {false, IDYES, true}, {false, IDNO, false}, {true, IDNO, false}, {true, IDYES, true}};
  for (const Case& c : cases) {
    engine::Options().automatic_mode = c.automatic;
    // Bit 0x200 makes automatic mode ask as well. Without it that mode restarts unasked, as the
    // test above shows, and IDNO could not give false.
    payload::Settings().F2 = c.automatic ? 0x200 : 0;  // ask also in automatic mode
    BoxPresser presser("Vantorell restart question", c.button);
    EXPECT_EQ(install::DecideRestart(), c.restart) << c.automatic << " " << c.button;
    // True here proves that a box was really shown, so the right answer cannot have come about
    // without the question.
    ASSERT_TRUE(presser.Join());
    EXPECT_EQ(presser.text(), "Restart the computer now?");
  }
}

class RestartMarkerTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    engine::Options().installation_directory = dir_;
  }
  void TearDown() override {
    // The scheduled deletion of this test's marker leaves the system's list again.
    RegistryKey key;
    // This edits the system's real pending list, so only the pairs of this test's marker may go
    // and those of other programs must stay.
    if (OpenSessionManager(&key, kRegistryReadWrite)) {
      Vector<String> items = Read(&key);
      const int before = items.Count();
      // Deleting a pair shifts the rest, so the search starts afresh each time. Source and
      // destination must go together, because the list is read two by two and one string left over
      // would mismatch all later pairs.
      for (int i = FindMarker(items); i >= 0; i = FindMarker(items)) items.DeleteRange(i, i + 1);
      // If only the marker's pair was there, the value itself is removed instead of being left
      // empty. If four strings became two, the rest is written back; if nothing was removed, the
      // registry is not touched.
      if (items.IsEmpty() && before > 0) {
        key.DeleteValue(kPendingValue);
      } else if (items.Count() != before) {
        key.WriteMultiString(kPendingValue, items, 0);
      }
    }
    ScratchTest::TearDown();
  }
  static constexpr const char* kPendingValue = "PendingFileRenameOperations";
  static bool OpenSessionManager(RegistryKey* key, unsigned access) {
    return key->Open(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                     REGKEY_OPEN_ONLY, access) != 0;
  }
  static Vector<String> Read(RegistryKey* key) {
    Vector<String> items;
    key->ReadMultiString(kPendingValue, &items, 0);
    return items;
  }
  // The index of the pair that deletes this test's marker, or -1.
  int FindMarker(const Vector<String>& items) const {
    String marker = Path("reboot.dat");
    marker.ToLower();
    for (int i = 0; i + 1 < items.Count(); i += 2) {
      String source = items[i];
      source.ToLower();
      if (source.EndsWith(marker.Text()) && items[i + 1].IsEmpty()) return i;
    }
    return -1;
  }
  // Whether the system's pending list deletes the marker at the next restart.
  bool MarkerPending() {
    RegistryKey key;
    return OpenSessionManager(&key, kRegistryRead) && FindMarker(Read(&key)) >= 0;
  }

  engine::ScopedStateReset reset_;
};

TEST_F(RestartMarkerTest, EmptyMarkerIsWrittenAndItsDeletionScheduled) {
  payload::Settings().F2 = 0x200000;
  install::WriteRestartMarker();
  EXPECT_EQ(FileSize(Path("reboot.dat")), 0);
  EXPECT_TRUE(MarkerPending());
}

TEST_F(RestartMarkerTest, WithoutTheBitNoMarker) {
  install::WriteRestartMarker();
  EXPECT_FALSE(FileExists(Path("reboot.dat")));
  EXPECT_FALSE(MarkerPending());
}

}  // namespace
}  // namespace core
