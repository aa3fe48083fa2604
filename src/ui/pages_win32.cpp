// The wizard's question pages: language, greeting, password, licences, readmes and the
// must-uninstall page.
#include "ui/pages.h"

#include "core/win32.h"
#include "engine/command_line.h"
#include "engine/message_box.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"
#include "ui/installer_window.h"
#include "ui/page_service_win32.h"

namespace ui {
namespace {

constexpr int kPasswordLimit = 64;
constexpr DWORD kWrongPasswordPauseMs = 500;

bool Automatic() { return engine::Options().automatic_mode; }

// --- language -----------------------------------------------------------------------------------

// The localised name of the user's default language ("Deutsch (Deutschland)").
core::String LocaleLanguageName() {
  // GetLocaleInfoA returns 0 on failure, also when the name does not fit in the 128 bytes. The
  // caller then passes an empty name to PreselectLanguage.
  char name[128] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SLANGUAGE, name, sizeof(name)) <= 0) {
    return core::String();
  }
  return core::String(name);
}

// Selecting a row switches the current language at once, through Relabel, and Accept sets it once
// more from the final selection. Decline is not overridden, so Cancel leaves the language of the
// last selection current.
class LanguagePage : public PageHandler {
 public:
  // Both names are string literals, which live as long as the program, so name_ can be a bare
  // pointer.
  explicit LanguagePage(bool first_form) : name_(first_form ? "LanguageDlg" : "LanguageDlg3") {}
  const char* TemplateName() const override { return name_; }
  PageTexts Texts() const override { return LanguageTexts(); }

  bool Init(HWND dialog) override {
    HWND list = GetDlgItem(dialog, kLanguageList);
    const core::Array<core::String>& names = payload::Languages().names;
    // The row number is later used as the language number, so the rows have to stay in the order
    // of the names; a list box that sorts its entries would break this.
    for (int i = 0; i < names.Count(); ++i) {
      core::String wide;
      if (ToWideText(names[i], &wide)) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.Text()));
      } else {
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i].Text()));
      }
    }
    const int selected = PreselectLanguage(names, LocaleLanguageName());
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the page must be relabelled here for the preselected
    // language.
    Relabel(dialog, selected);
    SetFocus(list);
    return false;
  }

  bool Command(HWND dialog, int id, int code) override {
    if (id != kLanguageList) return false;
    // LB_GETCURSEL gives LB_ERR, which is -1, when no row is selected. Relabel ignores that value,
    // and the double-click branch tests for it.
    const int selected = static_cast<int>(SendDlgItemMessageW(dialog, kLanguageList,
                                                              LB_GETCURSEL, 0, 0));
    if (code == LBN_SELCHANGE) {
      Relabel(dialog, selected);
    } else if (code == LBN_DBLCLK && selected >= 0) {
      // A double click on a row acts as OK. It does not arrive as the OK command, so the dialog is
      // ended here with the same result.
      if (Accept(dialog)) EndDialog(dialog, kOkButton);
    }
    return true;
  }

  bool Accept(HWND dialog) override {
    int selected = static_cast<int>(SendDlgItemMessageW(dialog, kLanguageList, LB_GETCURSEL, 0,
                                                        0));
    const int count = payload::Languages().names.Count();
    // The upper limit comes first so that an empty table still ends at 0: with a count of 0, a
    // selection of 0 becomes -1 and the next line lifts it to 0 again. A missing selection (-1)
    // also becomes language 0.
    if (selected >= count) selected = count - 1;
    if (selected < 0) selected = 0;
    payload::SetCurrentLanguage(selected);
    return true;
  }

 private:
  static PageTexts LanguageTexts() {
    PageTexts texts;
    texts.title = payload::kStringLanguageTitle;
    texts.prompt = payload::kStringLanguagePrompt;
    texts.ok = payload::kStringNextButton;
    texts.cancel = payload::kStringCancelButton;
    return texts;
  }

  // The page in the language of the selection, at once; the installer window's title follows
  // unless the settings fix it.
  void Relabel(HWND dialog, int selected) {
    if (selected < 0 || selected >= payload::Languages().names.Count()) return;
    // The switch has to come before SetUpPage, which fills the controls with texts of the current
    // language.
    payload::SetCurrentLanguage(selected);
    SetUpPage(dialog, name_, LanguageTexts());
    if ((payload::Settings().F2 & payload::kF2FixedWindowTitle) == 0 &&
        InstallerWindowHandle() != nullptr) {
      // Only marks the whole window for repainting, background included; the title is drawn again
      // when its paint message is handled.
      InvalidateRect(InstallerWindowHandle(), nullptr, TRUE);
    }
  }

  const char* name_;
};

// --- greeting -----------------------------------------------------------------------------------

class GreetingPage : public PageHandler {
 public:
  explicit GreetingPage(uint32_t family) : name_(PageTemplateName(WizardPage::kGreeting, family)) {}
  const char* TemplateName() const override { return name_.Text(); }
  PageTexts Texts() const override {
    PageTexts texts;
    // The title goes into the header on a header-band page and into the window caption on the
    // others, so each kind gets its own text.
    texts.title = DecorationOfTemplate(name_.Text()) == PageDecoration::kHeaderBand
                      ? payload::kStringGreetingTitle
                      : payload::kStringInstallerCaption;
    texts.prompt = payload::kStringGreeting;
    texts.ok = payload::kStringNextButton;
    texts.cancel = payload::kStringCancelButton;
    return texts;
  }

