// What the crash report tells the user and sends to its maker: the contacts the engine is built
// with, the dialog's apology, and the mail that "Inform Us" posts (subject, extra headers, body
// and the form's fields). Pure.
#pragma once

#include "core/string.h"
#include "core/vector.h"
#include "engine/http.h"

namespace engine {

// The support organisation's contacts, build settings of the engine (crash_reporter.h).
struct CrashContacts {
  core::String organisation;        // named in the apology
  core::String support_address;     // the mail's "from"; empty: "Inform Us" is disabled
  core::String form_mail_endpoint;  // where the report is posted; empty: nothing is sent
  core::String internal_header;     // an extra mail header line ("X-Tessaline-Internal: 2")
};

extern const char kCrashInternalHeader[];  // "X-Tessaline-Internal: 2"

// The dialog's apology with the organisation's name filled in (the text's one "%s").
core::String ApologyText(const core::String& organisation);

// The mail of "Inform Us".
struct CrashMail {
  core::String subject;  // "Exception - Installer 25.0: " + the executable's file name
  core::String headers;  // the internal header line, then the reply headers of the address
  core::String body;     // the report, then the address and the comments when given
};
CrashMail ComposeCrashMail(const core::String& report, const core::String& email,
                           const core::String& comments, const core::String& program_file_name,
                           const core::String& internal_header);

// The form that is posted: "from" (the support address), "body", "subject", "headers".
core::Vector<FormField> CrashMailFields(const CrashContacts& contacts, const CrashMail& mail);

}  // namespace engine
