// The installer's message boxes behind the volume question.
#include "engine/archive_boxes_win32.h"

#include "core/win32.h"
#include "engine/command_line.h"
#include "engine/exit.h"
#include "engine/message_box.h"
#include "engine/rollback_journal.h"
#include "payload/archive_hooks.h"
#include "payload/language.h"
#include "payload/language_ids.h"

namespace engine {
namespace {

using payload::kStringConfirmCancel;
using payload::kStringInstallationCancelled;
using payload::kStringInstallerCaption;
using payload::kStringQuestionCaption;

bool AskOkCancel(const core::String& text, const core::String& caption) {
  return ShowMessage(text.Text(), caption.Text(), MB_OKCANCEL) == IDOK;
}

void ConfirmCancel() {
  const core::String text = payload::LanguageString(kStringConfirmCancel);
  const core::String caption = payload::LanguageString(kStringQuestionCaption);
  if (ShowMessage(text.Text(), caption.Text(), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // The question comes while the archive is read, before the point of no return: what the run
  // changed so far goes back before the box says that the installation was cancelled.
  RollBackInstallation();
  if (!Options().automatic_mode) {
    const core::String notice = payload::LanguageString(kStringInstallationCancelled);
    const core::String notice_caption = payload::LanguageString(kStringInstallerCaption);
    ShowMessage(notice.Text(), notice_caption.Text(), MB_OK | MB_ICONEXCLAMATION);
  }
  ExitWithOutcome(RunOutcome::kCancelled, 1);
}

}  // namespace

void UseArchiveMessageBoxes() {
  payload::ArchiveHooks hooks = payload::CurrentArchiveHooks();
  hooks.ask_ok_cancel = &AskOkCancel;
  hooks.confirm_cancel = &ConfirmCancel;
  payload::SetArchiveHooks(hooks);
}

}  // namespace engine
