// The "ExceptionDlg" dialog from its in-memory template.
#include "engine/crash_dialog.h"
#include "core/win32.h"

#include <cstring>

namespace engine {
namespace {

struct DialogData {
  const core::String* report;
  const core::String* apology;
  bool can_inform;
  CrashDialogAnswer* answer;
};

core::String ControlText(HWND dialog, int id) {
  core::String text;
  HWND control = GetDlgItem(dialog, id);
  const int length = control != nullptr ? GetWindowTextLengthA(control) : 0;
  if (length <= 0) return text;
  text.SetLength(length);
  const int read = GetWindowTextA(control, text.Data(), length + 1);
  text.SetLength(read > 0 ? read : 0);
  return text;
}

// The report on the clipboard as text; false when the clipboard could not be taken or filled.
bool CopyToClipboard(HWND owner, const core::String& text) {
  if (!OpenClipboard(owner)) return false;
  bool copied = false;
  if (EmptyClipboard()) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(text.Length()) + 1);
    if (block != nullptr) {
      char* bytes = static_cast<char*>(GlobalLock(block));
      if (bytes != nullptr) {
        memcpy(bytes, text.Text(), static_cast<size_t>(text.Length()) + 1);
        GlobalUnlock(block);
        copied = SetClipboardData(CF_TEXT, block) != nullptr;
      }
      if (!copied) GlobalFree(block);  // the clipboard owns the block only after a success
    }
  }
  CloseClipboard();
  return copied;
}

INT_PTR CALLBACK CrashDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  DialogData* data = reinterpret_cast<DialogData*>(GetWindowLongPtrA(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      data = reinterpret_cast<DialogData*>(lparam);
      SetWindowLongPtrA(dialog, DWLP_USER, lparam);
      SetDlgItemTextA(dialog, kCrashReportText, data->report->Text());
      SetDlgItemTextA(dialog, kCrashApology, data->apology->Text());
      EnableWindow(GetDlgItem(dialog, kCrashInformUs), data->can_inform ? TRUE : FALSE);
      // The focus starts in the e-mail field (or, with no one to inform, on "Exit"), so that the
      // report is shown from its first line and not selected as a whole.
      SetFocus(GetDlgItem(dialog, data->can_inform ? kCrashEmail : kCrashExit));
      return FALSE;
    case WM_COMMAND:
      if (data == nullptr) return FALSE;
      switch (LOWORD(wparam)) {
        case kCrashCopyReport:
          CopyToClipboard(dialog, *data->report);
          return TRUE;
        case kCrashInformUs:
          if (!data->can_inform) return TRUE;
          data->answer->email = ControlText(dialog, kCrashEmail);
          data->answer->comments = ControlText(dialog, kCrashComments);
          data->answer->button = kCrashInformUs;
          EndDialog(dialog, kCrashInformUs);
          return TRUE;
        case kCrashExit:
        case IDCANCEL:  // the window's Close command and Escape
          data->answer->button = kCrashExit;
          EndDialog(dialog, kCrashExit);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace

CrashDialogAnswer ShowCrashDialog(const core::String& report, const core::String& apology,
                                  bool can_inform) {
  CrashDialogAnswer answer;
  const DialogTemplate dialog = ExceptionDialogTemplate();
  // DialogBoxIndirectParam wants the template on a 4-byte boundary.
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(dialog.Bytes().Length()));
  if (block == nullptr) return answer;
  memcpy(block, dialog.Bytes().Text(), static_cast<size_t>(dialog.Bytes().Length()));
  DialogData data{&report, &apology, can_inform, &answer};
  DialogBoxIndirectParamA(GetModuleHandleA(nullptr), static_cast<LPCDLGTEMPLATEA>(block), nullptr,
                          &CrashDialogProc, reinterpret_cast<LPARAM>(&data));
  GlobalFree(block);
  return answer;
}

}  // namespace engine
