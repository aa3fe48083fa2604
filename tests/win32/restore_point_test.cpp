// The restore point's calls and step-log texts. Wine's SRSetRestorePointW is a stub that always
// fails with status 0, so the system function is replaced here by a double handed to the
// restore point through its binder: it records each call (event and point type, sequence number,
// description) with the status line and the step log as they stood at the call, and answers as
// the case says. The real binding and the real engine's log texts under Wine are checked too
// (here and in the restore-point scenario).
#include "engine/restore_point.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/file.h"
#include "core/system_message.h"
#include "engine/install_log.h"
#include "engine/process_state_win32.h"
#include "engine/progress.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"
#include "support/scoped_state_reset.h"

namespace engine {
namespace {

using core::String;

std::string Bytes(const String& s) { return std::string(s.Text(), static_cast<size_t>(s.Length())); }

std::string StepLogText() {
  Process().temporary_log.Flush();
  String text;
  core::LoadFile(Process().temporary_log.Name(), &text);
  return Bytes(text);
}

std::string WindowText(HWND window) {
  char text[512] = {};
  GetWindowTextA(window, text, sizeof(text));
  return text;
}

struct Call {
  DWORD event_type;
  DWORD point_type;
  int64_t sequence_number;
  std::wstring description;
  std::string status_line;
  std::string step_log;
};

// What the double answers: success with a sequence number, a failure status, or a fault.
struct Answer {
  bool success = true;
  int64_t sequence_number = 0;
  DWORD status = 0;
  bool fault = false;
};

std::vector<Call> calls;
std::vector<Answer> answers;
HWND status_control = nullptr;

BOOL WINAPI SetRestorePointDouble(RESTOREPOINTINFOW* info, STATEMGRSTATUS* status) {
  calls.push_back({info->dwEventType, info->dwRestorePtType, info->llSequenceNumber,
                   info->szDescription, WindowText(status_control), StepLogText()});
  const Answer answer = calls.size() <= answers.size() ? answers[calls.size() - 1] : Answer();
  if (answer.fault) *static_cast<volatile int*>(nullptr) = 1;
  status->nStatus = answer.status;
  status->llSequenceNumber = answer.sequence_number;
  return answer.success ? TRUE : FALSE;
}

bool BindDouble(SetRestorePointFunction* function, String*) {
  *function = &SetRestorePointDouble;
  return true;
}
bool BindNoLibrary(SetRestorePointFunction*, String* error) {
  *error = "System Restore is not present.";
  return false;
}

class RestorePointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    answers.clear();
    status_control = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 20, nullptr, nullptr,
                                     nullptr, nullptr);
    ASSERT_NE(status_control, nullptr);
    ProgressPage().status_text = status_control;
    payload::SetLanguageString(payload::kStringCreatingRestorePoint, "Making a restore point");
    payload::InstallSettings& settings = payload::Settings();
    settings.product_name = "Tool";
    settings.DisplayVersion = "2.1";
    settings.F3 = payload::kF3RestorePoint | 0x1;
    ASSERT_TRUE(OpenStepLog());
  }
  void TearDown() override {
    ProgressPage().status_text = nullptr;
    DestroyWindow(status_control);
    CloseStepLog();
  }
  bool Due() const { return (payload::Settings().F3 & payload::kF3RestorePoint) != 0; }

  ScopedStateReset reset_;
};

TEST_F(RestorePointTest, BeginShowsTheStatusLogsOkAndTheCommitEndsThePoint) {
  answers = {{true, 4711, 0, false}, {true, 0, 0, false}};
  RestorePoint point(&BindDouble);
  BeginInstallationRestorePoint(point);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].event_type, static_cast<DWORD>(BEGIN_SYSTEM_CHANGE));
  EXPECT_EQ(calls[0].point_type, static_cast<DWORD>(APPLICATION_INSTALL));
  EXPECT_EQ(calls[0].sequence_number, 0);
  EXPECT_EQ(calls[0].description, L"Tool 2.1");
  // Status first, then the log's opening text, then the call.
  EXPECT_EQ(calls[0].status_line, "Making a restore point");
  EXPECT_EQ(calls[0].step_log, "Creating restore point...");
  EXPECT_EQ(StepLogText(), "Creating restore point...OK\r\n");
  EXPECT_EQ(point.sequence_number(), 4711);
  EXPECT_TRUE(Due());

  CommitInstallationRestorePoint(point);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].event_type, static_cast<DWORD>(END_SYSTEM_CHANGE));
  EXPECT_EQ(calls[1].point_type, static_cast<DWORD>(APPLICATION_INSTALL));
  EXPECT_EQ(calls[1].sequence_number, 4711);
  EXPECT_EQ(calls[1].description, L"");
  EXPECT_EQ(StepLogText(), "Creating restore point...OK\r\n");
  EXPECT_EQ(point.sequence_number(), 0);
  // The point is ended: a second commit calls nothing.
  EXPECT_FALSE(point.Commit());
  EXPECT_EQ(calls.size(), 2u);
}

