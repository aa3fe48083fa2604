// The message-box service.
#include "ui/message_box.h"

#include "core/fatal.h"
#include "core/string.h"
#include "install/process_state_win32.h"
#include "payload/language.h"

namespace ui {

HWND BoxOwner() { return install::Process().installer_window; }

int ShowMessage(const char* text, const char* caption, UINT style, HWND owner) {
  if (caption == nullptr) caption = core::ApplicationName();
  if (owner == nullptr) owner = BoxOwner();
  return MessageBoxA(owner, text != nullptr ? text : "", caption, style);
}

const char* ErrorCaption() {
  // The caption must outlive the box: keep the last text looked up.
  static core::String caption;
  caption = payload::LanguageString(21);
  return caption.IsBlank() ? "Error" : caption.Text();
}

void ShowError(const char* text) {
  if (core::String(text).IsBlank()) return;
  ShowMessage(text, ErrorCaption(), MB_OK | MB_ICONERROR);
}

}  // namespace ui
