// The installation log and the uninstall record on real files under Wine: the step log's
// temporary file, Install.LOG with its reports and separator, the failure block of the last
// error, and Uninstall.DAT written and read back.
#include "engine/install_log.h"

#include <gtest/gtest.h>

#include <string>

#include "core/file_internal.h"
#include "core/windows_version.h"
#include "engine/command_line.h"
#include "engine/process_state_win32.h"
#include "engine/uninstall_record.h"
#include "file_test_support.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"
#include "support/scoped_state_reset.h"

namespace engine {
namespace {

using payload::kStringAskShowLog;
using payload::kStringCannotWriteFile;
using payload::kStringInstallationCompleteCaption;
using payload::kStringInstallationLogCaption;
using payload::kStringInstalled;

using core::String;
using payload::kF1KeepLog;
using payload::kF1KeepUninstallInformation;
using payload::kF2SummaryViewLog;

// Copies by the stored length, not up to the first NUL, so a log holding "bytes\0kept" is compared
// whole.
std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

// The search resumes one character after each match, so overlapping matches count too: "aa" in
// "aaa" gives 2. The tests compare with 1 to show that a block was written once and not repeated.
size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Answers the next message box of this process that has the given caption, from a second
// thread: records the box's text and style of buttons, then presses the given button.
class BoxAnswerer {
 public:
  // Create it before the call that opens the box, since that call blocks the test's own thread
  // until a button is pressed. The members have their initial values before the thread starts, so
  // Run sees a complete object.
  BoxAnswerer(const char* caption, int button) : caption_(caption), button_(button) {
    thread_ = CreateThread(nullptr, 0, &BoxAnswerer::Run, this, 0, nullptr);
  }
  ~BoxAnswerer() { Join(); }
  // Waits for the thread; true when a box was found and answered.
  bool Join() {
    // Clearing the handle makes Join repeatable: the destructor's call after an explicit one skips
    // the wait. Polling sleeps for at most 200 × 25 ms = 5 s, so the 10 s limit leaves room for
    // the thread to give up by itself.
    if (thread_ != nullptr) {
      WaitForSingleObject(thread_, 10000);
      CloseHandle(thread_);
      thread_ = nullptr;
    }
    return answered_;
  }
  // Read this and had_no_button() after Join, because the thread fills them in while it runs.
  const std::string& text() const { return text_; }
  bool had_no_button() const { return had_no_button_; }

 private:
  static DWORD WINAPI Run(void* self_pointer) {
    BoxAnswerer* self = static_cast<BoxAnswerer*>(self_pointer);
    // The thread usually starts before the box exists, so it keeps looking until one turns up or
    // the tries run out.
    for (int i = 0; i < 200 && !self->answered_; ++i) {
      HWND box = FindWindowA("#32770", self->caption_.c_str());
      DWORD pid = 0;
      if (box != nullptr) GetWindowThreadProcessId(box, &pid);
      // FindWindowA searches the top-level windows of every process, so a box with the same
      // caption from another program has to be ruled out by its process id. A box that is not
      // visible yet is left for a later round.
      if (box != nullptr && pid == GetCurrentProcessId() && IsWindowVisible(box)) {
        char buffer[2048] = {};
        // The message text has to be read before the button is pressed, as the box is gone
        // afterwards. Text beyond 2047 bytes is cut off.
        GetDlgItemTextA(box, 0xFFFF, buffer, sizeof(buffer));
        self->text_ = buffer;
        // True when the box does have a No button: read the name as "had a No button". A box with
        // only OK gives false.
        self->had_no_button_ = GetDlgItem(box, IDNO) != nullptr;
        // Posted rather than sent, so this thread does not wait for the box's thread to handle the
        // press.
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(self->button_, BN_CLICKED), 0);
        self->answered_ = true;
        break;
      }
      Sleep(25);
    }
    return 0;
  }

  std::string caption_;
  int button_;
  HANDLE thread_ = nullptr;
  volatile bool answered_ = false;
  std::string text_;
  bool had_no_button_ = false;
};

// Gives each test a scratch directory as the installation directory, a product name and version,
// and the few strings that the expected log texts contain.
class InstallLogFileTest : public core::file_test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    payload::SetLanguageString(kStringCannotWriteFile, "Could not write");
    payload::SetLanguageString(kStringInstallationCompleteCaption, "Installation complete");
    payload::InstallSettings& settings = payload::Settings();
    settings.product_name = "Prod";
    Options().installation_directory = dir_;  // the directory in use
    settings.DisplayVersion = "2.0";
    // Tests that expect a box switch this off themselves and start a BoxAnswerer, except where the
    // summary page takes the place of the box.
    Options().automatic_mode = true;  // no box may wait for a person here
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT can leave the step log open, so it is closed here
    // before the base class cleans up.
    CloseStepLog();
    ScratchTest::TearDown();
  }
  std::string LogText() const { return Bytes(Load("Install.LOG")); }

  // As a member it is constructed before SetUp and destroyed after TearDown, so its scope encloses
  // all the state changed in between.
  ScopedStateReset reset_;
};