 private:
  core::String name_;
};

// --- password -----------------------------------------------------------------------------------

class PasswordPage : public PageHandler {
 public:
  const char* TemplateName() const override { return "EnterPassword"; }
  PageTexts Texts() const override {
    // The ok text stays at -1, so the button keeps the label it has in the template.
    PageTexts texts;
    texts.title = payload::kStringPasswordCaption;
    texts.prompt = payload::kStringPasswordPrompt;
    texts.cancel = payload::kStringCancelButton;
    return texts;
  }
  bool Init(HWND dialog) override {
    SendDlgItemMessageW(dialog, kPasswordEdit, EM_LIMITTEXT, kPasswordLimit, 0);
    SetFocus(GetDlgItem(dialog, kPasswordEdit));
    return false;
  }
  // Exactly the installation password, byte for byte; a wrong entry is told after a pause and
  // the page stays, with the entry selected for typing again.
  bool Accept(HWND dialog) override {
    const core::String typed = ControlText(dialog, kPasswordEdit);
    if (typed.Equals(payload::Settings().password)) return true;
    // The pause blocks the dialog's own thread, so the page answers no input for half a second
    // before the message appears.
    Sleep(kWrongPasswordPauseMs);
    engine::ShowMessage(payload::LanguageString(payload::kStringWrongPassword).Text(),
                        engine::ErrorCaption(), MB_OK | MB_ICONERROR, dialog);
    HWND edit = GetDlgItem(dialog, kPasswordEdit);
    SetFocus(edit);
    // The range 0 to -1 selects the whole entry, so the next key typed replaces it.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    return false;
  }
};

// --- licences and readmes -----------------------------------------------------------------------

// Shows a licence or readme text in the read-only box: UTF-8 with its byte-order mark and UTF-16
// as wide text, anything else converted from code page 1252; a box that refuses wide text gets
// the text in code page 1252 ('?' for what it cannot hold).
void SetDocumentText(HWND dialog, const core::String& document) {
  HWND box = GetDlgItem(dialog, kTextBox);
  if (box == nullptr) return;
  // A copy, because NormalizeLanguageText changes its argument in place and the caller's document
  // is const.
  core::String text = document;
  payload::NormalizeLanguageText(&text);
  core::String wide;
  bool converted = false;
  if (text.StartsWith("\xEF\xBB\xBF")) {
    // The first call only counts the units, leaving out the three mark bytes. MB_ERR_INVALID_CHARS
    // makes it return 0 for malformed UTF-8, and the text then falls through to the other
    // conversions below.
    const int units =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.Text() + 3, text.Length() - 3,
                            nullptr, 0);
    if (units > 0) {
      // The length is in bytes, with one more unit for the zero, which MultiByteToWideChar does
      // not write when given an explicit length. The mark followed by "Hi" is 5 bytes: 2 are
      // converted, units is 2 and wide gets 6 bytes.
      wide.SetLength((units + 1) * 2);
      wchar_t* buffer = reinterpret_cast<wchar_t*>(wide.Data());
      MultiByteToWideChar(CP_UTF8, 0, text.Text() + 3, text.Length() - 3, buffer, units);
      buffer[units] = 0;
      converted = true;
    }
  }
  if (!converted && payload::IsWideText(text)) converted = ToWideText(text, &wide);
  if (!converted) {
    SetControlText(dialog, kTextBox, text);
    return;
  }
  const wchar_t* units = reinterpret_cast<const wchar_t*>(wide.Text());
  if (IsWindowUnicode(box) && SetWindowTextW(box, units)) return;
  // With -1 as the input length the size includes the closing zero: "Hi" gives 3, so narrow gets
  // length 2. An empty text gives 1, and narrow then stays empty and clears the box.
  const int size = WideCharToMultiByte(1252, 0, units, -1, nullptr, 0, "?", nullptr);
  core::String narrow;
  if (size > 1) {
    narrow.SetLength(size - 1);
    WideCharToMultiByte(1252, 0, units, -1, narrow.Data(), size, "?", nullptr);
  }
  SetWindowTextA(box, narrow.Text());
}

