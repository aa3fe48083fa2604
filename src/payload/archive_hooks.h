// What the archive reader needs from the rest of the engine: the progress and status reporting
// of the installation sequence, the message loop, and the boxes of the volume question. The
// reader is pure code; the engine's Win32 side fills these hooks (UseArchiveMessageBoxes in
// engine/archive_boxes_win32.h for the boxes, the installation sequence for progress and
// status), tests and the fuzz target put fakes in.
#pragma once

#include "core/string.h"

namespace payload {

struct ArchiveHooks {
  // SetProgress(percent) of the installation sequence: posts 0..100 to the installer window.
  void (*set_progress)(int percent);
  // SetStatus(n): shows language string n as the status text and records the time.
  void (*set_status)(int language_string);
  // HoldStatus(): keeps the current status visible for the settings' status delay.
  void (*hold_status)();
  // Dispatches the window messages that are waiting.
  void (*pump_messages)();
  // An OK/Cancel box with the text and caption; true for OK.
  bool (*ask_ok_cancel)(const core::String& text, const core::String& caption);
  // The cancel confirmation of the message-box service (ConfirmCancel): asks Yes/No with
  // language string 28 and caption language string 20. Yes abandons the installation and does
  // not return (the exclamation box in interactive mode, then ExitInstaller(1)); No returns.
  void (*confirm_cancel)();
  // Reports archive damage with its corrupt-installer code; must not return. Default:
  // ReportCorrupt. (The fuzz target unwinds from here instead of ending the process.)
  void (*report_corrupt)(int code);
};

// The defaults: progress, status and messages do nothing, the OK/Cancel box answers Cancel,
// confirm_cancel abandons through core::Fatal with language string 98 (there is no box to show),
// and damage goes to ReportCorrupt.
ArchiveHooks DefaultArchiveHooks();

// The hooks in use (process-wide, DefaultArchiveHooks() until set).
const ArchiveHooks& CurrentArchiveHooks();
// Replaces the hooks in use; a null member takes its default. Returns the previous hooks.
ArchiveHooks SetArchiveHooks(const ArchiveHooks& hooks);

}  // namespace payload
