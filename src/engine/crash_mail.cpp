// The crash report's apology and mail.
#include "engine/crash_mail.h"

#include "core/text_fill.h"
#include "engine/install_log.h"

namespace engine {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to this source file.
const char kCrashInternalHeader[] = "X-Tessaline-Internal: 2";

namespace {

constexpr char kApology[] =
    "We apologize for the inconvenience, but the program has performed an illegal operation and "
    "must close.  Please report this problem to %s by clicking the \"Inform Us\" button below.";

FormField Field(const char* name, const core::String& value) {
  FormField field;
  field.name = name;
  field.value = value;
  return field;
}

}  // namespace

core::String ApologyText(const core::String& organisation) {
  // The name is a build setting and may hold '%': it is filled in, never used as a format.
  return core::FillText(core::String(kApology), {core::FillValue::Text(organisation)});
}

// Builds the three texts by appending, so the order of the steps is the order in the mail. Empty
// inputs leave out their own lines only: with neither address nor comments the body is exactly the
// report.
CrashMail ComposeCrashMail(const core::String& report, const core::String& email,
                           const core::String& comments, const core::String& program_file_name,
                           const core::String& internal_header) {
  CrashMail mail;
  mail.subject = "Exception - Installer ";
  mail.subject.Append(kInstallerVersion);
  mail.subject.Append(": ");
  mail.subject.Append(program_file_name);

  // Trimmed on a copy, since the argument is const. Exactly one CR-LF then follows the line, and a
  // setting of blanks alone adds no header line at all.
  core::String header_line = internal_header;
  header_line.Trim();
  if (!header_line.IsEmpty()) {
    mail.headers.Append(header_line);
    mail.headers.Append("\r\n");
  }
  mail.body = report;
  // The address goes into the headers and again into the body, after the report and before the
  // comments.
  if (!email.IsEmpty()) {
    mail.headers.Append("X-Exception-Email: ");
    mail.headers.Append(email);
    mail.headers.Append("\r\nReply-To: ");
    mail.headers.Append(email);
    mail.headers.Append("\r\n");
    mail.body.Append("\r\nEmail: ");
    mail.body.Append(email);
    mail.body.Append("\r\n");
  }
  if (!comments.IsEmpty()) {
    mail.body.Append("\r\nComments:\r\n");
    mail.body.Append(comments);
  }
  return mail;
}

// All four fields are present even when a value is empty. The endpoint is not among them: the
// caller passes it to the post separately.
core::Vector<FormField> CrashMailFields(const CrashContacts& contacts, const CrashMail& mail) {
  core::Vector<FormField> fields;
  fields.Append(Field("from", contacts.support_address));
  fields.Append(Field("body", mail.body));
  fields.Append(Field("subject", mail.subject));
  fields.Append(Field("headers", mail.headers));
  return fields;
}

}  // namespace engine
