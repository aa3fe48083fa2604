// The installation log's pure side: the failure blocks, the report header with its optional
// lines, the report ending, the question text and the finishing decisions.
#include "engine/install_log.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/command_line.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"
#include "support/scoped_state_reset.h"

namespace engine {
namespace {

using core::String;
using payload::kF1KeepLog;
using payload::kF1NoCompletionNotice;
using payload::kF1RestartRequired;
using payload::kF2SummaryViewLog;

// Copies by pointer and length, so a zero byte inside the text would take part in the comparison
// and not cut it short.
std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

// Leaves with_install_type, reinstall and overwriting_version untouched, so each test sets the
// optional parts it is about.
LogHeader SampleHeader() {
  LogHeader header;
  header.product_name = "Prod";
  // The month comes before the day and the hour is on a 24-hour clock: 12, 7, 2013, 15, 4, 5 is
  // printed as "7-Dec-2013 3:04:05p".
  header.install_date.Set(12, 7, 2013, 15, 4, 5);
  header.install_location = "C:\\Program Files\\Prod";
  header.product_version = "1.2";
  header.operating_system = "Windows 7 Professional";
  return header;
}

TEST(InstallLogTest, HeaderHasEveryLineWhenEverythingIsKnown) {
  LogHeader header = SampleHeader();
  header.with_install_type = true;
  header.reinstall = true;
  header.overwriting_version = "1.1";
  // Comparing the whole text pins the order of the lines and the empty line that closes the
  // header. The installer version is not taken from a field set here; the formatter supplies it.
  EXPECT_EQ(Bytes(FormatLogHeader(header)),
            "Installation log for: Prod\r\n"
            "Install date: 7-Dec-2013 3:04:05p\r\n"
            "Install type: Reinstall\r\n"
            "Install location: C:\\Program Files\\Prod\r\n"
            "Installer version: 25.0\r\n"
            "Product version: 1.2\r\n"
            "Overwriting version: 1.1\r\n"
            "Operating system: Windows 7 Professional\r\n\r\n");
}

// The rows show that reinstall has no effect while with_install_type is false, that a version made
// only of blanks, tabs or line breaks counts as absent, and that the product and overwriting lines
// are decided separately: the second row has only the latter.
TEST(InstallLogTest, OptionalHeaderLinesAreLeftOut) {
  struct Case {
    bool with_install_type;
    bool reinstall;
    const char* product_version;
    const char* overwriting_version;
    bool type_line;
    // Read only when type_line is true; the first row leaves it empty.
    const char* type;
    bool product_line;
    bool overwriting_line;
  } cases[] = {
      {false, true, "1.2", "", false, "", true, false},
      {true, false, " \t\r\n", "0.9", true, "New", false, true},
      {true, true, "", " ", true, "Reinstall", false, false},
  };
  for (const Case& c : cases) {
    LogHeader header = SampleHeader();
    header.with_install_type = c.with_install_type;
    header.reinstall = c.reinstall;
    header.product_version = c.product_version;
    header.overwriting_version = c.overwriting_version;
    const std::string text = Bytes(FormatLogHeader(header));
    EXPECT_EQ(text.find("Install type: ") != std::string::npos, c.type_line) << text;
    if (c.type_line) {
      EXPECT_NE(text.find(std::string("Install type: ") + c.type + "\r\n"), std::string::npos);
    }
    EXPECT_EQ(text.find("Product version: ") != std::string::npos, c.product_line) << text;
    EXPECT_EQ(text.find("Overwriting version: ") != std::string::npos, c.overwriting_line);
    const std::string last = "\r\nOperating system: Windows 7 Professional\r\n\r\n";
    // Without this stop, a text shorter than the ending would make the unsigned subtraction below
    // wrap, and substr would throw instead of reporting a failed check.
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
  }
}

// The first argument decides the form: empty gives the completion text between line breaks,
// anything else gives the summary heading and the failures unchanged, with the second argument
// ignored.
TEST(InstallLogTest, EndingCarriesTheFailuresOrTheCompletionText) {
  EXPECT_EQ(Bytes(FormatLogEnding("", "Installation complete")), "\r\nInstallation complete\r\n");
  EXPECT_EQ(Bytes(FormatLogEnding("Failed a\r\n\r\nFailed b\r\n\r\n", "unused")),
            "\r\n*** FAILURE SUMMARY ***\r\nFailed a\r\n\r\nFailed b\r\n\r\n");
  EXPECT_EQ(std::string(kLogSeparator), "\r\n\r\n" + std::string(46, '*') + "\r\n");
}

// AddFailure and FailureSummary() work on one shared text, so the exact comparison holds only if
// it starts empty and the blocks stay in the order they were added.
TEST(InstallLogTest, FailureBlocksAccumulate) {
  ScopedStateReset reset;
  // This format has to bring its own line breaks and closing empty line, while FileFailureBlock
  // puts them in itself.
  AddFailure("Could not register %s\r\n%s\r\n\r\n", "a.dll", "Bad image");
  FailureSummary().Append(FileFailureBlock("Could not write", "C:\\P\\b.txt", "Access denied."));
  EXPECT_EQ(Bytes(FailureSummary()),
            "Could not register a.dll\r\nBad image\r\n\r\n"
            "Could not write C:\\P\\b.txt\r\nAccess denied.\r\n\r\n");
}

// Filling is not printf formatting: the first "%s" becomes the path, "%%" becomes one percent
// sign, and other conversions stay as text. In "%s and %s" the second one therefore survives.
TEST(InstallLogTest, QuestionTextTakesThePathOnceAndNothingElse) {
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"See %s?", "See C:\\L?"},
      {"%s and %s", "C:\\L and %s"},
      {"100%% done, %s", "100% done, C:\\L"},
      {"%d %n %x then %s", "%d %n %x then C:\\L"},
      {"no path", "no path"},
      {"trailing %", "trailing %"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(FillLogPath(c.format, "C:\\L")), c.expected) << c.format;
  }
}