// Borrows the text through a pointer, so the string must outlive the page; RunDocumentPages keeps
// it in its list. The brush belongs to the page and is deleted with it, after RunPage has returned
// and the dialog no longer paints with it.
class DocumentPage : public PageHandler {
 public:
  DocumentPage(WizardPage page, const core::String* text, const PageTexts& texts)
      : name_(PageTemplateName(page, PageFamily(page))), text_(text), texts_(texts) {}
  ~DocumentPage() override {
    if (white_ != nullptr) DeleteObject(white_);
  }
  const char* TemplateName() const override { return name_.Text(); }
  PageTexts Texts() const override { return texts_; }
  bool Init(HWND dialog) override {
    SetDocumentText(dialog, *text_);
    SetFocus(GetDlgItem(dialog, kOkButton));
    return false;
  }
  // The text box black on white, read-only as it is.
  bool Message(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam,
               INT_PTR* result) override {
    // A read-only edit control asks for its colours with WM_CTLCOLORSTATIC, as labels do, so the
    // control's handle in lparam is compared to leave the labels alone.
    if (message != WM_CTLCOLORSTATIC ||
        reinterpret_cast<HWND>(lparam) != GetDlgItem(dialog, kTextBox)) {
      return false;
    }
    // Made at the first request and reused, since the message comes with every repaint and a new
    // brush each time would leak.
    if (white_ == nullptr) white_ = CreateSolidBrush(RGB(255, 255, 255));
    HDC dc = reinterpret_cast<HDC>(wparam);
    SetTextColor(dc, RGB(0, 0, 0));
    // The background colour fills behind the letters, while the returned brush fills the rest of
    // the box; both have to be the same white.
    SetBkColor(dc, RGB(255, 255, 255));
    *result = reinterpret_cast<INT_PTR>(white_);
    return true;
  }

 private:
  core::String name_;
  const core::String* text_;
  PageTexts texts_;
  HBRUSH white_ = nullptr;
};

// The pages of a list: the first text of the language table, then the settings' texts; empty
// ones are skipped. False when one was left with its Cancel button.
bool RunDocumentPages(WizardPage page, int first_string, const core::Array<core::String>& texts,
                      const PageTexts& labels) {
  if (Automatic()) return true;
  core::Array<core::String> list;
  // The list is filled completely before the first page is shown, because each page holds a
  // pointer to its element and a later Append could move the elements.
  list.Append(payload::LanguageString(first_string));
  for (int i = 0; i < texts.Count(); ++i) list.Append(texts[i]);
  for (int i = 0; i < list.Count(); ++i) {
    if (list[i].IsEmpty()) continue;
    DocumentPage document(page, &list[i], labels);
    // Only the Cancel result stops the series. A missing template gives -1, so that text is passed
    // over and the next one is tried.
    if (RunPage(&document) == kCancelButton) return false;
  }
  return true;
}

// --- must uninstall -----------------------------------------------------------------------------

class MustUninstallPage : public PageHandler {
 public:
  const char* TemplateName() const override { return "MustUninstall"; }
  PageTexts Texts() const override {
    PageTexts texts;
    texts.prompt = payload::kStringMustUninstall;
    texts.ok = payload::kStringUninstallButton;
    texts.cancel = payload::kStringCancelButton;
    return texts;
  }
  bool Init(HWND dialog) override {
    // This caption is no language string number, so Texts leaves the title at -1 and it is set
    // here, after the common set-up.
    SetCaption(dialog, core::String(engine::ErrorCaption()));
    return true;
  }
};

}  // namespace

bool RunLanguagePage(bool first_form) {
  LanguagePage page(first_form);
  return RunPage(&page) != kCancelButton;
}

bool RunGreetingPage() {
  if (Automatic() || (payload::Settings().F2 & payload::kF2NoGreeting) != 0) return true;
  const uint32_t family = PageFamily(WizardPage::kGreeting);
  // A plain family has no dialog for the greeting; a message box with OK and Cancel takes its
  // place.
  if (DecorationOf(family) == PageDecoration::kPlain) {
    const core::String text = payload::LanguageString(payload::kStringGreeting);
    const core::String caption = payload::LanguageString(payload::kStringInstallerCaption);
    return engine::ShowMessage(text.Text(), caption.Text(), MB_OKCANCEL | MB_ICONINFORMATION,
                               PageOwner()) != IDCANCEL;
  }
  GreetingPage page(family);
  return RunPage(&page) != kCancelButton;
}

bool RunPasswordPage() {
  // An empty password in the settings means there is nothing to ask.
  if (payload::Settings().password.IsEmpty()) return true;
  PasswordPage page;
  return RunPage(&page) != kCancelButton;
}

bool RunLicencePages() {
  PageTexts texts;
  texts.title = payload::kStringLicenceTitle;
  texts.prompt = payload::kStringLicencePrompt;
  texts.ok = payload::kStringAcceptButton;
  // Refusing a licence is the page's Cancel button under another label, so it makes
  // RunDocumentPages return false like any Cancel.
  texts.cancel = payload::kStringDeclineButton;
  return RunDocumentPages(WizardPage::kLicence, payload::kStringFirstLicenceText,
                          payload::Settings().licence_texts, texts);
}

bool RunReadmePages() {
  PageTexts texts;
  texts.title = payload::kStringReadmeTitle;
  texts.prompt = payload::kStringReadmePrompt;
  texts.ok = payload::kStringNextButton;
  texts.cancel = payload::kStringCancelButton;
  return RunDocumentPages(WizardPage::kReadme, payload::kStringFirstReadmeText,
                          payload::Settings().readme_texts, texts);
}

bool RunMustUninstallPage() {
  MustUninstallPage page;
  return RunPage(&page) != kCancelButton;
}

}  // namespace ui
