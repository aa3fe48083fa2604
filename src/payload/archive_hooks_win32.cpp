// The installer's message boxes behind the volume question.
#include "payload/archive_hooks_win32.h"

#include "core/win32.h"
#include "install/command_line.h"
#include "install/exit.h"
#include "payload/archive_hooks.h"
#include "payload/language.h"
#include "ui/message_box.h"

namespace payload {
namespace {

// Puts message boxes behind the two question hooks, with the texts taken from the language strings
// numbered here.
constexpr int kStringConfirmCancel = 28;
constexpr int kStringQuestionCaption = 20;
constexpr int kStringCancelled = 98;
constexpr int kStringCancelledCaption = 65;

bool AskOkCancel(const core::String& text, const core::String& caption) {
  // Any result other than IDOK counts as Cancel.
  return ui::ShowMessage(text.Text(), caption.Text(), MB_OKCANCEL) == IDOK;
}

void ConfirmCancel() {
  const core::String text = LanguageString(kStringConfirmCancel);
  const core::String caption = LanguageString(kStringQuestionCaption);
  if (ui::ShowMessage(text.Text(), caption.Text(), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // Automatic mode skips this notice, which would wait for a click, and goes straight to the exit.
  if (!install::Options().automatic_mode) {
    const core::String notice = LanguageString(kStringCancelled);
    const core::String notice_caption = LanguageString(kStringCancelledCaption);
    ui::ShowMessage(notice.Text(), notice_caption.Text(), MB_OK | MB_ICONEXCLAMATION);
  }
  install::ExitInstaller(1);
}

}  // namespace

void UseArchiveMessageBoxes() {
  // Starts from a copy of the hooks in use because SetArchiveHooks replaces the whole table:
  // members left null would fall back to their defaults and drop progress or status hooks set
  // earlier.
  ArchiveHooks hooks = CurrentArchiveHooks();
  hooks.ask_ok_cancel = &AskOkCancel;
  hooks.confirm_cancel = &ConfirmCancel;
  SetArchiveHooks(hooks);
}

}  // namespace payload
