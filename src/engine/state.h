// The engine's process-wide state in one record: the command-line options (whose
// installation_directory is the one owner of the installation directory in use), the state of
// the installation, the uninstall record being collected and the one read back, the failure
// summary and the report's inputs, the error caption, the sources of the installation's path
// variables, and on Windows the process handles, the progress page and the progress pacing. The
// payload layer's state (settings, language table, opened payload, reader hooks) is payload's
// own record, which this one refers to: payload sits below the engine and cannot name this
// record, while its readers and the builder use that record without an engine.
//
// The entry (app/entry.h) owns the record: it fills the process handles and the options at
// start-up, the two roads fill the rest, and ExitInstaller releases the handles. The accessors of
// the engine's headers (Options(), Installation(), Collection(), LoadedRecord(),
// FailureSummary(), OverwritingVersion(), SummaryPage(), ActiveInstallationValueSources(),
// Process(), ProgressPage()) are views of its members.
#pragma once

#include "core/string.h"
#include "engine/command_line.h"
#include "engine/install_log.h"
#include "engine/installation_state.h"
#include "engine/path_variables.h"
#include "engine/rollback_journal.h"
#include "engine/uninstall_record.h"
#include "engine/window_state.h"
#include "payload/payload_state.h"

#ifdef _WIN32
#include "engine/process_state_win32.h"
#include "engine/progress.h"
#endif

namespace engine {

struct State {
  // The payload layer's record (never null).
  payload::PayloadState* payload = &payload::CurrentPayloadState();
  CommandLineOptions options;           // Options()
  InstallationState installation;       // Installation()
  RecordCollection record;              // Collection()
  RecordContents loaded_record;         // LoadedRecord()
  core::String failure_summary;         // FailureSummary()
  core::String overwriting_version;     // OverwritingVersion()
  SummaryPageRunner summary_page = nullptr;  // SummaryPage()
  // The caption text of the last error box; it must outlive the box (ErrorCaption()).
  core::String error_caption;
  // Where the installation-specific path variables take their values
  // (ActiveInstallationValueSources()).
  InstallationValueSources installation_values = DefaultInstallationValueSources();
  // The installer window's title fallback and background pictures (InstallerWindow... of ui).
  WindowState window;
  // What the installation changed before its point of no return (InstallationJournal()), and
  // whether the progress page's Cancel was confirmed (CancelRequested()).
  RollbackJournal rollback;
  bool cancel_requested = false;
#ifdef _WIN32
  ProcessHandles process;               // Process()
  ProgressPageHandles progress_page;    // ProgressPage()
  ProgressPacing progress_pacing;       // the paced progress and status calls
#endif
};

// The one record of the process: as described above when the process starts (everything empty,
// false or null); it lives until the process ends.
State& CurrentState();

}  // namespace engine
