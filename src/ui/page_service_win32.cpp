// The wizard pages' shared service: templates to dialogs, texts, set-up and decoration.
#include "ui/page_service_win32.h"

#include "core/win32.h"
#include "engine/command_line.h"
#include "engine/exit.h"
#include "engine/message_box.h"
#include "engine/process_state_win32.h"
#include "engine/progress.h"
#include "engine/rollback_journal.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"
#include "ui/dialog_template.h"
#include "ui/installer_window.h"

namespace ui {
namespace {

// The bitmap resources of the decorations when the settings carry no pictures.
constexpr int kSidePictureResource = 2;
constexpr int kHeaderPictureResource = 3;

// The header title's bold font, made for the page that is open (one page at a time).
HFONT g_title_font = nullptr;

HINSTANCE Instance() {
  HINSTANCE instance = engine::Process().instance;
  // Falls back to the module of the running executable when no instance has been recorded.
  return instance != nullptr ? instance : GetModuleHandleW(nullptr);
}

// The template bytes in a block aligned for the dialog calls; freed by the destructor.
class TemplateBlock {
 public:
  // An unknown template name leaves words_ null, and ShowPage and CreatePage test for that before
  // they call the system.
  explicit TemplateBlock(const char* name) {
    DialogLayout layout;
    if (!PageLayout(name, &layout)) return;
    const core::String bytes = WriteDialogTemplate(layout);
    // Dialog templates must start on a DWORD boundary, which an array of DWORD guarantees. The
    // length is rounded up and one spare is added: 10 bytes give 13 / 4 + 1 = 4 DWORDs.
    words_ = new DWORD[(bytes.Length() + 3) / 4 + 1];
    memcpy(words_, bytes.Text(), static_cast<size_t>(bytes.Length()));
  }
  ~TemplateBlock() { delete[] words_; }
  // A copy would free the same block a second time.
  TemplateBlock(const TemplateBlock&) = delete;
  TemplateBlock& operator=(const TemplateBlock&) = delete;
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_); }

 private:
  DWORD* words_ = nullptr;
};

bool HeaderBand(const char* template_name) {
  return DecorationOfTemplate(template_name) == PageDecoration::kHeaderBand;
}

// The application's icon for pages and boxes with the dialog-icons option.
HICON DialogIcon(bool small) {
  if (small && engine::Process().small_icon != nullptr) return engine::Process().small_icon;
  // LR_SHARED leaves the icon in the system's care, so nobody has to destroy it.
  return static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                       GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON),
                                       GetSystemMetrics(small ? SM_CYSMICON : SM_CYICON),
                                       LR_SHARED));
}

