// The archive reader's hooks and their plain defaults.
#include "payload/archive_hooks.h"

#include <cstring>

#include "core/fatal.h"
#include "payload/corrupt.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/payload_state.h"

namespace payload {
namespace {

// Keeps the table of functions through which the archive reader calls out, held in the current
// payload state. Installing a table fills its null members from the defaults here, so a hook can
// be called without testing it first. Reading returns a reference to that same table, so a later
// replacement shows through it.
void NoProgress(int) {}
void NoStatus(int) {}
void Nothing() {}
bool AnswerCancel(const core::String&, const core::String&) { return false; }
// The text is copied to the stack first: nothing owned is alive when Fatal runs.
void AbandonWithoutBox() {
  char text[1024];
  {
    core::String message = LanguageString(kStringInstallationCancelled);
    // The cut leaves the last byte for the terminator: a message of 2000 bytes gives length 1023,
    // and text[1023] becomes the zero.
    int length = message.Length() < static_cast<int>(sizeof(text)) - 1
                     ? message.Length()
                     : static_cast<int>(sizeof(text)) - 1;
    std::memcpy(text, message.Text(), length);
    text[length] = '\0';
  }
  // Passing the text as an argument keeps a percent sign in the language string from being read as
  // a format directive.
  core::Fatal("%s", text);
}

void ReportDamage(int code) { ReportCorrupt(code); }

constexpr ArchiveHooks kDefaultHooks = {&NoProgress,   &NoStatus,          &Nothing,     &Nothing,
                                        &AnswerCancel, &AbandonWithoutBox, &ReportDamage};

}  // namespace

ArchiveHooks DefaultArchiveHooks() { return kDefaultHooks; }

const ArchiveHooks& CurrentArchiveHooks() { return CurrentPayloadState().archive_hooks; }

ArchiveHooks SetArchiveHooks(const ArchiveHooks& hooks) {
  ArchiveHooks& current = CurrentPayloadState().archive_hooks;
  // Copied by value before the members below are overwritten, so the caller can pass it back to
  // restore the earlier hooks.
  const ArchiveHooks previous = current;
  const ArchiveHooks& defaults = kDefaultHooks;
  current.set_progress = hooks.set_progress ? hooks.set_progress : defaults.set_progress;
  current.set_status = hooks.set_status ? hooks.set_status : defaults.set_status;
  current.hold_status = hooks.hold_status ? hooks.hold_status : defaults.hold_status;
  current.pump_messages = hooks.pump_messages ? hooks.pump_messages : defaults.pump_messages;
  current.ask_ok_cancel = hooks.ask_ok_cancel ? hooks.ask_ok_cancel : defaults.ask_ok_cancel;
  current.confirm_cancel = hooks.confirm_cancel ? hooks.confirm_cancel : defaults.confirm_cancel;
  current.report_corrupt = hooks.report_corrupt ? hooks.report_corrupt : defaults.report_corrupt;
  return previous;
}

}  // namespace payload
