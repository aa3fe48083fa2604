// The archive reader's hooks and their plain defaults.
#include "payload/archive_hooks.h"

#include "core/fatal.h"
#include "payload/language.h"

namespace payload {
namespace {

// Language string shown when the user abandons the installation.
constexpr int kStringAbandoned = 98;

void NoProgress(int) {}
void NoStatus(int) {}
void Nothing() {}
bool AnswerCancel(const core::String&, const core::String&) { return false; }
void AbandonWithoutBox() {
  char text[1024];
  {
    core::String message = LanguageString(kStringAbandoned);
    int length = message.Length() < static_cast<int>(sizeof(text)) - 1
                     ? message.Length()
                     : static_cast<int>(sizeof(text)) - 1;
    for (int i = 0; i < length; ++i) text[i] = message.Text()[i];
    text[length] = '\0';
  }
  core::Fatal("%s", text);
}

ArchiveHooks g_hooks = {&NoProgress, &NoStatus, &Nothing, &Nothing, &AnswerCancel,
                        &AbandonWithoutBox};

}  // namespace

ArchiveHooks DefaultArchiveHooks() {
  return ArchiveHooks{&NoProgress, &NoStatus, &Nothing, &Nothing, &AnswerCancel,
                      &AbandonWithoutBox};
}

const ArchiveHooks& CurrentArchiveHooks() { return g_hooks; }

ArchiveHooks SetArchiveHooks(const ArchiveHooks& hooks) {
  const ArchiveHooks previous = g_hooks;
  const ArchiveHooks defaults = DefaultArchiveHooks();
  g_hooks.set_progress = hooks.set_progress ? hooks.set_progress : defaults.set_progress;
  g_hooks.set_status = hooks.set_status ? hooks.set_status : defaults.set_status;
  g_hooks.hold_status = hooks.hold_status ? hooks.hold_status : defaults.hold_status;
  g_hooks.pump_messages = hooks.pump_messages ? hooks.pump_messages : defaults.pump_messages;
  g_hooks.ask_ok_cancel = hooks.ask_ok_cancel ? hooks.ask_ok_cancel : defaults.ask_ok_cancel;
  g_hooks.confirm_cancel = hooks.confirm_cancel ? hooks.confirm_cancel : defaults.confirm_cancel;
  return previous;
}

}  // namespace payload
