// The message-box service.
#include "engine/message_box.h"

#include <cstdarg>

#include "core/fatal.h"
#include "core/string.h"
#include "engine/command_line.h"
#include "engine/process_state_win32.h"
#include "engine/state.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"

namespace engine {

HWND BoxOwner() { return Process().installer_window; }

int ShowMessage(const char* text, const char* caption, UINT style, HWND owner) {
  if (caption == nullptr) caption = core::ApplicationName();
  if (owner == nullptr) owner = BoxOwner();
  return MessageBoxA(owner, text != nullptr ? text : "", caption, style);
}

const char* ErrorCaption() {
  // The caption must outlive the box: keep the last text looked up.
  core::String& caption = CurrentState().error_caption;
  caption = payload::LanguageString(payload::kStringErrorCaption);
  return caption.IsBlank() ? "Error" : caption.Text();
}

void ShowError(const char* text) {
  if (core::String(text).IsBlank()) return;
  if (Options().automatic_mode &&
      (payload::Settings().F2 & payload::kF2ErrorsInAutomaticMode) == 0) {
    return;
  }
  ShowMessage(text, ErrorCaption(), MB_OK | MB_ICONERROR);
}

void ShowErrorFormat(const char* format, ...) {
  core::String text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  ShowError(text.IsEmpty() ? format : text.Text());
}

bool AskYesNo(const char* text, const char* caption) {
  return ShowMessage(text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool AskOkCancel(const char* text, const char* caption) {
  return ShowMessage(text, caption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

}  // namespace engine
