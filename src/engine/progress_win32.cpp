// Progress and status reporting: the percentage for the installer window and the progress page,
// the status line, the status delay and the message pump.
#include "engine/progress.h"
#include "core/win32.h"

#include <commctrl.h>

#include "engine/command_line.h"
#include "engine/process_state_win32.h"
#include "engine/state.h"
#include "payload/archive_hooks.h"
#include "payload/language.h"
#include "payload/settings.h"

namespace engine {
namespace {

constexpr DWORD kHoldStepMs = 50;
constexpr int kStatusTextControl = 1011;

ProgressPacing& Pacing() { return CurrentState().progress_pacing; }

// Sets the text of the progress page's status line, with the wide call when the page is a wide
// window and the text converts, else with the 8-bit call.
void SetStatusControlText(HWND control, const core::String& text) {
  if (IsWindowUnicode(control)) {
    const int length =
        MultiByteToWideChar(1252, 0, text.Text(), text.Length(), nullptr, 0);
    if (length > 0 || text.IsEmpty()) {
      core::String wide;
      wide.SetLength((length + 1) * 2);
      wchar_t* buffer = reinterpret_cast<wchar_t*>(wide.Data());
      MultiByteToWideChar(1252, 0, text.Text(), text.Length(), buffer, length);
      buffer[length] = 0;
      if (SetWindowTextW(control, buffer)) return;
    }
  }
  SetWindowTextA(control, text.Text());
}

void PumpForHook() { PumpMessagesPaced(); }

void PostProgress(HWND window, HWND bar, int percent) {
  if (window != nullptr) PostMessageA(window, kProgressMessage, static_cast<WPARAM>(percent), 0);
  if (bar != nullptr) PostMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
  ProgressPacing& pacing = Pacing();
  pacing.posted_window = window;
  pacing.posted_bar = bar;
  pacing.posted_percent = percent;
  pacing.progress_posted = pacing.clock();
  pacing.progress_waiting = false;
}

int ClampPercent(int percent) {
  if (percent < 0) return 0;
  return percent > 100 ? 100 : percent;
}

// Posts the waiting paced percentage to the windows there are now, unless they have it.
void PostWaitingProgress() {
  ProgressPacing& pacing = Pacing();
  if (!pacing.progress_waiting) return;
  pacing.progress_waiting = false;
  const HWND window = Process().installer_window;
  const HWND bar = ProgressPage().progress_bar;
  if (pacing.waiting_percent != pacing.posted_percent || window != pacing.posted_window ||
      bar != pacing.posted_bar) {
    PostProgress(window, bar, pacing.waiting_percent);
  }
}

void PutStatusText(const core::String& text) {
  ProgressPageHandles& page = ProgressPage();
  HWND control = page.status_text;
  if (control == nullptr && page.page != nullptr) {
    control = GetDlgItem(page.page, kStatusTextControl);
  }
  if (control != nullptr) SetStatusControlText(control, text);
}

// A status change: the text goes on the page at once and replaces one that waited.
void ShowStatusText(const core::String& text) {
  ProgressPacing& pacing = Pacing();
  pacing.status_changed = pacing.clock();
  pacing.status_waiting = false;
  pacing.waiting_status.Clear();
  PutStatusText(text);
}

// Puts the waiting paced text on the page.
void ShowWaitingStatus() {
  ProgressPacing& pacing = Pacing();
  if (!pacing.status_waiting) return;
  pacing.status_waiting = false;
  pacing.status_shown = pacing.clock();
  pacing.status_shown_once = true;
  PutStatusText(pacing.waiting_status);
}

bool StatusTurnHasCome(const ProgressPacing& pacing) {
  return !pacing.status_shown_once || pacing.clock() - pacing.status_shown >= kStatusIntervalMs;
}

bool ProgressTurnHasCome(const ProgressPacing& pacing) {
  return pacing.posted_percent < 0 || pacing.clock() - pacing.progress_posted >= kStatusIntervalMs;
}

// Removes and dispatches every waiting message of the thread.
bool DispatchMessages() {
  ProgressPacing& pacing = Pacing();
  pacing.last_pump = pacing.clock();
  pacing.pumped = true;
  bool ended = false;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The modeless progress page's own keys (Esc, Tab, Enter) go to its dialog manager.
    HWND page = ProgressPage().page;
    if (page != nullptr && msg.message != WM_DESTROY && msg.message != WM_QUIT &&
        IsDialogMessageW(page, &msg)) {
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (msg.message == WM_DESTROY || msg.message == WM_QUIT) ended = true;
  }
  return ended;
}

}  // namespace

ProgressPageHandles& ProgressPage() { return CurrentState().progress_page; }

void SetProgress(int percent) {
  Pacing().progress_waiting = false;
  PostProgress(Process().installer_window, ProgressPage().progress_bar, ClampPercent(percent));
  PumpMessages();
}

void SetStatusText(const core::String& text) {
  ShowStatusText(text);
  PumpMessages();
}

void SetStatus(int n) { SetStatusText(payload::LanguageString(n)); }

void SetProgressPaced(int percent) {
  ProgressPacing& pacing = Pacing();
  pacing.waiting_percent = ClampPercent(percent);
  pacing.progress_waiting = true;
  if (ProgressTurnHasCome(pacing)) PostWaitingProgress();
  PumpMessagesPaced();
}

void SetStatusTextPaced(const core::String& text) {
  ProgressPacing& pacing = Pacing();
  pacing.status_changed = pacing.clock();
  pacing.waiting_status = text;
  pacing.status_waiting = true;
  if (StatusTurnHasCome(pacing)) ShowWaitingStatus();
  PumpMessagesPaced();
}

void SetStatusPaced(int n) { SetStatusTextPaced(payload::LanguageString(n)); }

void PumpMessagesPaced() {
  const ProgressPacing& pacing = Pacing();
  if (pacing.status_waiting && StatusTurnHasCome(pacing)) ShowWaitingStatus();
  if (pacing.progress_waiting && ProgressTurnHasCome(pacing)) PostWaitingProgress();
  if (pacing.pumped && pacing.clock() - pacing.last_pump < kPumpIntervalMs) return;
  DispatchMessages();
}

void HoldStatus() {
  if (Options().automatic_mode) return;
  const DWORD delay = payload::Settings().status_delay;
  // At most delay steps, so that a tick count that jumps cannot keep the loop going.
  for (DWORD step = 0; step < delay; ++step) {
    if (Pacing().clock() - Pacing().status_changed >= delay) break;
    PumpMessages();
    Sleep(kHoldStepMs);
  }
}

void HoldStatusFor(int ms) {
  if (Options().automatic_mode || ms <= 0) return;
  const DWORD wait = static_cast<DWORD>(ms);
  for (;;) {
    PumpMessages();
    if (Pacing().clock() - Pacing().status_changed >= wait) break;
    Sleep(kHoldStepMs);
  }
}

bool PumpMessages() {
  ShowWaitingStatus();
  PostWaitingProgress();
  return DispatchMessages();
}

void UseArchiveProgressHooks() {
  payload::ArchiveHooks hooks = payload::CurrentArchiveHooks();
  hooks.set_progress = &SetProgressPaced;
  hooks.set_status = &SetStatus;
  hooks.hold_status = &HoldStatus;
  hooks.pump_messages = &PumpForHook;
  payload::SetArchiveHooks(hooks);
}

}  // namespace engine