void CentrePage(HWND dialog) {
  RECT rect;
  GetWindowRect(dialog, &rect);
  const Area placed = CentreOnScreen(Area{rect.left, rect.top, rect.right, rect.bottom},
                                     GetSystemMetrics(SM_CXSCREEN),
                                     GetSystemMetrics(SM_CYSCREEN));
  // The size is set along with the position, because CentreOnScreen cuts a page that is larger
  // than the screen.
  SetWindowPos(dialog, nullptr, placed.left, placed.top, placed.Width(), placed.Height(),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Runs at the end of SetUpPage, when the controls exist and the dialog has its font. Plain pages
// pass through unchanged.
void ApplyDecoration(HWND dialog, const char* template_name, int title) {
  const PageDecoration decoration = DecorationOfTemplate(template_name);
  if (decoration == PageDecoration::kSidePicture) {
    HWND picture = GetDlgItem(dialog, kSidePicture);
    const uint8_t frame = payload::Settings().side_picture_frame;
    LONG_PTR window_style = GetWindowLongPtrW(picture, GWL_STYLE);
    if (frame == 1) window_style |= SS_CENTERIMAGE;
    if (frame == 2) window_style |= WS_BORDER;
    SetWindowLongPtrW(picture, GWL_STYLE, window_style);
    // Windows keeps the old frame after a style change until SWP_FRAMECHANGED makes it work the
    // frame out again. Everything else about the control stays as it is.
    SetWindowPos(picture, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  if (decoration != PageDecoration::kHeaderBand) return;
  // The bold font is a copy of the dialog's own with just the weight changed, so face and size
  // match the page. If the dialog reports no font, the title keeps the one it has.
  if (g_title_font == nullptr) {
    LOGFONTW font = {};
    HFONT dialog_font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    if (dialog_font != nullptr && GetObjectW(dialog_font, sizeof(font), &font) != 0) {
      font.lfWeight = FW_BOLD;
      g_title_font = CreateFontIndirectW(&font);
    }
  }
  if (g_title_font != nullptr) {
    SendDlgItemMessageW(dialog, kHeaderTitle, WM_SETFONT, reinterpret_cast<WPARAM>(g_title_font),
                        FALSE);
  }
  // A negative number stands for no text, and the title control is then left alone.
  if (title >= 0) SetControlText(dialog, kHeaderTitle, payload::LanguageString(title));
  const core::String& subtitle = payload::Settings().wizard_subtitle;
  SetControlText(dialog, kHeaderSubtitle, subtitle);
  if (subtitle.IsEmpty()) {
    // Without a subtitle the title stands in the middle of the band.
    HWND band = GetDlgItem(dialog, kHeaderBand);
    HWND title_control = GetDlgItem(dialog, kHeaderTitle);
    RECT band_rect, title_rect;
    GetWindowRect(band, &band_rect);
    GetWindowRect(title_control, &title_rect);
    // A RECT is passed as two points, which turns screen coordinates into those of the dialog's
    // client area. SetWindowPos expects these for a child window.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&band_rect), 2);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&title_rect), 2);
    const int height = title_rect.bottom - title_rect.top;
    SetWindowPos(title_control, nullptr, title_rect.left,
                 band_rect.top + (band_rect.bottom - band_rect.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // In dialog units the centred title covers 8 to 18 and the subtitle 14 to 24. An empty
    // subtitle left visible would paint its piece of the picture over the title.
    ShowWindow(GetDlgItem(dialog, kHeaderSubtitle), SW_HIDE);
  }
}

// Stretches a bitmap resource over a rectangle of dc, the part of the picture that lies behind
// the part (in the picture's area of whole, a rectangle of the same window coordinates).
void PaintPicture(HDC dc, const RECT& target, int resource, const RECT& whole, const RECT& part) {
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImageW(Instance(), MAKEINTRESOURCEW(resource), IMAGE_BITMAP, 0, 0, LR_SHARED));
  BITMAP info = {};
  // The checks on whole also keep its width and height above zero, since both are divisors in the
  // scaling below.
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof(info), &info) == 0 ||
      whole.right <= whole.left || whole.bottom <= whole.top) {
    // Without a picture the area is the window colour, so that black header texts stay legible.
    FillRect(dc, &target, GetSysColorBrush(COLOR_WINDOW));
    return;
  }
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const int whole_width = whole.right - whole.left, whole_height = whole.bottom - whole.top;
  const int sx = MulDiv(part.left - whole.left, info.bmWidth, whole_width);
  const int sy = MulDiv(part.top - whole.top, info.bmHeight, whole_height);
  const int sw = MulDiv(part.right - part.left, info.bmWidth, whole_width);
  const int sh = MulDiv(part.bottom - part.top, info.bmHeight, whole_height);
  // COLORONCOLOR drops surplus rows and columns when shrinking. The default mode combines them bit
  // by bit, which spoils a colour picture.
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, target.left, target.top, target.right - target.left,
             target.bottom - target.top, memory, sx, sy, sw, sh, SRCCOPY);
  // The bitmap is shared and used again at the next paint, and it can be selected into only one
  // device context at a time. It is released before the context is deleted.
  SelectObject(memory, old);
  DeleteDC(memory);
}

// The control's window rectangle in the dialog's client coordinates, so that rectangles of
// different controls can be compared.
RECT RectIn(HWND dialog, HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace

uint32_t PageFamily(WizardPage page) {
  // The enum value is the index into the options, so the order of WizardPage must follow the
  // settings.
  return payload::Settings().wizard_page_options[static_cast<int>(page)];
}

// A modal dialog disables its owner. With the progress page as owner, nobody can work that page
// while a question is open above it.
HWND PageOwner() {
  HWND progress = engine::ProgressPage().page;
  if (progress != nullptr) return progress;
  return InstallerWindowHandle();
}

// Blocks until the page ends and returns the value given to EndDialog. A result of -1 means that
// the template is unknown or that the dialog could not be created.
INT_PTR ShowPage(const char* name, HWND owner, DLGPROC procedure, LPARAM parameter) {
  TemplateBlock block(name);
  if (block.get() == nullptr) return -1;
  INT_PTR result = DialogBoxIndirectParamW(Instance(), block.get(), owner, procedure, parameter);
  // Systems that carry the wide call only as a stub report this error. The same block serves the
  // second call, since template texts are UTF-16 for both. GetLastError has to be read before any
  // other system call.
  if (result == -1 && GetLastError() == ERROR_CALL_NOT_IMPLEMENTED) {
    result = DialogBoxIndirectParamA(Instance(), block.get(), owner, procedure, parameter);
  }
  return result;
}

// The template block is freed on return, which the system allows once the dialog has been created.
// What parameter points to must live as long as the window, because PageProcedure stores it.
HWND CreatePage(const char* name, HWND owner, DLGPROC procedure, LPARAM parameter) {
  TemplateBlock block(name);
  if (block.get() == nullptr) return nullptr;
  HWND page = CreateDialogIndirectParamW(Instance(), block.get(), owner, procedure, parameter);
  if (page == nullptr && GetLastError() == ERROR_CALL_NOT_IMPLEMENTED) {
    page = CreateDialogIndirectParamA(Instance(), block.get(), owner, procedure, parameter);
  }
  return page;
}

// The result holds two bytes per UTF-16 unit and ends with a zero unit, which its length includes.
// On failure wide is left empty.
bool ToWideText(const core::String& text, core::String* wide) {
  wide->Clear();
  if (payload::IsWideText(text)) {
    // Wide text starts with a two-byte mark that is not copied. A text of 12 bytes holds 5 units
    // and gives 12 bytes again, the last two being the terminator. An odd last byte is dropped.
    const int units = (text.Length() - 2) / 2;
    wide->SetLength((units + 1) * 2);
    if (units > 0) memcpy(wide->Data(), text.Text() + 2, static_cast<size_t>(units) * 2);
    wide->SetAt(units * 2, 0);
    wide->SetAt(units * 2 + 1, 0);
    return true;
  }
  // The first call only measures. MultiByteToWideChar fails on a length of 0, so an empty text is
  // handled apart and does not count as an error.
  const int length = text.IsEmpty()
                         ? 0
                         : MultiByteToWideChar(1252, 0, text.Text(), text.Length(), nullptr, 0);
  if (length <= 0 && !text.IsEmpty()) return false;
  wide->SetLength((length + 1) * 2);
  wchar_t* buffer = reinterpret_cast<wchar_t*>(wide->Data());
  if (length > 0) MultiByteToWideChar(1252, 0, text.Text(), text.Length(), buffer, length);
  buffer[length] = 0;
  return true;
}

void SetCaption(HWND window, const core::String& text) {
  if (window == nullptr) return;
  core::String wide;
  // The wide call is used for a Unicode window whose text converts. If any of the three steps
  // fails, the bytes go to the ANSI call below.
  if (IsWindowUnicode(window) && ToWideText(text, &wide) &&
      SetWindowTextW(window, reinterpret_cast<const wchar_t*>(wide.Text()))) {
    return;
  }
  SetWindowTextA(window, text.Text());
}

void SetControlText(HWND dialog, int id, const core::String& text) {
  HWND control = GetDlgItem(dialog, id);
  // A control that the template lacks is passed over, so SetUpPage can offer the same texts to
  // every page.
  if (control != nullptr) SetCaption(control, text);
}

// Gives the text in code page 1252, in which characters outside that page are replaced. A missing
// control and an empty one both give an empty string.
core::String ControlText(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  core::String text;
  if (control == nullptr) return text;
  const int length = GetWindowTextLengthW(control);
  if (length <= 0) return text;
  core::String wide;
  wide.SetLength((length + 1) * 2);
  wchar_t* buffer = reinterpret_cast<wchar_t*>(wide.Data());
  // The length reported before can be larger than the real one, so the conversion goes by the
  // count actually copied.
  const int got = GetWindowTextW(control, buffer, length + 1);
  const int size = WideCharToMultiByte(1252, 0, buffer, got, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return text;
  text.SetLength(size);
  WideCharToMultiByte(1252, 0, buffer, got, text.Data(), size, nullptr, nullptr);
  return text;
}

// Called on WM_INITDIALOG before the handler's Init, so a page can override in Init whatever is
// set here, as the progress page does with its caption and position.
void SetUpPage(HWND dialog, const char* template_name, const PageTexts& texts) {
  HMENU menu = GetSystemMenu(dialog, FALSE);
  if (menu != nullptr) EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
  if ((payload::Settings().F2 & payload::kF2DialogIcons) != 0) {
    SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(DialogIcon(true)));
    SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(DialogIcon(false)));
  }
  CentrePage(dialog);
  const bool band = HeaderBand(template_name);
  // A header-band page shows its own title in the band, so the window caption carries the general
  // installer text instead.
  if (band) {
    SetCaption(dialog, payload::LanguageString(payload::kStringInstallerCaption));
  } else if (texts.title >= 0) {
    SetCaption(dialog, payload::LanguageString(texts.title));
  }
  // A negative text number leaves the control as the template made it.
  if (texts.prompt >= 0) SetControlText(dialog, kPrompt, payload::LanguageString(texts.prompt));
  if (texts.ok >= 0) SetControlText(dialog, kOkButton, payload::LanguageString(texts.ok));
  if (texts.cancel >= 0) {
    SetControlText(dialog, kCancelButton, payload::LanguageString(texts.cancel));
  }
  ApplyDecoration(dialog, template_name, texts.title);
}

// Answers WM_DRAWITEM for the four owner-drawn controls. False for any other id tells the system
// that the message was not handled.
bool DrawDecoration(HWND dialog, const DRAWITEMSTRUCT* item) {
  const UINT id = item->CtlID;
  if (id != kSidePicture && id != kHeaderBand && id != kHeaderTitle && id != kHeaderSubtitle) {
    return false;
  }
  const RECT own = RectIn(dialog, item->hwndItem);
  if (id == kSidePicture) {
    PaintPicture(item->hDC, item->rcItem, kSidePictureResource, own, own);
    return true;
  }
  HWND band = GetDlgItem(dialog, kHeaderBand);
  // The title and subtitle lie on the band, and each paints the slice of the picture behind
  // itself, so the background runs on without a seam.
  const RECT whole = band != nullptr ? RectIn(dialog, band) : own;
  PaintPicture(item->hDC, item->rcItem, kHeaderPictureResource, whole, own);
  if (id == kHeaderBand) return true;
  // The header texts: black on the picture.
  const int length = GetWindowTextLengthW(item->hwndItem);
  core::String wide;
  wide.SetLength((length + 1) * 2);
  wchar_t* buffer = reinterpret_cast<wchar_t*>(wide.Data());
  GetWindowTextW(item->hwndItem, buffer, length + 1);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(item->hwndItem, WM_GETFONT, 0, 0));
  HGDIOBJ old = font != nullptr ? SelectObject(item->hDC, font) : nullptr;
  SetBkMode(item->hDC, TRANSPARENT);
  SetTextColor(item->hDC, RGB(0, 0, 0));
  RECT text_rect = item->rcItem;
  // Vertical centring works only together with DT_SINGLELINE. A title too long for its control
  // ends in an ellipsis.
  DrawTextW(item->hDC, buffer, -1, &text_rect, DT_LEFT | DT_NOPREFIX | DT_SINGLELINE |
                                                   DT_VCENTER | DT_END_ELLIPSIS);
  // The device context belongs to the system, which expects its objects back as they were.
  if (old != nullptr) SelectObject(item->hDC, old);
  return true;
}

void ReleaseDecoration(HWND dialog) {
  if (g_title_font == nullptr) return;
  // Child controls still exist while the dialog handles WM_DESTROY, so the title can let go of the
  // font before it is deleted.
  SendDlgItemMessageW(dialog, kHeaderTitle, WM_SETFONT, 0, FALSE);
  DeleteObject(g_title_font);
  g_title_font = nullptr;
}

INT_PTR CALLBACK PageProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG has stored the handler. The
  // pointer is null until then, and the check below leaves those messages to the system.
  PageHandler* handler =
      reinterpret_cast<PageHandler*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (message == WM_INITDIALOG) {
    handler = reinterpret_cast<PageHandler*>(lparam);
    SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    // Recorded before any set-up, so that code called from SetUpPage or Init already finds this
    // dialog as the current one.
    engine::Process().current_dialog = dialog;
    SetUpPage(dialog, handler->TemplateName(), handler->Texts());
    // TRUE lets the system put the focus on its default control. A handler that has set the focus
    // itself returns false.
    return handler->Init(dialog) ? TRUE : FALSE;
  }
  if (handler == nullptr) return FALSE;
  INT_PTR result = 0;
  // The handler sees each message first and can replace the shared treatment below. An answer goes
  // through result, as with the FALSE that the progress page gives to WM_QUERYENDSESSION.
  if (handler->Message(dialog, message, wparam, lparam, &result)) {
    // The colour messages return their brush itself; every other answer goes in the message
    // result.
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) return result;
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
    return TRUE;
  }
  switch (message) {
    case WM_DRAWITEM:
      return DrawDecoration(dialog, reinterpret_cast<const DRAWITEMSTRUCT*>(lparam)) ? TRUE
                                                                                      : FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wparam), code = HIWORD(wparam);
      if (id == kOkButton && code == BN_CLICKED) {
        // Accept decides whether the page may close. On false it stays open, for instance to have
        // an input corrected.
        if (handler->Accept(dialog)) EndDialog(dialog, kOkButton);
        return TRUE;
      }
      // Esc and the Close command come as IDCANCEL: a person means the page's Cancel button.
      if ((id == kCancelButton && code == BN_CLICKED) || id == IDCANCEL) {
        // A disabled button sends no click, but Esc still produces IDCANCEL, so the state is
        // tested here. A page with no Cancel button at all, such as the summary, goes on to
        // Decline.
        if (id == IDCANCEL && GetDlgItem(dialog, kCancelButton) != nullptr &&
            !IsWindowEnabled(GetDlgItem(dialog, kCancelButton))) {
          return TRUE;
        }
        if (handler->Decline(dialog)) EndDialog(dialog, kCancelButton);
        return TRUE;
      }
      return handler->Command(dialog, id, code) ? TRUE : FALSE;
    }
    case WM_ACTIVATE:
      engine::PostSettleActivation(dialog, wparam);
      return FALSE;
    case engine::kSettleActivation:
      engine::SettleActivation(dialog);
      return TRUE;
    case WM_DESTROY:
      ReleaseDecoration(dialog);
      // Another dialog may have become the current one in the meantime, and its record must not be
      // wiped.
      if (engine::Process().current_dialog == dialog) engine::Process().current_dialog = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

