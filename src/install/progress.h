// Progress and status reporting of the installation and the uninstallation: the percentage posted
// to the installer window and the progress page, the status line, and the status delay.
#pragma once

#ifdef _WIN32
#include "core/string.h"

namespace install {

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
// Removes and dispatches every waiting message of the thread; true when a destroy or quit
// message was among them.
bool PumpMessages();

}  // namespace install
#endif