// A cancelled installation ends its point as a cancelled operation, which System Restore drops;
// nothing is committed afterwards.
TEST_F(RestorePointTest, ACancelEndsThePointAsACancelledOperation) {
  answers = {{true, 815, 0, false}, {true, 0, 0, false}};
  RestorePoint point(&BindDouble);
  BeginInstallationRestorePoint(point);
  ASSERT_EQ(point.sequence_number(), 815);
  EXPECT_TRUE(point.Cancel());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].event_type, static_cast<DWORD>(END_SYSTEM_CHANGE));
  EXPECT_EQ(calls[1].point_type, static_cast<DWORD>(CANCELLED_OPERATION));
  EXPECT_EQ(calls[1].sequence_number, 815);
  EXPECT_FALSE(point.Commit());
  EXPECT_FALSE(point.Cancel());
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(RestorePointTest, AFailedBeginLogsItsTextAndNoCommitFollows) {
  struct Case {
    const char* what;
    RestorePointBinder binder;
    Answer answer;
    std::string text;
  } cases[] = {
      {"System Restore switched off", &BindDouble, {false, 0, 1058, false},
       "System Restore is turned off."},
      {"another status", &BindDouble, {false, 0, 5, false},
       "Failed, code 5: " + Bytes(core::SystemMessage(5))},
      {"a fault inside the call", &BindDouble, {true, 0, 0, true}, "Crashed"},
      {"no srclient.dll", &BindNoLibrary, {}, "System Restore is not present."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CloseStepLog();
    ASSERT_TRUE(OpenStepLog());
    payload::Settings().F3 = payload::kF3RestorePoint | 0x1;
    calls.clear();
    answers = {c.answer};
    RestorePoint point(c.binder);
    BeginInstallationRestorePoint(point);
    EXPECT_EQ(StepLogText(), "Creating restore point...FAILED\r\n" + c.text + "\r\n\r\n");
    EXPECT_FALSE(Due());
    EXPECT_EQ(payload::Settings().F3, 0x1u) << "only the restore-point bit is cleared";
    const size_t made = calls.size();
    CommitInstallationRestorePoint(point);
    EXPECT_EQ(calls.size(), made) << "no commit is attempted";
    EXPECT_EQ(StepLogText(), "Creating restore point...FAILED\r\n" + c.text + "\r\n\r\n");
  }
}

TEST_F(RestorePointTest, AFailedCommitIsLogged) {
  answers = {{true, 12, 0, false}, {false, 0, 5, false}};
  RestorePoint point(&BindDouble);
  BeginInstallationRestorePoint(point);
  CommitInstallationRestorePoint(point);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(StepLogText(),
            "Creating restore point...OK\r\nFailed to commit restore point.\r\n");

  // A commit that faults is a failed commit too.
  CloseStepLog();
  ASSERT_TRUE(OpenStepLog());
  calls.clear();
  answers = {{true, 13, 0, false}, {true, 0, 0, true}};
  RestorePoint faulting(&BindDouble);
  BeginInstallationRestorePoint(faulting);
  CommitInstallationRestorePoint(faulting);
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(StepLogText(),
            "Creating restore point...OK\r\nFailed to commit restore point.\r\n");
}

TEST_F(RestorePointTest, DescriptionsAreCutTo255CharactersAndConvertedFromAnsi) {
  RestorePoint point(&BindDouble);
  answers = {{true, 1, 0, false}, {true, 0, 0, false}, {true, 2, 0, false}};
  String error;
  ASSERT_TRUE(point.Begin(String(std::string(300, 'd').c_str()), &error));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].description, std::wstring(255, L'd'));
  EXPECT_TRUE(point.Commit());
  ASSERT_TRUE(point.Begin("Caf\xE9 \x80", &error));  // the ANSI code page: e acute and the euro
  EXPECT_EQ(calls[2].description, L"Caf\u00e9 \u20ac");

  payload::Settings().DisplayVersion = "";
  RestorePoint unversioned(&BindDouble);
  BeginInstallationRestorePoint(unversioned);
  EXPECT_EQ(calls.back().description, L"Tool");
}

TEST_F(RestorePointTest, NothingWithoutTheSettingOrWithoutABegin) {
  payload::Settings().F3 = 0;
  RestorePoint point(&BindDouble);
  BeginInstallationRestorePoint(point);
  CommitInstallationRestorePoint(point);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(StepLogText(), "");
  EXPECT_EQ(WindowText(status_control), "");

  // A commit without a successful begin returns false and calls nothing.
  payload::Settings().F3 = payload::kF3RestorePoint;
  RestorePoint never_begun(&BindDouble);
  EXPECT_FALSE(never_begun.Commit());
  CommitInstallationRestorePoint(never_begun);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(StepLogText(), "Failed to commit restore point.\r\n");
}

// The real thing: COM security can be set, and srclient.dll is found in the system folder with
// its entry point; Wine's function is a stub that answers failure with status 0.
TEST_F(RestorePointTest, TheSystemsBindingAndWinesStub) {
  String error;
  SetRestorePointFunction function = nullptr;
  ASSERT_TRUE(BindSystemRestore(&function, &error)) << Bytes(error);
  EXPECT_NE(function, nullptr);
  EXPECT_NE(GetModuleHandleA("srclient.dll"), nullptr);

  RestorePoint point;
  EXPECT_FALSE(point.Begin("Tool 2.1", &error));
  EXPECT_EQ(Bytes(error), "Failed, code 0: " + Bytes(core::SystemMessage(0)));
  EXPECT_FALSE(point.Commit());
}

}  // namespace
}  // namespace engine
