/*
 * Builds the texts of the installation report and decides how an installation ends, without
 * touching files or windows itself. Failures gather in the shared state record while steps run. At
 * the end, FinishInstallation passes the settings and the failure state to PlanFinish, acts on the
 * returned plan, and has the report put together from the header, the copied step log and the
 * ending. The overwriting version and the summary page runner sit in the same state record, so
 * they must be set before that point to have an effect.
 */
#include "engine/install_log.h"

#include "core/path.h"
#include "core/text_fill.h"
#include "engine/state.h"
#include "engine/uninstall_record.h"
#include "payload/settings_flags.h"

namespace engine {

const char kInstallLogName[] = "Install.LOG";
const char kInstallerVersion[] = "25.0";
// Written only when the report file already has content, since reports are appended and earlier
// ones stay above.
const char kLogSeparator[] = "\r\n\r\n**********************************************\r\n";
const char kFailureSummaryHeading[] = "*** FAILURE SUMMARY ***\r\n";
const char kLogDateFormat[] = "d-M-yy h:ii:ssap";

core::String& FailureSummary() { return CurrentState().failure_summary; }

void AddFailure(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FailureSummary().AppendFormatV(format, args);
  va_end(args);
}

core::String FileFailureBlock(const core::String& label, const core::String& path,
                              const core::String& message) {
  core::String block = label;
  block.AppendChar(' ');
  block.Append(path);
  block.Append("\r\n");
  block.Append(message);
  block.Append("\r\n\r\n");
  return block;
}

namespace {

void AppendHeaderLine(core::String* out, const char* name, const core::String& value) {
  out->Append(name);
  out->Append(value);
  out->Append("\r\n");
}

}  // namespace

core::String FormatLogHeader(const LogHeader& header) {
  core::String out;
  AppendHeaderLine(&out, "Installation log for: ", header.product_name);
  AppendHeaderLine(&out, "Install date: ", header.install_date.Format(kLogDateFormat));
  if (header.with_install_type) {
    AppendHeaderLine(&out, "Install type: ", header.reinstall ? "Reinstall" : "New");
  }
  AppendHeaderLine(&out, "Install location: ", header.install_location);
  AppendHeaderLine(&out, "Installer version: ", kInstallerVersion);
  if (!header.product_version.IsBlank()) {
    AppendHeaderLine(&out, "Product version: ", header.product_version);
  }
  if (!header.overwriting_version.IsBlank()) {
    AppendHeaderLine(&out, "Overwriting version: ", header.overwriting_version);
  }
  AppendHeaderLine(&out, "Operating system: ", header.operating_system);
  // Adds the blank line that separates the header from the step log copied in after it.
  out.Append("\r\n");
  return out;
}

core::String FormatLogEnding(const core::String& failure_summary,
                             const core::String& completion_text) {
  core::String out = "\r\n";
  // Any failure text replaces the completion text, so a report never carries both.
  if (!failure_summary.IsEmpty()) {
    out.Append(kFailureSummaryHeading);
    out.Append(failure_summary);
  } else {
    out.Append(completion_text);
    out.Append("\r\n");
  }
  return out;
}

core::String FillLogPath(const core::String& format, const core::String& path) {
  return core::FillText(format, {core::FillValue::Text(path)});
}

core::String InstallLogPath() {
  return UninstallDataPath(kInstallLogName);
}

FinishPlan PlanFinish(const FinishInputs& inputs) {
  FinishPlan plan;
  if (inputs.show_notice && !inputs.automatic_mode) {
    // Tested before kF1NoCompletionNotice, so that flag cannot suppress the question about
    // failures.
    if (inputs.failures) {
      plan.notice = FinishNotice::kAskToShowLog;
    } else if ((inputs.F1 & payload::kF1NoCompletionNotice) == 0) {
      uint32_t f2 = inputs.F2;
      // No failures and no kept log means no report to view. With F1 = 0, F2 = kF2SummaryViewLog
      // and no exit items, the option is cleared, offers is false and the completion box is
      // chosen.
      if ((inputs.F1 & payload::kF1KeepLog) == 0) {
        plan.clear_view_log_option = (f2 & payload::kF2SummaryViewLog) != 0;
        f2 &= ~payload::kF2SummaryViewLog;
      }
      const bool offers = inputs.has_exit_file || inputs.has_exit_program ||
                          inputs.has_second_exit_file || (f2 & payload::kF2SummaryViewLog) != 0;
      plan.notice = offers && (inputs.F1 & payload::kF1RestartRequired) == 0
                        ? FinishNotice::kSummaryPage
                        : FinishNotice::kCompletionBox;
    }
  }
  // Decided apart from the notice, so automatic mode still gets its report.
  plan.write_log = (inputs.F1 & payload::kF1KeepLog) != 0 || inputs.failures;
  return plan;
}

core::String& OverwritingVersion() { return CurrentState().overwriting_version; }

void SetSummaryPageRunner(SummaryPageRunner runner) { CurrentState().summary_page = runner; }
SummaryPageRunner SummaryPage() { return CurrentState().summary_page; }

}  // namespace engine
