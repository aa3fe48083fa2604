/*
 * Exercises the fatal-error path by letting it end child processes. Each death test body sets up a
 * handler and clean-ups in the child, calls Fatal or FatalAt, and the parent then checks exit code
 * 1 and the text on stderr. The helper clean-ups and handlers write lines and bump two counters,
 * which ReportCounts prints at process exit, so one pattern can check both the order of events and
 * the totals. The last test stays in the test process and therefore has to restore what it
 * changes.
 */
#include "core/fatal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "unit/fatal_line.h"

namespace core {
namespace {

// Death-test output is matched line by line on Windows, so the handler writes the message on one
// line with CR and LF made visible.
void WriteVisible(const char* prefix, const char* message) {
  test_support::WriteFatalLine(prefix, message, "\n");
}

// Changed just in the child processes, so every death test starts again from 0.
int g_handler_calls = 0;
int g_cleanup_runs = 0;

void CountingHandler(const char* message) {
  ++g_handler_calls;
  WriteVisible("handler: ", message);
}

// Runs from the run-time library's exit, after the fatal path: shows what happened before it.
void ReportCounts() {
  std::fprintf(stderr, "at exit: handler=%d cleanups=%d in_progress=%d\n", g_handler_calls,
               g_cleanup_runs, FatalInProgress() ? 1 : 0);
}

// Belongs inside the EXPECT_EXIT statement: called outside it, the handler and the exit report
// would be set up in the test process itself.
void PrepareChild() {
  SetFatalHandler(&CountingHandler);
  std::atexit(&ReportCounts);
}

void CleanupA() {
  ++g_cleanup_runs;
  std::fputs("cleanup A\n", stderr);
}
void CleanupB() {
  ++g_cleanup_runs;
  std::fputs("cleanup B\n", stderr);
}
// Writes nothing, so a hundred runs do not flood the output.
void QuietCleanup() { ++g_cleanup_runs; }
#if defined(__cpp_exceptions)
void ThrowingCleanup() {
  ++g_cleanup_runs;
  throw std::runtime_error("ignored");
}
#endif
// Counts itself before the nested Fatal, which does not return, so the report shows cleanups=1.
void FatalCleanup() {
  ++g_cleanup_runs;
  Fatal("second fatal");
}
// Registers itself while the clean-ups are running, so there is always one more to run.
void ReaddingCleanup() {
  ++g_cleanup_runs;
  AddFatalCleanup(&ReaddingCleanup);
}
void FatalInsideHandler(const char* message) {
  ++g_handler_calls;
  WriteVisible("handler: ", message);
  Fatal("from the handler");
}

// The pattern also fixes that FatalInProgress still holds while exit functions run.
TEST(FatalDeathTest, FirstFatalRunsCleanupsLatestFirstThenHandlerAndExitsWithOne) {
  EXPECT_EXIT(
      {
        PrepareChild();
        AddFatalCleanup(&CleanupA);
        AddFatalCleanup(&CleanupB);
        Fatal("boom %d %s", 42, "now");
      },
      ::testing::ExitedWithCode(1),
      "cleanup B\ncleanup A\nhandler: boom 42 now\nat exit: handler=1 cleanups=2 in_progress=1");
}

TEST(FatalDeathTest, FatalAtNamesModuleAndLine) {
  EXPECT_EXIT(
      {
        PrepareChild();
        FatalAt("src/core/thing.cpp", 123);
      },
      ::testing::ExitedWithCode(1),
      "handler: Internal Fatal Error<CR><LF>Module: src/core/thing.cpp<CR><LF>Line: 123\n");
}

// The anchored pattern leaves no room for a line from CleanupA or the handler.
TEST(FatalDeathTest, SecondFatalInCleanupEndsAtOnce) {
  // CleanupB is registered last and runs first; its fatal error skips CleanupA and the handler.
  EXPECT_EXIT(
      {
        PrepareChild();
        AddFatalCleanup(&CleanupA);
        AddFatalCleanup(&FatalCleanup);
        Fatal("first fatal");
      },
      ::testing::ExitedWithCode(1), "^at exit: handler=0 cleanups=1 in_progress=1\n$");
}

// The second SetFatalHandler call replaces the one made by PrepareChild.
TEST(FatalDeathTest, SecondFatalInHandlerEndsWithoutHandlerAgain) {
  EXPECT_EXIT(
      {
        PrepareChild();
        SetFatalHandler(&FatalInsideHandler);
        Fatal("first fatal");
      },
      ::testing::ExitedWithCode(1),
      "^handler: first fatal\nat exit: handler=1 cleanups=0 in_progress=1\n$");
}

// Only where the library is built with exceptions (not in the Windows build, where nothing can
// throw).
#if defined(__cpp_exceptions)
TEST(FatalDeathTest, ExceptionOfCleanupIsIgnored) {
  // ThrowingCleanup runs first, so "cleanup A" after it shows that the remaining clean-ups still
  // run.
  EXPECT_EXIT(
      {
        PrepareChild();
        AddFatalCleanup(&CleanupA);
        AddFatalCleanup(&ThrowingCleanup);
        Fatal("after throw");
      },
      ::testing::ExitedWithCode(1),
      "cleanup A\nhandler: after throw\nat exit: handler=1 cleanups=2");
}
#endif

// The blank after 100 in the pattern keeps a count such as 1000 from matching.
TEST(FatalDeathTest, AtMostOneHundredCleanupsRun) {
  // A clean-up that registers itself again would otherwise never let the process end.
  EXPECT_EXIT(
      {
        PrepareChild();
        AddFatalCleanup(&ReaddingCleanup);
        Fatal("loop");
      },
      ::testing::ExitedWithCode(1), "handler: loop\nat exit: handler=1 cleanups=100 ");
}

// Refused registrations add 0 to the sum, so five tries beyond the limit leave it at 100.
TEST(FatalDeathTest, CleanupListHoldsOneHundred) {
  EXPECT_EXIT(
      {
        PrepareChild();
        int accepted = 0;
        for (int i = 0; i < kMaxFatalCleanups + 5; ++i) accepted += AddFatalCleanup(&QuietCleanup);
        std::fprintf(stderr, "accepted=%d\n", accepted);
        Fatal("full");
      },
      ::testing::ExitedWithCode(1),
      "accepted=100\nhandler: full\nat exit: handler=1 cleanups=100 ");
}

// Needs a message of at least one character, because it reads the one before the terminator.
void LengthHandler(const char* message) {
  std::fprintf(stderr, "length=%d last=%c\n", static_cast<int>(std::strlen(message)),
               message[std::strlen(message) - 1]);
}

// Index 4094 is the 4095th character, so a final 'y' proves the cut falls exactly there.
TEST(FatalDeathTest, MessageIsCutAt4095Characters) {
  EXPECT_EXIT(
      {
        SetFatalHandler(&LengthHandler);
        std::string text(5000, 'x');
        text[4094] = 'y';
        Fatal("%s", text.c_str());
      },
      ::testing::ExitedWithCode(1), "length=4095 last=y");
}

// PrepareChild is not used, since it would install a handler.
TEST(FatalDeathTest, NullHandlerStillExitsWithOne) {
  EXPECT_EXIT(
      {
        SetFatalHandler(nullptr);
        std::atexit(&ReportCounts);
        Fatal("quiet");
      },
      ::testing::ExitedWithCode(1), "^at exit: handler=0 cleanups=0 in_progress=1\n$");
}

// SetFatalHandler returns the handler it replaces; the test uses that both to check the default
// and to put it back.
TEST(Fatal, StateBeforeAnyFatal) {
  EXPECT_FALSE(FatalInProgress());
  EXPECT_STREQ(ApplicationName(), "Vantorell Setup");
  SetApplicationName("Other Product");
  EXPECT_STREQ(ApplicationName(), "Other Product");
  SetApplicationName("Vantorell Setup");

  FatalHandler original = SetFatalHandler(&CountingHandler);
  EXPECT_EQ(original, &DefaultFatalHandler);
  EXPECT_EQ(SetFatalHandler(original), &CountingHandler);
}

}  // namespace
}  // namespace core