TEST_F(InstallLogFileTest, StepLogIsATemporaryFileThatClosingDeletes) {
  ASSERT_TRUE(OpenStepLog());
  // The name is copied while the log is open, because it is needed after closing to check that the
  // file is gone.
  const String name = Process().temporary_log.Name();
  ASSERT_FALSE(name.IsEmpty());
  EXPECT_TRUE(core::SamePath(core::DirectoryPart(name), core::TempDirectory())) << name.Text();
  EXPECT_TRUE(Write("Creating restore point..."));
  EXPECT_FALSE(Write(nullptr));
  EXPECT_TRUE(WriteLine("OK"));
  // The length is given because the text has a NUL inside: 5 + 1 + 4 letters and a line end of 2
  // make 12.
  EXPECT_TRUE(WriteString(String("bytes\0kept\r\n", 12)));
  EXPECT_TRUE(WritePieces("Installing ", String("a.txt"), "...", "\r\n"));
  EXPECT_TRUE(WriteFormat("Launch on exit: %s\r\n", "run.exe"));
  // Without the flush, text still held in the buffer could be absent when the file is read through
  // a second handle.
  Process().temporary_log.Flush();

  String text;
  ASSERT_EQ(core::LoadFile(name, &text), 0);  // others may read it while it is open
  // The first literal also needs its length: 25 bytes for the restore point text, 4 for "OK" with
  // its line end and 12 for the string with the NUL make 41.
  EXPECT_EQ(Bytes(text), std::string("Creating restore point...OK\r\nbytes\0kept\r\n", 41) +
                             "Installing a.txt...\r\nLaunch on exit: run.exe\r\n");

  CloseStepLog();
  EXPECT_FALSE(core::FileExists(name));
  EXPECT_FALSE(Write("after the end"));
  CloseStepLog();  // a second close is harmless
}

TEST_F(InstallLogFileTest, KeptLogHoldsHeaderStepsAndCompletionAndAppendsASecondReport) {
  payload::Settings().F1 = kF1KeepLog | kF1KeepUninstallInformation;
  ASSERT_TRUE(OpenStepLog());
  std::string steps;
  // Lines are added until there are at least 10,000 bytes; the exact comparison below then shows
  // that a long step log is copied without loss or repetition.
  for (int i = 0; steps.size() < 10000; ++i) steps += "Step " + std::to_string(i) + " OK\r\n";
  WriteString(String(steps.data(), static_cast<int>(steps.size())));
  FinishInstallation(false, true, FailureSummary());
  EXPECT_FALSE(Process().temporary_log.IsOpen());

  const std::string first = LogText();
  const std::string header_start = "Installation log for: Prod\r\nInstall date: ";
  // rfind with position 0 can match only at the start, so this means "begins with". The date
  // itself varies, so the header is checked up to it and again from the install type on.
  ASSERT_EQ(first.rfind(header_start, 0), 0u) << first.substr(0, 200);
  const std::string after_date =
      "Install type: New\r\n"
      "Install location: " +
      Bytes(dir_) +
      "\r\n"
      "Installer version: 25.0\r\n"
      "Product version: 2.0\r\n"
      "Operating system: " +
      Bytes(core::WindowsName(0)) + "\r\n\r\n";
  const size_t type_at = first.find("Install type: ");
  ASSERT_NE(type_at, std::string::npos);
  EXPECT_EQ(first.substr(type_at, after_date.size()), after_date);
  EXPECT_EQ(first.substr(type_at + after_date.size()), steps + "\r\nInstallation complete\r\n");

  OverwritingVersion() = "2.0";
  ASSERT_TRUE(OpenStepLog());
  Write("Second run\r\n");
  // With true as the first argument and an overwriting version set, the report says "Reinstall"
  // and names that version, where the first run said "New".
  FinishInstallation(true, true, FailureSummary());
  const std::string both = LogText();
  ASSERT_EQ(both.rfind(first, 0), 0u);  // the first report stays as it was
  const std::string second = both.substr(first.size());
  const std::string separator = "\r\n\r\n" + std::string(46, '*') + "\r\n";
  ASSERT_EQ(second.rfind(separator + header_start, 0), 0u);
  EXPECT_NE(second.find("Install type: Reinstall\r\n"), std::string::npos);
  EXPECT_NE(second.find("Overwriting version: 2.0\r\n"), std::string::npos);
  // The tail starts with the end of the last header line and the blank line, so it also shows that
  // no step of the first run slipped in before "Second run".
  const std::string tail = "\r\n\r\nSecond run\r\n\r\nInstallation complete\r\n";
  EXPECT_EQ(second.substr(second.size() - tail.size()), tail);
}

