// The file side of the installation log: the step log in the process record's temporary file,
// the report "Install.LOG", the boxes of the finishing routine and the shell-open of the log.
#include <cstring>

#include "core/file.h"
#include "core/file_internal.h"
#include "core/windows_version.h"
#include "engine/command_line.h"
#include "engine/install_log.h"
#include "engine/launching.h"
#include "engine/message_box.h"
#include "engine/process_state_win32.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"

namespace engine {

namespace {

using payload::kStringAskShowLog;
using payload::kStringCannotWriteFile;
using payload::kStringInstallationCompleteCaption;
using payload::kStringInstallationLogCaption;
using payload::kStringInstalled;

constexpr int kCopyBlock = 4096;

core::File& StepLog() { return Process().temporary_log; }

bool WriteBytes(const char* bytes, int length) {
  core::File& log = StepLog();
  if (!log.IsOpen()) return false;
  return log.Write(bytes, length);
}

// Appends the whole step log to out, from its first byte, in blocks; the step log's position is
// back at its end afterwards, so that later steps still append.
void CopyStepLog(core::File* out) {
  core::File& log = StepLog();
  if (!log.IsOpen()) return;
  const int end = log.Size();
  if (end <= 0 || !log.SeekTo(0)) return;
  char block[kCopyBlock];
  for (;;) {
    const int n = log.ReadSome(block, kCopyBlock);
    if (n <= 0) break;
    out->Write(block, n);
  }
  log.SeekTo(end);
}

LogHeader HeaderForSettings(bool reinstall) {
  const payload::InstallSettings& settings = payload::Settings();
  LogHeader header;
  header.product_name = settings.product_name;
  header.install_date = core::DateTime::Now();
  header.with_install_type = (settings.F1 & payload::kF1KeepUninstallInformation) != 0;
  header.reinstall = reinstall;
  header.install_location = Options().installation_directory;
  header.product_version = settings.DisplayVersion;
  header.overwriting_version = OverwritingVersion();
  header.operating_system = core::WindowsName(0);
  return header;
}

// Writes one report to the log file; false when the file could not be opened.
bool WriteReport(const core::String& path, bool reinstall, const core::String& failure_summary) {
  core::File file;
  if (file.Open(path, core::FOPEN_FOR_APPENDING) != core::FILE_OK) return false;
  if (file.Size() > 0) file.Write(kLogSeparator, static_cast<int>(strlen(kLogSeparator)));
  const core::String header = FormatLogHeader(HeaderForSettings(reinstall));
  file.Write(header.Text(), header.Length());
  CopyStepLog(&file);
  const core::String ending =
      FormatLogEnding(failure_summary, payload::LanguageString(kStringInstallationCompleteCaption));
  file.Write(ending.Text(), ending.Length());
  file.Close();
  return true;
}

}  // namespace

bool OpenStepLog() {
  // The system deletes the file when its handle closes, also when the process is killed before
  // its exit could delete it: an interrupted installation leaves no step log in the temporary
  // folder. (The log is only ever read through this handle.)
  return StepLog().Open(core::String(), core::FOPEN_TEMP | core::FOPEN_SHARE_READ,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE) == core::FILE_OK;
}

bool Write(const char* text) {
  if (text == nullptr) return false;
  return WriteBytes(text, static_cast<int>(strlen(text)));
}

bool WriteString(const core::String& s) { return WriteBytes(s.Text(), s.Length()); }

bool WriteLine(const core::String& s) {
  core::String line = s;
  line.Append("\r\n");
  return WriteString(line);
}

bool WriteJoined(const char* const* texts, int count) {
  core::String joined;
  for (int i = 0; i < count; ++i) joined.Append(texts[i]);
  return WriteString(joined);
}

bool WriteFormat(const char* format, ...) {
  core::String text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  return WriteString(text);
}

void AddFileFailure(const core::String& path) {
  const DWORD error = GetLastError();
  FailureSummary().Append(FileFailureBlock(payload::LanguageString(kStringCannotWriteFile), path,
                                           core::file_internal::SystemErrorText(error)));
}

void FinishInstallation(bool reinstall, bool show_notice, const core::String& failure_summary) {
  const core::String log_path = InstallLogPath();
  payload::InstallSettings& settings = payload::Settings();

  FinishInputs inputs;
  inputs.F1 = settings.F1;
  inputs.F2 = settings.F2;
  inputs.show_notice = show_notice;
  inputs.automatic_mode = Options().automatic_mode;
  inputs.failures = !failure_summary.IsEmpty();
  inputs.has_exit_file = !settings.exit_file.IsBlank();
  inputs.has_exit_program = !settings.exit_program.IsBlank();
  inputs.has_second_exit_file = !settings.second_exit_file.IsBlank();
  const FinishPlan plan = PlanFinish(inputs);
  if (plan.clear_view_log_option) settings.F2 &= ~payload::kF2SummaryViewLog;

  bool show_log = false;
  switch (plan.notice) {
    case FinishNotice::kNone:
      break;
    case FinishNotice::kSummaryPage:
      if (SummaryPage() != nullptr) {
        SummaryPage()();
        break;
      }
      [[fallthrough]];
    case FinishNotice::kCompletionBox:
      ShowMessage(payload::LanguageString(kStringInstalled).Text(),
                      payload::LanguageString(kStringInstallationCompleteCaption).Text(),
                      MB_OK | MB_ICONINFORMATION);
      break;
    case FinishNotice::kAskToShowLog: {
      const core::String question =
          FillLogPath(payload::LanguageString(kStringAskShowLog), log_path);
      show_log =
          ShowMessage(question.Text(),
                      payload::LanguageString(kStringInstallationLogCaption).Text(),
                      MB_YESNO | MB_ICONQUESTION) == IDYES;
      break;
    }
  }

  if (plan.write_log) {
    if (!WriteReport(log_path, reinstall, failure_summary)) show_log = false;
    if (show_log) ShowLog();
  }
  CloseStepLog();
}

void ShowLog() {
  const core::String path = InstallLogPath();
  if (path.IsEmpty()) return;
  if (ShellOpen(path)) return;
  core::String command = "notepad.exe \"";
  command.Append(path);
  command.AppendChar('"');
  RunProcess(command);
}

void CloseStepLog() {
  core::File& log = StepLog();
  const core::String name = log.Name();
  log.Close();
  if (!name.IsEmpty()) core::DeleteFile(name, 0);
}

}  // namespace engine
