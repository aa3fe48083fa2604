// The installation log: the step log (a temporary file that every step appends its outcome to),
// the failure summary, and the report "Install.LOG" in the uninstall-data folder that the
// finishing routine builds from both. The formatting and the finishing decisions are pure; the
// files, boxes and the shell are in install_log_win32.cpp.
#pragma once

#include <cstdint>

#include "core/date.h"
#include "core/string.h"

namespace engine {

extern const char kInstallLogName[];         // "Install.LOG"
extern const char kInstallerVersion[];       // "25.0"
extern const char kLogSeparator[];           // "\r\n\r\n" + 46 asterisks + "\r\n"
extern const char kFailureSummaryHeading[];  // "*** FAILURE SUMMARY ***\r\n"
extern const char kLogDateFormat[];          // "d-M-yy h:ii:ssap"

// --- failure summary ---

// The process-wide failure summary (a member of the state record, engine/state.h): blocks that
// each end with "\r\n\r\n". Only grows.
core::String& FailureSummary();
// Appends one printf-style block; the format itself supplies the block's "\r\n\r\n".
void AddFailure(const char* format, ...) CORE_PRINTF_FORMAT(1, 2);
// The standard block of a file or folder that could not be written: "%s %s\r\n%s\r\n\r\n" with
// the label (language string 31), the path and the system's message.
core::String FileFailureBlock(const core::String& label, const core::String& path,
                              const core::String& message);

// --- the report ---

// What the header of one report names.
struct LogHeader {
  core::String product_name;
  core::DateTime install_date;
  bool with_install_type = false;  // the settings keep uninstall information
  bool reinstall = false;
  core::String install_location;
  core::String product_version;      // left out when blank
  core::String overwriting_version;  // left out when blank
  core::String operating_system;
};

// The header lines, each ended by "\r\n", the last ("Operating system: ") by "\r\n\r\n".
core::String FormatLogHeader(const LogHeader& header);
// What follows the step log: "\r\n", then the failure heading and the summary as it stands, or
// without failures the completion text and "\r\n".
core::String FormatLogEnding(const core::String& failure_summary,
                             const core::String& completion_text);
// The question text of language string 40 with the log path: its first "%s" becomes the path and
// "%%" becomes "%"; every other byte, other '%' sequences included, stays as it is (core::FillText,
// so a UTF-16 text is filled by 16-bit units).
core::String FillLogPath(const core::String& format, const core::String& path);

// The path of "Install.LOG" in the uninstall-data folder of the settings; empty when there is no
// such folder (no installation directory).
core::String InstallLogPath();

// How the finishing routine tells the user, and whether it writes the report.
enum class FinishNotice {
  kNone,
  kCompletionBox,  // language string 42, caption 43, information icon
  kSummaryPage,
  kAskToShowLog,  // Yes/No with language string 40 (the path filled in), caption 41
};
struct FinishInputs {
  uint32_t F1 = 0;
  uint32_t F2 = 0;
  bool show_notice = false;
  bool automatic_mode = false;
  bool failures = false;
  bool has_exit_file = false;         // a document to open
  bool has_exit_program = false;      // a program to run
  bool has_second_exit_file = false;  // a second document to open
};
struct FinishPlan {
  FinishNotice notice = FinishNotice::kNone;
  bool clear_view_log_option = false;  // F2 loses kF2SummaryViewLog before the page is chosen
  bool write_log = false;
};
FinishPlan PlanFinish(const FinishInputs& inputs);

// The version of the installation being replaced, as the existing-installation check found it;
// empty when none (the report then has no "Overwriting version: " line).
core::String& OverwritingVersion();

// The Summary page of the wizard pages, as the page service installs it; null until then, in
// which case the completion box stands in for it.
using SummaryPageRunner = void (*)();
void SetSummaryPageRunner(SummaryPageRunner runner);
SummaryPageRunner SummaryPage();

#ifdef _WIN32
// --- the step log (Win32) ---

// Opens the step log: a new temporary file in the temporary folder, held by the process record
// so that ExitInstaller removes it. False when it could not be made (the writes then do nothing).
bool OpenStepLog();
// Each appends at the end of the step log and reports success; callers may ignore the result.
// A null text writes nothing.
bool Write(const char* text);
bool WriteString(const core::String& s);
bool WriteLine(const core::String& s);  // s and "\r\n"
bool WriteJoined(const char* const* texts, int count);
bool WriteFormat(const char* format, ...) CORE_PRINTF_FORMAT(1, 2);

inline const char* PieceText(const char* text) { return text; }
inline const char* PieceText(const core::String& text) { return text.Text(); }
// Several texts (const char* or String) joined and written in one piece.
template <typename... Texts>
bool WritePieces(const Texts&... texts) {
  const char* list[] = {PieceText(texts)...};
  return WriteJoined(list, static_cast<int>(sizeof...(texts)));
}

// The standard file-failure block for path with the message of the thread's last error.
void AddFileFailure(const core::String& path);

// Writes "Install.LOG" when the settings keep a log or there are failures, tells the user as
// PlanFinish decides, shows the log when the user asked for it, and closes the step log.
// The installation calls it with show_notice true; the crash report with reinstall and
// show_notice false and the summary extended by its report.
void FinishInstallation(bool reinstall, bool show_notice, const core::String& failure_summary);

// Opens "Install.LOG" with the shell's default action; when that fails, runs notepad.exe on it.
// Nothing without an uninstall-data folder (InstallLogPath is empty).
void ShowLog();

// Closes the step log and deletes its file; nothing when it was never opened.
void CloseStepLog();
#endif

}  // namespace engine