TEST_F(InstallLogFileTest, SuccessWithoutTheLogBitWritesNothing) {
  ASSERT_TRUE(OpenStepLog());
  Write("Step\r\n");
  FinishInstallation(false, true, FailureSummary());
  EXPECT_FALSE(core::FileExists(Path("Install.LOG")));
  EXPECT_FALSE(Process().temporary_log.IsOpen());
}

TEST_F(InstallLogFileTest, FailuresAreWrittenWithoutTheLogBitIntoTheSubfolder) {
  payload::Settings().UninstallSubdir = "Uninst";
  ASSERT_TRUE(core::CreateDirectories(Path("Uninst")));
  ASSERT_TRUE(OpenStepLog());
  Write("Copying a.txt...FAILED\r\n");
  // AddFileFailure takes the error text from the thread's last error, so nothing that could change
  // that value may come between these two lines.
  SetLastError(ERROR_ACCESS_DENIED);
  AddFileFailure("C:\\P\\a.txt");
  // AddFailure only formats: the caller supplies the line ends, and no system error text is added.
  AddFailure("Could not register %s\r\n\r\n", "b.dll");
  FinishInstallation(false, true, FailureSummary());

  const std::string text = Bytes(Load("Uninst\\Install.LOG"));
  const std::string failure_block =
      "Could not write C:\\P\\a.txt\r\n" +
      Bytes(core::file_internal::SystemErrorText(ERROR_ACCESS_DENIED)) + "\r\n\r\n";
  // An empty system text would let the comparison below pass without proving that the error was
  // described.
  EXPECT_NE(core::file_internal::SystemErrorText(ERROR_ACCESS_DENIED).Length(), 0);
  // The summary follows the steps after a blank line and lists the failures in the order they were
  // added.
  const std::string tail = "Copying a.txt...FAILED\r\n\r\n*** FAILURE SUMMARY ***\r\n" +
                           failure_block + "Could not register b.dll\r\n\r\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(text.find("Install type: "), std::string::npos);
  EXPECT_EQ(text.find("Installation complete"), std::string::npos);
}

TEST_F(InstallLogFileTest, CrashReportRunAddsToTheLogAndMissingFolderIsSkipped) {
  ASSERT_TRUE(OpenStepLog());
  Write("Installing...\r\n");
  String summary = "Crash report text\r\n\r\n";
  // The summary is passed in directly here, with false as the second argument, and no AddFailure
  // call comes before it.
  FinishInstallation(false, false, summary);
  EXPECT_EQ(CountOf(LogText(), "*** FAILURE SUMMARY ***\r\nCrash report text\r\n\r\n"), 1u);

  payload::Settings().UninstallSubdir = "missing\\folder";
  // The first finish closed the step log, so the second run needs a new one. It must be closed
  // again even though there is no folder to write the report into.
  ASSERT_TRUE(OpenStepLog());
  FinishInstallation(false, false, summary);
  EXPECT_FALSE(core::FileExists(Path("missing\\folder\\Install.LOG")));
  EXPECT_FALSE(Process().temporary_log.IsOpen());
}

