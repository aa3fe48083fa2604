// Progress and status reporting of the installation and the uninstallation: the percentage posted
// to the installer window and the progress page, the status line, and the status delay.
#pragma once

#ifdef _WIN32
#include "core/string.h"
#include "core/win32.h"

namespace engine {

// The message that carries the percentage to the installer window (wParam = 0 to 100).
constexpr UINT kProgressMessage = WM_APP + 1;

// The modeless progress page while it is open: the page, its progress bar (control 1007) and its
// status text (control 1011). The page fills these when it opens and clears them when it is
// destroyed; all null while there is no page.
struct ProgressPageHandles {
  HWND page = nullptr;
  HWND progress_bar = nullptr;
  HWND status_text = nullptr;
};
ProgressPageHandles& ProgressPage();

// What the progress and status calls remember between calls: the tick counts of the last status
// change and of the last dispatch of waiting messages (none before the first), and where and what
// the paced progress posted last (a repeat of the same value to the same windows is left out).
// The paced progress and status keep the tick counts of the last percentage posted and the last
// text put on the page, and the newest of each not sent yet (progress_waiting, status_waiting)
// until its turn comes.
// The tick counts come from clock, the system's millisecond count unless a test sets its own.
struct ProgressPacing {
  DWORD(WINAPI* clock)() = &GetTickCount;
  DWORD status_changed = 0;
  DWORD last_pump = 0;
  bool pumped = false;
  HWND posted_window = nullptr;
  HWND posted_bar = nullptr;
  int posted_percent = -1;
  DWORD progress_posted = 0;
  bool progress_waiting = false;
  int waiting_percent = 0;
  DWORD status_shown = 0;
  bool status_shown_once = false;
  bool status_waiting = false;
  core::String waiting_status;
};

// Posts the percentage (0 to 100) to the installer window and the progress page, then dispatches
// waiting messages.
void SetProgress(int percent);
// Shows language string n as the status text and records the time of the change.
void SetStatus(int n);
// Shows a text (a path, usually) as the status text and records the time of the change.
void SetStatusText(const core::String& text);
// Interactive mode: dispatches messages and sleeps in 50 ms steps until the settings' status
// delay has passed since the last status change. Nothing in automatic mode.
void HoldStatus();
// Unless in automatic mode, dispatches messages until ms milliseconds have passed since the last
// status change, sleeping 50 ms between checks (the uninstaller's "let the progress page show").
void HoldStatusFor(int ms);
// Shows the paced status text and posts the paced percentage that wait (if any), then removes and
// dispatches every waiting message of the thread; true when a destroy or quit message was among
// them.
bool PumpMessages();
// For loops that report every item (a file): SetStatusText, SetStatus and PumpMessages, except
// that the waiting messages are dispatched only when the last dispatch is kPumpIntervalMs or more
// old, which keeps the window responsive without a round trip to the system per item; and that a
// text goes on the page only when the last paced text is kStatusIntervalMs or more old (each
// change of a page control repaints it). A text held back waits for a later paced call once the
// interval has passed, or for the next PumpMessages, SetStatus or SetStatusText, so the page
// always ends a phase with its last item shown.
constexpr DWORD kPumpIntervalMs = 25;
constexpr DWORD kStatusIntervalMs = 50;
void SetStatusTextPaced(const core::String& text);
// SetProgress for loops that report every item: see UseArchiveProgressHooks.
void SetProgressPaced(int percent);
void SetStatusPaced(int n);
void PumpMessagesPaced();
// Points the archive reader's progress, status, hold and message hooks at the functions above
// (the per-file progress and message hooks at their paced forms). The paced progress posts a new
// percentage at most once per kStatusIntervalMs, the newest one when its turn comes or at the
// next PumpMessages (SetProgress replaces a waiting one), and never the same value twice to the
// same windows.
void UseArchiveProgressHooks();

}  // namespace engine
#endif