TEST(InstallLogTest, LogPathIsInTheUninstallDataFolder) {
  ScopedStateReset reset;
  Options().installation_directory = "C:\\Prod";
  // An empty subfolder must not leave a doubled backslash in the path. The path is worked out anew
  // at each call, so changing the setting is enough for the next check.
  payload::Settings().UninstallSubdir = "";
  EXPECT_EQ(Bytes(InstallLogPath()), "C:\\Prod\\Install.LOG");
  payload::Settings().UninstallSubdir = "Uninst";
  EXPECT_EQ(Bytes(InstallLogPath()), "C:\\Prod\\Uninst\\Install.LOG");
  // Without an installation directory there is no log path (not a bare "Uninst\\Install.LOG").
  Options().installation_directory = "";
  EXPECT_EQ(Bytes(InstallLogPath()), "");
}

// Automatic mode or show_notice being false silences everything. Next, failures ask about the log
// even when the notice is suppressed. After that come suppression, then a required restart, which
// keeps the plain box despite an exit file, then the reasons for the summary page. The log is
// written when its bit is set or something failed.
TEST(InstallLogTest, FinishDecisions) {
  struct Case {
    const char* name;
    uint32_t F1;
    uint32_t F2;
    bool show_notice;
    bool automatic;
    bool failures;
    bool exit_file;
    FinishNotice notice;
    // Expected only where the view-log option is set without the log bit: no log would be written,
    // so there is none to view.
    bool clear_view_log;
    bool write_log;
  } cases[] = {
      {"success without log bit", 0, 0, true, false, false, false, FinishNotice::kCompletionBox,
       false, false},
      {"success with log bit", kF1KeepLog, 0, true, false, false, false,
       FinishNotice::kCompletionBox, false, true},
      {"view-log option with log bit", kF1KeepLog, kF2SummaryViewLog, true, false, false, false,
       FinishNotice::kSummaryPage, false, true},
      {"view-log option without log bit", 0, kF2SummaryViewLog, true, false, false, false,
       FinishNotice::kCompletionBox, true, false},
      {"document to open", 0, 0, true, false, false, true, FinishNotice::kSummaryPage, false,
       false},
      {"restart required", kF1RestartRequired, 0, true, false, false, true,
       FinishNotice::kCompletionBox, false, false},
      {"notice suppressed", kF1NoCompletionNotice | kF1KeepLog, kF2SummaryViewLog, true, false,
       false, true, FinishNotice::kNone, false, true},
      {"failures", 0, 0, true, false, true, false, FinishNotice::kAskToShowLog, false, true},
      {"failures, notice suppressed", kF1NoCompletionNotice, 0, true, false, true, false,
       FinishNotice::kAskToShowLog, false, true},
      {"automatic with failures", 0, 0, true, true, true, false, FinishNotice::kNone, false, true},
      {"automatic success", kF1KeepLog, 0, true, true, false, true, FinishNotice::kNone, false,
       true},
      {"crash report", 0, 0, false, false, true, false, FinishNotice::kNone, false, true},
  };
  for (const Case& c : cases) {
    FinishInputs inputs;
    inputs.F1 = c.F1;
    inputs.F2 = c.F2;
    inputs.show_notice = c.show_notice;
    inputs.automatic_mode = c.automatic;
    inputs.failures = c.failures;
    inputs.has_exit_file = c.exit_file;
    const FinishPlan plan = PlanFinish(inputs);
    EXPECT_EQ(plan.notice, c.notice) << c.name;
    EXPECT_EQ(plan.clear_view_log_option, c.clear_view_log) << c.name;
    EXPECT_EQ(plan.write_log, c.write_log) << c.name;
  }
  // Each pass sets exactly one of the three offers, proving that any of them alone brings up the
  // summary page. show_notice has to be true, since false would give no notice at all.
  for (int offer = 0; offer < 3; ++offer) {
    FinishInputs inputs;
    inputs.show_notice = true;
    inputs.has_exit_file = offer == 0;
    inputs.has_exit_program = offer == 1;
    inputs.has_second_exit_file = offer == 2;
    EXPECT_EQ(PlanFinish(inputs).notice, FinishNotice::kSummaryPage) << offer;
  }
}

}  // namespace
}  // namespace engine
