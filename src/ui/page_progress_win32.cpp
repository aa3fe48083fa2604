// The modeless progress page of the installation and the uninstallation.
#include "ui/pages.h"

#include "core/win32.h"

#include <commctrl.h>

#include "engine/command_line.h"
#include "engine/process_state_win32.h"
#include "engine/progress.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"
#include "ui/installer_window.h"
#include "ui/page_service_win32.h"

namespace ui {
namespace {

// The page's side of the shared PageProcedure. It picks the template and texts for installing or
// uninstalling, and publishes its window handles through engine::ProgressPage(), where PageOwner,
// DisableProgressCancel and CloseProgressPage find them.
class ProgressPageHandler : public PageHandler {
 public:
  // Has to run before the page is created, because the template name and the texts are read during
  // creation. The name is kept in a member so that the pointer TemplateName returns outlives the
  // call.
  void Prepare(bool uninstalling) {
    uninstalling_ = uninstalling;
    name_ = PageTemplateName(WizardPage::kProgress, PageFamily(WizardPage::kProgress));
  }
  const char* TemplateName() const override { return name_.Text(); }
  PageTexts Texts() const override {
    PageTexts texts;
    texts.title = uninstalling_ ? payload::kStringUninstallingCaption
                                : payload::kStringInstallingFiles;
    texts.prompt = uninstalling_ ? payload::kStringUninstallingPrompt
                                 : payload::kStringInstallingPrompt;
    texts.cancel = payload::kStringCancelButton;
    return texts;
  }
  bool Init(HWND dialog) override {
    // SetUpPage has already given a header-band page the general installer caption, so an
    // uninstallation replaces it here. Pages of other looks got the right caption from Texts.
    if (uninstalling_ && DecorationOfTemplate(name_.Text()) == PageDecoration::kHeaderBand) {
      SetCaption(dialog, payload::LanguageString(payload::kStringUninstallingCaption));
    }
    engine::ProgressPageHandles& handles = engine::ProgressPage();
    handles.page = dialog;
    handles.progress_bar = GetDlgItem(dialog, kProgressBar);
    handles.status_text = GetDlgItem(dialog, kStatusLine);
    // The bar runs from 0 to 100, so its positions are percentages.
    SendMessageW(handles.progress_bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendMessageW(handles.progress_bar, PBM_SETPOS, 0, 0);
    const bool may_cancel =
        !uninstalling_ && (payload::Settings().F1 & payload::kF1NoCancel) == 0;
    EnableWindow(GetDlgItem(dialog, kCancelButton), may_cancel ? TRUE : FALSE);
    // SetUpPage has centred the page by now, so an axis whose position bits are 0 stays centred.
    Place(dialog);
    return true;
  }
  // Cancel asks first and, on Yes, only records the request; the page itself never ends by a
  // button. A disabled Cancel (no cancelling, or past the point of no return) ignores Esc too.
  bool Decline(HWND dialog) override {
    if (IsWindowEnabled(GetDlgItem(dialog, kCancelButton))) ConfirmCancel();
    // False keeps PageProcedure from calling EndDialog, which is for modal dialogs. This page is
    // modeless and goes away through DestroyWindow.
    return false;
  }
  bool Message(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam,
               INT_PTR* result) override {
    if (message == WM_QUERYENDSESSION) {
      *result = FALSE;  // not while files are being installed or removed
      return true;
    }
    // The handles are cleared only if they still belong to this window. The message is then left
    // unanswered, so PageProcedure runs its own WM_DESTROY step and resets current_dialog; its
    // second ReleaseDecoration finds no font and does nothing.
    if (message == WM_DESTROY) {
      engine::ProgressPageHandles& handles = engine::ProgressPage();
      if (handles.page == dialog) handles = engine::ProgressPageHandles();
      ReleaseDecoration(dialog);
    }
    return false;
  }

 private:
  // Inside the screen when the installer window is maximised, else inside the work area, by
  // the settings' progress-position code.
  static void Place(HWND dialog) {
    Area area;
    HWND window = InstallerWindowHandle();
    if (window != nullptr && IsZoomed(window)) {
      area = Area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    } else {
      RECT work;
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
      area = Area{work.left, work.top, work.right, work.bottom};
    }
    RECT rect;
    GetWindowRect(dialog, &rect);
    const Area placed = PlaceByPositionCode(payload::Settings().progress_position, area,
                                            Area{rect.left, rect.top, rect.right, rect.bottom});
    // The size arguments are ignored because of SWP_NOSIZE.
    SetWindowPos(dialog, nullptr, placed.left, placed.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  bool uninstalling_ = false;
  core::String name_;
};

// Lives as long as the program, because the modeless page keeps a pointer to its handler after
// OpenProgressPage has returned.
ProgressPageHandler g_progress;

}  // namespace

void OpenProgressPage(bool uninstalling) {
  if ((payload::Settings().F2 & payload::kF2ProgressPage) == 0) return;
  // One progress page at a time: preparing the handler again would change the state of the page
  // that is open.
  if (engine::ProgressPage().page != nullptr) return;
  g_progress.Prepare(uninstalling);
  // Init runs inside this call, so the shared handles are already filled in when it returns.
  HWND page = CreatePage(g_progress.TemplateName(), InstallerWindowHandle(), &PageProcedure,
                         reinterpret_cast<LPARAM>(&g_progress));
  if (page == nullptr) return;
  ShowWindow(page, SW_SHOW);
  UpdateWindow(page);
  engine::PumpMessages();
}

void DisableProgressCancel() {
  HWND page = engine::ProgressPage().page;
  // With the button disabled, PageProcedure swallows Esc and the Close command as well, so this
  // one call shuts every way to cancel from the page.
  if (page != nullptr) EnableWindow(GetDlgItem(page, kCancelButton), FALSE);
}

void CloseProgressPage() {
  HWND page = engine::ProgressPage().page;
  if (page == nullptr) return;
  // WM_DESTROY is delivered before this returns and already clears the handles. The window must be
  // destroyed by the thread that created it.
  DestroyWindow(page);
  engine::ProgressPage() = engine::ProgressPageHandles();
}

}  // namespace ui
