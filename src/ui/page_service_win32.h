// What every wizard page shares: the dialog from its in-memory template, the texts converted
// for the wide windows, the common set-up (Close command, icon, centring, texts, the family's
// decoration), the pictures of the decoration, and the dialog procedure that ends a page.
#pragma once

#include "core/string.h"
#include "core/win32.h"
#include "ui/page_layouts.h"
#include "ui/pages.h"

namespace ui {

// The family of a page: its value among the settings' wizard page options.
uint32_t PageFamily(WizardPage page);

// The owner of pages and boxes: the progress page while it exists, else the installer window.
HWND PageOwner();

// Runs the named template as a modal dialog (the wide call first, the 8-bit call where the
// system lacks it); the dialog's result, or -1 when there is no such template.
INT_PTR ShowPage(const char* name, HWND owner, DLGPROC procedure, LPARAM parameter);
// The modeless form; null when there is no such template or it could not be made.
HWND CreatePage(const char* name, HWND owner, DLGPROC procedure, LPARAM parameter);

// Text for a wide window: a text that begins with the UTF-16 byte-order mark is taken from its
// third byte on, any other is converted from code page 1252. False when the conversion fails.
// *wide holds the zero-terminated UTF-16 units.
bool ToWideText(const core::String& text, core::String* wide);
// Sets a control's text (the wide call for a wide dialog, else or on failure the 8-bit call).
void SetControlText(HWND dialog, int id, const core::String& text);
// The same for a window's caption.
void SetCaption(HWND window, const core::String& text);
// A control's text in the ANSI code page (as typed; a wide control's text converted with 1252).
core::String ControlText(HWND dialog, int id);

// The language texts of a page's common controls; -1 leaves a control as it is.
struct PageTexts {
  int title = -1;   // the caption, or the header title on header-band pages
  int prompt = -1;  // control 1009
  int ok = -1;      // control 1001
  int cancel = -1;  // control 1003
};

// A page's behaviour beyond the common set-up, run by PageProcedure.
class PageHandler {
 public:
  virtual ~PageHandler() = default;
  // The template and the texts of the page.
  virtual const char* TemplateName() const = 0;
  virtual PageTexts Texts() const = 0;
  // After the common set-up; returns what WM_INITDIALOG returns (false when the focus was set).
  virtual bool Init(HWND dialog) { return true; }
  // A command other than OK and Cancel (a notification of a control); true when handled.
  virtual bool Command(HWND dialog, int id, int code) { return false; }
  // OK was pressed: true ends the page with 1001.
  virtual bool Accept(HWND dialog) { return true; }
  // Cancel was pressed (1003, or Esc and Close): true ends the page with 1003.
  virtual bool Decline(HWND dialog) { return true; }
  // Other messages; true with *result set when handled.
  virtual bool Message(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam,
                       INT_PTR* result) {
    return false;
  }
};

// The dialog procedure of the wizard pages; the parameter of ShowPage is the PageHandler.
INT_PTR CALLBACK PageProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// ShowPage of the handler's template with PageProcedure, owned by PageOwner().
INT_PTR RunPage(PageHandler* handler);

// The common set-up of a page: the Close command, the dialog icon (F2 0x100000), centring on the
// screen, the texts, the family's decoration.
void SetUpPage(HWND dialog, const char* template_name, const PageTexts& texts);
// Paints a decoration control (side picture, header band, header texts) of an owner-drawn
// WM_DRAWITEM; false when the item is none of them.
bool DrawDecoration(HWND dialog, const DRAWITEMSTRUCT* item);
// Frees what the decoration made for a page (the header title's font).
void ReleaseDecoration(HWND dialog);

}  // namespace ui
