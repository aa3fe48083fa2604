// The "ExceptionDlg" template.
#include "engine/crash_dialog.h"

namespace engine {

const char kCrashDialogName[] = "ExceptionDlg";
const char kCrashDialogCaption[] = "Illegal Operation";

namespace {

// The window and control styles the template uses (the values of the system's headers, which
// this pure file does not include).
constexpr uint32_t kPopup = 0x80000000;
constexpr uint32_t kChild = 0x40000000;
constexpr uint32_t kVisible = 0x10000000;
// These bits include kBorder (0x00C00000 contains 0x00800000), so a window with a caption also has
// a border without naming it.
constexpr uint32_t kCaption = 0x00C00000;
constexpr uint32_t kBorder = 0x00800000;
constexpr uint32_t kVScroll = 0x00200000;
constexpr uint32_t kSysMenu = 0x00080000;
constexpr uint32_t kTabStop = 0x00010000;
constexpr uint32_t kModalFrame = 0x80;   // DS_MODALFRAME
constexpr uint32_t kCentre = 0x0800;     // DS_CENTER
constexpr uint32_t kForeground = 0x200;  // DS_SETFOREGROUND
// The low 16 bits of a style belong to the window's class, so the edit values may repeat dialog
// values: 0x80 is kModalFrame on the dialog but kEditAutoHScroll on an edit field, and 0x800 is
// kCentre or kEditReadOnly. Never mix the two groups in one style.
constexpr uint32_t kEditMultiLine = 0x4;
constexpr uint32_t kEditAutoVScroll = 0x40;
constexpr uint32_t kEditAutoHScroll = 0x80;
constexpr uint32_t kEditReadOnly = 0x800;
constexpr uint32_t kEditWantReturn = 0x1000;
constexpr uint32_t kPushButton = 0x0;
constexpr uint32_t kDefPushButton = 0x1;

constexpr uint32_t kControl = kChild | kVisible;

}  // namespace

DialogTemplate ExceptionDialogTemplate() {
  DialogTemplate dialog(kPopup | kCaption | kSysMenu | kModalFrame | kCentre | kForeground, 0, 0,
                        320, 282, kCrashDialogCaption, 10, "Arial");
  // Left empty, like the report field, because CrashDialogProc fills both on WM_INITDIALOG.
  dialog.AddControl(kCrashApology, DialogClass::kStatic, kControl, 7, 7, 306, 30, "");
  dialog.AddControl(kCrashReportText, DialogClass::kEdit,
                    kControl | kBorder | kVScroll | kTabStop | kEditMultiLine | kEditReadOnly |
                        kEditAutoVScroll,
                    7, 40, 306, 116, "");
  dialog.AddControl(kCrashEmailPrompt, DialogClass::kStatic, kControl, 7, 161, 306, 18,
                    "Please enter your email address.  This is optional but recommended because "
                    "reproducing the crash may require a few questions.");
  // Horizontal scrolling lets an address run past the visible width; without it the field would
  // stop taking characters at its right edge.
  dialog.AddControl(kCrashEmail, DialogClass::kEdit,
                    kControl | kBorder | kTabStop | kEditAutoHScroll, 7, 181, 306, 13, "");
  dialog.AddControl(kCrashCommentsPrompt, DialogClass::kStatic, kControl, 7, 199, 306, 10,
                    "Comments / steps to reproduce:");
  // With kEditWantReturn the Enter key starts a new line here; without it Enter would press the
  // default button, "Inform Us".
  dialog.AddControl(kCrashComments, DialogClass::kEdit,
                    kControl | kBorder | kVScroll | kTabStop | kEditMultiLine | kEditAutoVScroll |
                        kEditWantReturn,
                    7, 210, 306, 46, "");
  // The three buttons are 80 wide with gaps of 33: 7 to 87, 120 to 200 and 233 to 313, which
  // leaves the same margin of 7 on the right of the 320 wide dialog.
  dialog.AddControl(kCrashInformUs, DialogClass::kButton, kControl | kTabStop | kDefPushButton, 7,
                    262, 80, 14, "Inform Us");
  dialog.AddControl(kCrashCopyReport, DialogClass::kButton, kControl | kTabStop | kPushButton,
                    120, 262, 80, 14, "Copy Report");
  dialog.AddControl(kCrashExit, DialogClass::kButton, kControl | kTabStop | kPushButton, 233, 262,
                    80, 14, "Exit");
  return dialog;
}

}  // namespace engine
