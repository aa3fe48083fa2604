// The paced forms of the progress calls: what they post and when they dispatch.
#include "engine/progress.h"

#include <gtest/gtest.h>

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

// The archive reader reports every file: a repeated percentage to the same window is left out,
// a new one always goes out, and SetProgress itself posts every call.
TEST(ProgressTest, ArchiveProgressHookPostsEachNewPercentageOnce) {
  ScopedStateReset reset;  // the window, the hooks and the pacing go back afterwards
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
  for (const int percent : {40, 40, 40, 41, 41, 150, 150}) hooks.set_progress(percent);
  PumpMessages();
  EXPECT_EQ(g_progress_messages, 3);
  EXPECT_EQ(g_last_percent, 100u);  // clamped

  SetProgress(100);
  SetProgress(100);
  EXPECT_EQ(g_progress_messages, 5);
  DestroyWindow(window);
}

}  // namespace
}  // namespace engine
