// The installer's crash handler: the report into the installation log, the "ExceptionDlg"
// dialog, and "Inform Us", which posts the report with the user's e-mail address and comments
// to the support organisation's form-mail endpoint, and to nothing else.
#pragma once

#include "core/string.h"
#include "core/vector.h"
#include "engine/crash_handler.h"
#include "engine/crash_mail.h"
#include "engine/http.h"

namespace engine {

#ifdef _WIN32
// The contacts the engine was built with (the build settings VANTORELL_SUPPORT_ORGANISATION,
// VANTORELL_SUPPORT_EMAIL and VANTORELL_FORM_MAIL_ENDPOINT; the internal header line is
// kCrashInternalHeader).
CrashContacts BuiltInCrashContacts();

// The form post that "Inform Us" makes: engine::PostForm's shape.
using CrashFormPost = int (*)(const core::String& address, const core::Vector<FormField>& fields,
                              core::String* response);

// Reports a crash on the calling thread: builds the report, appends "\r\n\r\nINSTALLER
// CRASHED!\r\n" and the report to the failure summary and lets the installation log write its
// closing part with it, then shows the dialog. "Exit" or Close: 0. "Inform Us": the mail is
// composed and, when the contacts name an endpoint, its fields are posted there with post under
// the wait cursor (the answer is not looked at); 1.
int ReportCrash(const CrashRecord& record, const CrashContacts& contacts, CrashFormPost post);

// The handler the installer installs at start: ReportCrash with the built-in contacts and
// PostForm.
int InstallerCrashHandler(const CrashRecord& record);
#endif

}  // namespace engine