// Returns kOkButton or kCancelButton when the shared procedure ended the page, and -1 when it
// could not be shown. The handler is needed only for the length of this call, so it can be a local
// variable of the caller.
INT_PTR RunPage(PageHandler* handler) {
  return ShowPage(handler->TemplateName(), PageOwner(), &PageProcedure,
                  reinterpret_cast<LPARAM>(handler));
}

void CancelInstallation() {
  const engine::CommandLineOptions& options = engine::Options();
  // Automatic mode shows no message box, since nobody may be there to close it, and goes straight
  // to the exit.
  if (!options.automatic_mode) {
    const bool uninstalling = options.uninstall_requested;
    const core::String text = payload::LanguageString(
        uninstalling ? payload::kStringUninstallationCancelled
                     : payload::kStringInstallationCancelled);
    const core::String caption = payload::LanguageString(
        uninstalling ? payload::kStringUninstallingCaption : payload::kStringInstallerCaption);
    engine::ShowMessage(text.Text(), caption.Text(), MB_OK | MB_ICONEXCLAMATION, PageOwner());
  }
  engine::ExitWithOutcome(engine::RunOutcome::kCancelled, 1);
}

// Does not stop anything by itself. A Yes is recorded with RequestCancel and control returns to
// the caller, whereas CancelInstallation goes on to the exit.
void ConfirmCancel() {
  const core::String text = payload::LanguageString(payload::kStringConfirmCancel);
  const core::String caption = payload::LanguageString(payload::kStringQuestionCaption);
  if (engine::ShowMessage(text.Text(), caption.Text(), MB_YESNO | MB_ICONQUESTION, PageOwner()) ==
      IDYES) {
    engine::RequestCancel();
  }
}

}  // namespace ui
