// The message-box service.
#include "engine/message_box.h"

#include <cstdarg>

#include "core/fatal.h"
#include "core/string.h"
#include "core/wide_text_win32.h"
#include "engine/command_line.h"
#include "engine/process_state_win32.h"
#include "engine/progress.h"
#include "engine/state.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"

namespace engine {
namespace {

// The buttons that get the language table's labels.
struct ButtonLabel {
  int id;
  int string;
};
constexpr ButtonLabel kButtonLabels[] = {
    {IDYES, payload::kStringYesButton},
    {IDNO, payload::kStringNoButton},
    {IDCANCEL, payload::kStringCancelButton},
    {IDRETRY, payload::kStringRetryButton},
};

// The one-shot hook of the box being shown (the boxes run on the main thread, one at a time; a
// box that a hook's work opens would not find the hook again).
HHOOK g_box_hook = nullptr;

// Clearing the handle makes a second call do nothing, so the hook procedure and ShowMessage can
// both call it for the same box.
void RemoveBoxHook() {
  if (g_box_hook != nullptr) {
    UnhookWindowsHookEx(g_box_hook);
    g_box_hook = nullptr;
  }
}

// Sets a control's text through the wide call when the text converts, else the 8-bit call.
void SetLabel(HWND control, const core::String& text) {
  core::String wide;
  if (core::ToWideText(text, &wide) && SetWindowTextW(control, wide.Wide())) return;
  SetWindowTextA(control, core::ToNarrowText(text).Text());
}

void DecorateBox(HWND box) {
  for (const ButtonLabel& label : kButtonLabels) {
    const HWND button = GetDlgItem(box, label.id);
    if (button == nullptr) continue;
    const core::String text = payload::LanguageString(label.string);
    // A UTF-16 string with nothing after its two-byte mark counts as no label, so the button keeps
    // the system's text instead of becoming empty.
    if (!text.IsBlank() && !(core::HasWideMark(text) && text.Length() <= 2)) {
      SetLabel(button, text);
    }
  }
  const HICON icon = Process().small_icon;
  if ((payload::Settings().F2 & payload::kF2DialogIcons) != 0 && icon != nullptr) {
    SendMessageW(box, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageW(box, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
}

// The box's own window procedure while it is subclassed, as a property of the box.
constexpr wchar_t kBoxProcedure[] = L"Vantorell Box Procedure";
// The box's procedure in front of its own: each activation of the box is settled.
LRESULT CALLBACK BoxProc(HWND box, UINT message, WPARAM wparam, LPARAM lparam) {
  // Read before WM_NCDESTROY removes the property, because the call at the end still needs the
  // box's own procedure for that message.
  const WNDPROC own = reinterpret_cast<WNDPROC>(GetPropW(box, kBoxProcedure));
  if (message == kSettleActivation) {
    SettleActivation(box);
    return 0;
  }
  if (message == WM_ACTIVATE) PostSettleActivation(box, wparam);
  // The last message a window receives: the procedure is put back and the property removed here,
  // since a window must remove its properties before it is gone.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
    RemovePropW(box, kBoxProcedure);
  }
  return CallWindowProcW(own, box, message, wparam, lparam);
}

void SubclassBox(HWND box) {
  const LONG_PTR own = GetWindowLongPtrW(box, GWLP_WNDPROC);
  // The property is stored before the procedure is swapped, so BoxProc finds its predecessor from
  // its first message. If it cannot be stored, the box works on without being subclassed.
  if (own == 0 || !SetPropW(box, kBoxProcedure, reinterpret_cast<HANDLE>(own))) return;
  SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BoxProc));
}

// Runs for windows of this thread while a box is opening. The first one about to be activated is
// taken to be the box, and wparam is then its handle.
LRESULT CALLBACK BoxHookProc(int code, WPARAM wparam, LPARAM lparam) {
  // Copied first because RemoveBoxHook clears the global before the call to the next hook.
  const HHOOK hook = g_box_hook;
  if (code == HCBT_ACTIVATE) {
    RemoveBoxHook();
    DecorateBox(reinterpret_cast<HWND>(wparam));
    SubclassBox(reinterpret_cast<HWND>(wparam));
  }
  return CallNextHookEx(hook, code, wparam, lparam);
}

}  // namespace

HWND BoxOwner() {
  const HWND page = ProgressPage().page;
  // A page handle whose window is already destroyed falls through to the installer window.
  if (page != nullptr && IsWindow(page)) return page;
  return Process().installer_window;
}

void SetInstallerWindow(HWND window) { Process().installer_window = window; }

void PostSettleActivation(HWND window, WPARAM activation) {
  // Only the low word tells the kind of activation; the high word carries the minimized state.
  if (LOWORD(activation) != WA_INACTIVE) PostMessageW(window, kSettleActivation, 0, 0);
}

void SettleActivation(HWND window) {
  // The message was posted, so another window may have become active in the meantime.
  if (GetActiveWindow() != window) return;
  if (GetForegroundWindow() != window) SetForegroundWindow(window);
  // Asked again because the system may refuse SetForegroundWindow; the caption is drawn active
  // only if the window really is in the foreground.
  if (GetForegroundWindow() == window) SendMessageW(window, WM_NCACTIVATE, TRUE, 0);
}

int ShowMessage(const char* text, const char* caption, UINT style, HWND owner) {
  const core::String message = core::TextFromPointer(text);
  const core::String title = caption == nullptr ? core::String(core::ApplicationName())
                                                : core::TextFromPointer(caption);
  if (owner == nullptr) owner = BoxOwner();
  RemoveBoxHook();
  // Limited to the current thread, so boxes of other threads are not touched.
  g_box_hook = SetWindowsHookExW(WH_CBT, &BoxHookProc, nullptr, GetCurrentThreadId());

  int result = 0;
  core::String wide_message, wide_title;
  if (core::ToWideText(message, &wide_message) && core::ToWideText(title, &wide_title)) {
    result = MessageBoxW(owner, wide_message.Wide(), wide_title.Wide(), style);
  }
  // No button has the code 0, so the 8-bit call never follows a box that the user has answered.
  if (result == 0) {
    result = MessageBoxA(owner, core::ToNarrowText(message).Text(),
                         core::ToNarrowText(title).Text(), style);
  }
  // Needed when no window was activated and the hook therefore did not remove itself.
  RemoveBoxHook();
  return result;
}

// The result may point into shared state that the next call overwrites, so use it at once and do
// not store it.
const char* ErrorCaption() {
  // The caption must outlive the box: keep the last text looked up.
  core::String& caption = CurrentState().error_caption;
  caption = payload::LanguageString(payload::kStringErrorCaption);
  return caption.IsBlank() ? "Error" : caption.Text();
}

void ShowError(const char* text) {
  const core::String message = core::TextFromPointer(text);
  if (message.IsBlank()) return;
  if (Options().automatic_mode &&
      (payload::Settings().F2 & payload::kF2ErrorsInAutomaticMode) == 0) {
    return;
  }
  ShowMessage(message.Text(), ErrorCaption(), MB_OK | MB_ICONERROR);
}

void ShowErrorFormat(const char* format, ...) {
  core::String text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  ShowError(text.IsEmpty() ? format : text.Text());
}

// A box that could not be shown gives 0, which counts as No here.
bool AskYesNo(const char* text, const char* caption) {
  return ShowMessage(text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool AskOkCancel(const char* text, const char* caption) {
  return ShowMessage(text, caption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

}  // namespace engine
