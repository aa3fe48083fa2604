// "ExceptionDlg": the crash report's dialog, with the report, the apology, the user's e-mail
// address and comments, and the buttons "Inform Us", "Copy Report" and "Exit".
#pragma once

#include <cstdint>

#include "core/string.h"
#include "engine/dialog_template.h"

namespace engine {

// The dialog's control ids.
enum : uint16_t {
  kCrashInformUs = 2700,  // default button
  kCrashExit = 2701,
  kCrashApology = 2702,
  kCrashReportText = 2703,  // read-only, multi-line, vertical scroll bar
  kCrashCopyReport = 2704,
  kCrashEmail = 2705,
  kCrashEmailPrompt = 2706,
  kCrashComments = 2707,  // multi-line
  kCrashCommentsPrompt = 2708,
};

extern const char kCrashDialogName[];     // "ExceptionDlg"
extern const char kCrashDialogCaption[];  // "Illegal Operation"

// The "ExceptionDlg" template (10-point "Arial", centred, in dialog units).
DialogTemplate ExceptionDialogTemplate();

#ifdef _WIN32
// How the dialog ended.
struct CrashDialogAnswer {
  int button = kCrashExit;  // kCrashInformUs, or kCrashExit for "Exit" and the Close command
  core::String email;       // 2705 as typed, when "Inform Us" ended it
  core::String comments;    // 2707 as typed, when "Inform Us" ended it
};

// Shows the dialog without an owner, centred on the screen, with the report in 2703 and the
// apology in 2702; "Inform Us" is disabled unless can_inform. "Copy Report" puts the report on
// the clipboard as text and keeps the dialog open. Returns when "Inform Us", "Exit" or Close
// ended it.
CrashDialogAnswer ShowCrashDialog(const core::String& report, const core::String& apology,
                                  bool can_inform);
#endif

}  // namespace engine
