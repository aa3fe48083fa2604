// The paced forms of the progress calls: what they post and when they dispatch.
#include "engine/progress.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/process_state_win32.h"
#include "engine/state.h"
#include "payload/archive_hooks.h"
#include "support/scoped_state_reset.h"

namespace engine {
namespace {

constexpr UINT kProbeMessage = WM_APP + 77;

bool ProbeWaiting() {
  MSG msg;
  return PeekMessageW(&msg, nullptr, kProbeMessage, kProbeMessage, PM_NOREMOVE) != 0;
}

DWORD g_ticks = 0;
DWORD WINAPI TestClock() { return g_ticks; }

TEST(ProgressTest, PacedPumpDispatchesOnlyOnceTheIntervalHasPassed) {
  ScopedStateReset reset;  // no pacing left over from an earlier test
  // The test's own clock: a busy machine that pauses the thread cannot change what it sees.
  g_ticks = 1000;
  CurrentState().progress_pacing.clock = &TestClock;
  PumpMessages();
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), kProbeMessage, 0, 0));
  g_ticks += kPumpIntervalMs - 1;
  PumpMessagesPaced();  // within the interval after a dispatch: the message waits
  EXPECT_TRUE(ProbeWaiting());
  g_ticks += 1;
  PumpMessagesPaced();
  EXPECT_FALSE(ProbeWaiting());

  // A paced status change waits the same way; a plain one dispatches at once.
  PumpMessages();
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), kProbeMessage, 0, 0));
  SetStatusTextPaced(core::String("a path"));
  EXPECT_TRUE(ProbeWaiting());
  SetStatusText(core::String("another path"));
  EXPECT_FALSE(ProbeWaiting());
}

// A status line to watch: a plain static control stands in for the page's.
class StatusLine {
 public:
  StatusLine()
      : control_(CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                               nullptr)) {
    ProgressPage().status_text = control_;
  }
  ~StatusLine() {
    ProgressPage().status_text = nullptr;
    DestroyWindow(control_);
  }
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;
  bool Made() const { return control_ != nullptr; }
  std::string Text() const {
    char text[MAX_PATH] = {};
    GetWindowTextA(control_, text, sizeof(text));
    return text;
  }

 private:
  HWND control_;
};

// Items reported faster than the page can usefully show them: a text goes on the page at most
// once per interval, the newest one waits and is shown when its turn comes, and a phase's end
// (a plain pump, status or progress call) always leaves the last item's text on the page.
TEST(ProgressTest, PacedStatusShowsTheNewestTextOncePerInterval) {
  ScopedStateReset reset;
  g_ticks = 5000;
  CurrentState().progress_pacing.clock = &TestClock;
  StatusLine line;
  ASSERT_TRUE(line.Made());

  SetStatusTextPaced(core::String("C:\\app\\1.txt"));  // the first text goes on at once
  EXPECT_EQ(line.Text(), "C:\\app\\1.txt");
  g_ticks += 10;
  SetStatusTextPaced(core::String("C:\\app\\2.txt"));
  g_ticks += 10;
  SetStatusTextPaced(core::String("C:\\app\\3.txt"));
  EXPECT_EQ(line.Text(), "C:\\app\\1.txt");  // held back within the interval
  g_ticks += kStatusIntervalMs - 21;
  PumpMessagesPaced();
  EXPECT_EQ(line.Text(), "C:\\app\\1.txt");
  g_ticks += 1;  // the interval since the first text has passed: the newest one, not the next
  PumpMessagesPaced();
  EXPECT_EQ(line.Text(), "C:\\app\\3.txt");

  // The next text within the interval waits; the end of the phase shows it.
  g_ticks += 5;
  SetStatusTextPaced(core::String("C:\\app\\4.txt"));
  EXPECT_EQ(line.Text(), "C:\\app\\3.txt");
  SetProgress(91);
  EXPECT_EQ(line.Text(), "C:\\app\\4.txt");

  // A plain status change replaces a waiting text, which never comes back later.
  g_ticks += 5;
  SetStatusTextPaced(core::String("C:\\app\\5.txt"));
  SetStatusText(core::String("Creating shortcuts"));
  EXPECT_EQ(line.Text(), "Creating shortcuts");
  g_ticks += kStatusIntervalMs;
  PumpMessagesPaced();
  PumpMessages();
  EXPECT_EQ(line.Text(), "Creating shortcuts");

  // Items that come slower than the interval are each shown at once.
  for (const char* path : {"C:\\app\\6.txt", "C:\\app\\7.txt"}) {
    g_ticks += kStatusIntervalMs;
    SetStatusTextPaced(core::String(path));
    EXPECT_EQ(line.Text(), path);
  }
}

