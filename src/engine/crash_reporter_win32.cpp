// The installer's crash handler.
#include "engine/crash_reporter.h"
#include "core/win32.h"

#include "engine/command_line.h"
#include "engine/crash_dialog.h"
#include "engine/install_log.h"

// The support organisation's contacts are build settings (src/CMakeLists.txt); these are the
// values of a build that sets none.
#ifndef VANTORELL_SUPPORT_ORGANISATION
#define VANTORELL_SUPPORT_ORGANISATION "the maker of this installer"
#endif
#ifndef VANTORELL_SUPPORT_EMAIL
#define VANTORELL_SUPPORT_EMAIL ""
#endif
#ifndef VANTORELL_FORM_MAIL_ENDPOINT
#define VANTORELL_FORM_MAIL_ENDPOINT ""
#endif

namespace engine {

CrashContacts BuiltInCrashContacts() {
  CrashContacts contacts;
  contacts.organisation = VANTORELL_SUPPORT_ORGANISATION;
  contacts.support_address = VANTORELL_SUPPORT_EMAIL;
  contacts.form_mail_endpoint = VANTORELL_FORM_MAIL_ENDPOINT;
  contacts.internal_header = kCrashInternalHeader;
  return contacts;
}

// The log is finished before the dialog opens, so the report is in it whatever the user does next,
// even if the dialog or the post fails.
int ReportCrash(const CrashRecord& record, const CrashContacts& contacts, CrashFormPost post) {
  const core::String report = BuildCrashReport(record);
  // A reference to the shared summary, not a copy: failure text already there stays in front of
  // the crash report.
  core::String& summary = FailureSummary();
  summary.Append("\r\n\r\nINSTALLER CRASHED!\r\n");
  summary.Append(report);
  FinishInstallation(false, false, summary);

  const CrashDialogAnswer answer =
      ShowCrashDialog(report, ApologyText(contacts.organisation),
                      !contacts.support_address.IsEmpty());
  // CrashFilter ends its search only on a result of 1; with 0 it passes the exception on. After a
  // stack overflow it ends the process whichever is returned.
  if (answer.button != kCrashInformUs) return 0;

  const CrashMail mail = ComposeCrashMail(report, answer.email, answer.comments,
                                          ProgramFileName(), contacts.internal_header);
  if (!contacts.form_mail_endpoint.IsEmpty() && post != nullptr) {
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    post(contacts.form_mail_endpoint, CrashMailFields(contacts, mail), nullptr);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
  }
  // Tells that "Inform Us" was chosen, not that anything was sent: it is also returned when there
  // is no endpoint or no post function.
  return 1;
}

int InstallerCrashHandler(const CrashRecord& record) {
  return ReportCrash(record, BuiltInCrashContacts(), &PostForm);
}

}  // namespace engine