TEST_F(InstallLogFileTest, FinishingWithoutAStepLogLeavesAnEmptyMiddle) {
  payload::Settings().F1 = kF1KeepLog;
  FinishInstallation(false, true, FailureSummary());
  const std::string text = LogText();
  // The first two line ends finish the header and its blank line, the steps add nothing, and the
  // third comes before the completion line.
  const std::string tail = "\r\n\r\n\r\nInstallation complete\r\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(InstallLogFileTest, UninstallRecordIsWrittenAndReadBack) {
  payload::SetLanguageString(10, "Remove <product>?");
  // The line break and the comma in the window title below would break a value apart if the file
  // stored them unescaped in its lines and fields.
  payload::SetLanguageString(65, "Line one\r\nLine two");
  payload::Settings().wizard_subtitle = "Subtitle";
  payload::AutoCloseEntry entry;
  entry.window_class = "Cls";
  entry.window_title = "Title, comma";
  entry.action = 2;
  payload::Settings().auto_close.Append(entry);
  engine::AddRecordLine(Path("a.txt"), engine::kRecordFile);
  engine::AddRecordLine(dir_, engine::kRecordFolder);
  engine::AddAssociationLine(".vtr", "Vtr.Doc", "open");

  ASSERT_TRUE(engine::WriteUninstallRecord());
  const String path = Path("Uninstall.DAT");
  ASSERT_TRUE(core::FileExists(path));
  // A second write replaces the file rather than adding to it.
  ASSERT_TRUE(engine::WriteUninstallRecord());
  EXPECT_EQ(CountOf(Bytes(Load("Uninstall.DAT")), "[Strings]"), 1u);

  // Emptied so that the strings and auto-close entries checked below can only have come from the
  // file.
  payload::ClearLanguages();
  payload::Settings().auto_close.Clear();
  ASSERT_EQ(engine::ReadUninstallRecord(path), 0);
  const engine::RecordContents& back = engine::LoadedRecord();
  ASSERT_GE(back.lines.Count(), 2);
  EXPECT_EQ(Bytes(back.lines[0]), Bytes(Path("a.txt")));
  // A folder line comes back with "~" in front, while a file line is the bare path.
  EXPECT_EQ(Bytes(back.lines[1]), "~" + Bytes(dir_));
  ASSERT_EQ(back.associations.Count(), 1);
  EXPECT_EQ(Bytes(payload::LanguageString(10)), "Remove Prod?");
  EXPECT_EQ(Bytes(payload::LanguageString(65)), "Line one\r\nLine two");
  EXPECT_EQ(Bytes(payload::Settings().wizard_subtitle), "Subtitle");
  ASSERT_EQ(payload::Settings().auto_close.Count(), 1);
  EXPECT_EQ(Bytes(payload::Settings().auto_close[0].window_title), "Title, comma");

  EXPECT_EQ(engine::ReadUninstallRecord(Path("none.DAT")), core::FILE_ERROR_NOT_FOUND);
  payload::Settings().UninstallSubdir = "missing";
  EXPECT_FALSE(engine::WriteUninstallRecord());
}

TEST_F(InstallLogFileTest, InteractiveFailureAsksWhetherToShowTheLog) {
  Options().automatic_mode = false;
  // The string is used as a format: %s receives the log's path and %% becomes a single percent
  // sign.
  payload::SetLanguageString(kStringAskShowLog, "Errors occurred. View %s now? (100%%)");
  payload::SetLanguageString(kStringInstallationLogCaption, "Show log?");
  ASSERT_TRUE(OpenStepLog());
  AddFailure("Could not register %s\r\n\r\n", "b.dll");
  BoxAnswerer answer("Show log?", IDNO);
  FinishInstallation(false, true, FailureSummary());
  ASSERT_TRUE(answer.Join());
  EXPECT_EQ(answer.text(), "Errors occurred. View " + Bytes(Path("Install.LOG")) + " now? (100%)");
  EXPECT_TRUE(answer.had_no_button());
  // The log is on disk although the keep-log bit is not set, since a failure is enough to have it
  // written.
  EXPECT_NE(LogText().find("*** FAILURE SUMMARY ***"), std::string::npos);
}

// The summary page runner is a plain function pointer and cannot carry state, so the count is a
// global that the test sets to zero first.
int g_summary_page_runs = 0;
void CountSummaryPage() { ++g_summary_page_runs; }

TEST_F(InstallLogFileTest, InteractiveSuccessShowsTheCompletionBoxOrTheSummaryPage) {
  Options().automatic_mode = false;
  payload::SetLanguageString(kStringInstalled, "Prod is installed.");
  {
    BoxAnswerer answer("Installation complete", IDOK);
    FinishInstallation(false, true, FailureSummary());
    ASSERT_TRUE(answer.Join());
    EXPECT_EQ(answer.text(), "Prod is installed.");
    EXPECT_FALSE(answer.had_no_button());
  }

  g_summary_page_runs = 0;
  SetSummaryPageRunner(&CountSummaryPage);
  payload::Settings().F1 = kF1KeepLog;
  payload::Settings().F2 = kF2SummaryViewLog;
  // No BoxAnswerer runs here: with the keep-log and view-log bits both set, the summary page
  // replaces the completion box, which would otherwise wait for a press.
  FinishInstallation(false, true, FailureSummary());
  EXPECT_EQ(g_summary_page_runs, 1);

  // Without the keep-log bit the view-log option is switched off, leaving nothing to offer.
  payload::Settings().F1 = 0;
  {
    BoxAnswerer answer("Installation complete", IDOK);
    FinishInstallation(false, true, FailureSummary());
    EXPECT_TRUE(answer.Join());
  }
  // Still 1, so this run showed the box instead of the page. FinishInstallation itself cleared the
  // view-log bit, as the next check shows.
  EXPECT_EQ(g_summary_page_runs, 1);
  EXPECT_EQ(payload::Settings().F2 & kF2SummaryViewLog, 0u);
  // Keeps CountSummaryPage from being called by tests that run later in the same process.
  SetSummaryPageRunner(nullptr);
}

}  // namespace
}  // namespace engine