// The status delay counts from the newest item, shown or held back.
TEST(ProgressTest, PacedStatusRecordsEveryChangeForTheStatusDelay) {
  ScopedStateReset reset;
  g_ticks = 7000;
  CurrentState().progress_pacing.clock = &TestClock;
  SetStatusTextPaced(core::String("a"));
  g_ticks += 10;
  SetStatusTextPaced(core::String("b"));  // held back
  EXPECT_EQ(CurrentState().progress_pacing.status_changed, 7010u);
}

int g_progress_messages = 0;
WPARAM g_last_percent = 0;

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kProgressMessage) {
    ++g_progress_messages;
    g_last_percent = wparam;
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Dispatches the thread's waiting messages without the engine's pump (which would send what the
// paced calls hold back) and returns how many percentages the probe window has received.
int ReceivedPercentages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  return g_progress_messages;
}

// The archive reader reports every file: a new percentage goes out at most once per interval
// (the newest one when its turn comes or at the end of the phase), a repeat of the value the
// windows have never, and SetProgress posts every call and replaces a waiting value.
TEST(ProgressTest, ArchiveProgressHookPostsTheNewestPercentageOncePerInterval) {
  ScopedStateReset reset;  // the window, the hooks and the pacing go back afterwards
  g_ticks = 3000;
  CurrentState().progress_pacing.clock = &TestClock;
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = &CountingProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"VantorellProgressProbe";
  RegisterClassW(&window_class);
  const HWND window = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0,
                                      HWND_MESSAGE, nullptr, window_class.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  Process().installer_window = window;
  UseArchiveProgressHooks();
  g_progress_messages = 0;

  const payload::ArchiveHooks& hooks = payload::CurrentArchiveHooks();
  hooks.set_progress(40);  // the first value goes out at once
  EXPECT_EQ(ReceivedPercentages(), 1);
  g_ticks += 10;
  for (const int percent : {40, 41, 150}) hooks.set_progress(percent);
  EXPECT_EQ(ReceivedPercentages(), 1);  // held back within the interval
  g_ticks += kStatusIntervalMs - 10;
  PumpMessagesPaced();
  EXPECT_EQ(ReceivedPercentages(), 2);
  EXPECT_EQ(g_last_percent, 100u);  // the newest, clamped
  g_ticks += kStatusIntervalMs;
  hooks.set_progress(100);  // the windows have it
  EXPECT_EQ(ReceivedPercentages(), 2);

  hooks.set_progress(60);  // the value changed since the last post: it goes out
  EXPECT_EQ(ReceivedPercentages(), 3);
  g_ticks += 1;
  hooks.set_progress(70);
  PumpMessages();  // the end of the phase sends what waits
  EXPECT_EQ(ReceivedPercentages(), 4);
  EXPECT_EQ(g_last_percent, 70u);

  g_ticks += 1;
  hooks.set_progress(80);
  SetProgress(91);
  SetProgress(91);
  g_ticks += kStatusIntervalMs;
  PumpMessagesPaced();
  PumpMessages();
  EXPECT_EQ(ReceivedPercentages(), 6);  // 80 never goes out after the plain 91
  EXPECT_EQ(g_last_percent, 91u);
  DestroyWindow(window);
}

}  // namespace
}  // namespace engine
