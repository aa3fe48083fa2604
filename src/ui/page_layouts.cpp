// The page templates and the placement rules of the pages.
#include "ui/page_layouts.h"

#include <cstring>

namespace ui {
namespace {

using namespace style;  // NOLINT(build/namespaces): the style names read as the system's

// The frame every wizard page shares, in dialog units.
constexpr int16_t kPageWidth = 280;
constexpr int16_t kBandHeight = 26;     // the header band, at the top of header-band pages
constexpr int16_t kSeparatorY = 138;    // below the band on header-band pages
// The strip under the separator is 28 units high: 138 for the line, a gap of 7, buttons from 145
// to 159, then a margin of 7.
constexpr int16_t kPageHeight = 166;
constexpr int16_t kButtonWidth = 58;
constexpr int16_t kButtonHeight = 14;
// With both buttons, OK covers 151 to 209 and Cancel 215 to 273, which leaves 6 units between them
// and 7 to the page's right edge.
constexpr int16_t kOkX = 151;
constexpr int16_t kCancelX = 215;
constexpr int16_t kSidePictureWidth = 95;

constexpr uint32_t kPageStyle = kPopup | kCaption | kSysMenu | kDsModalFrame | kDsFixedSys;

// The content area of a page: where its own controls go.
struct Frame {
  // x0 and y0 are the top left corner and w is a width, but bottom is a y coordinate. WizardLayout
  // takes y0 from it to get the usable height.
  int16_t x0, y0, w, bottom;
};

// Takes plain ints so that callers can add and subtract int16_t constants without casts. The
// values are narrowed here, so a computed coordinate has to fit in 16 bits.
DialogItem Item(uint32_t id, ControlClass control_class, uint32_t item_style, int x, int y, int cx,
                int cy) {
  DialogItem item;
  item.id = id;
  item.control_class = control_class;
  item.style = item_style;
  item.x = static_cast<int16_t>(x);
  item.y = static_cast<int16_t>(y);
  item.cx = static_cast<int16_t>(cx);
  item.cy = static_cast<int16_t>(cy);
  return item;
}

DialogItem Text(uint32_t id, int x, int y, int cx, int cy) {
  return Item(id, ControlClass::kStatic, kSsLeft | kSsNoPrefix, x, y, cx, cy);
}

DialogItem Button(uint32_t id, bool is_default, int x, int y, int cx = kButtonWidth) {
  return Item(id, ControlClass::kButton,
              (is_default ? kDefPushButton : kPushButton) | kTabStop, x, y, cx, kButtonHeight);
}

// The decoration of a family, and the frame it leaves for the page's controls.
Frame AddDecoration(PageDecoration decoration, DialogLayout* layout) {
  // A header band makes the page taller instead of taking room from the content: 166 + 26 = 192
  // units. The frames below all come out 126 units high, so the same control offsets fit every
  // decoration.
  const int16_t shift = decoration == PageDecoration::kHeaderBand ? kBandHeight : 0;
  layout->style = kPageStyle;
  layout->cx = kPageWidth;
  // AddButtons works the band's shift back out of this height, so the height must stay kPageHeight
  // plus the shift.
  layout->cy = static_cast<int16_t>(kPageHeight + shift);
  switch (decoration) {
    case PageDecoration::kSidePicture:
      layout->Add(Item(kSidePicture, ControlClass::kStatic, kSsOwnerDraw, 0, 0,
                       kSidePictureWidth, kSeparatorY));
      // The content starts 7 units right of the 95-unit picture and ends at 102 + 171 = 273, 7
      // short of the page width. It stops 5 units above the separator.
      return Frame{102, 7, 171, kSeparatorY - 5};
    case PageDecoration::kHeaderBand:
      layout->Add(Item(kHeaderBand, ControlClass::kStatic, kSsOwnerDraw, 0, 0, kPageWidth,
                       kBandHeight));
      layout->Add(Item(kHeaderTitle, ControlClass::kStatic, kSsOwnerDraw, 7, 3, 266, 10));
      layout->Add(Item(kHeaderSubtitle, ControlClass::kStatic, kSsOwnerDraw, 14, 14, 259, 10));
      return Frame{14, kBandHeight + 7, 252, kSeparatorY + kBandHeight - 5};
    case PageDecoration::kPlain:
      break;
  }
  return Frame{7, 7, 266, kSeparatorY - 5};
}

// The separator line and the buttons at the bottom of a page.
void AddButtons(const DialogLayout& probe, bool ok, bool cancel, DialogLayout* layout) {
  // Subtracting kPageHeight leaves the band's shift, 0 or 26. On a header-band page this gives 192
  // - 166 + 138 = 164, with the buttons at 171.
  const int16_t separator = static_cast<int16_t>(probe.cy - kPageHeight + kSeparatorY);
  layout->Add(Item(kSeparator, ControlClass::kStatic, kSsEtchedHorz, 0, separator, kPageWidth, 1));
  const int y = separator + 7;
  // An OK button without Cancel moves to Cancel's place at the right edge, as on the summary page.
  if (ok) layout->Add(Button(kOkButton, true, cancel ? kOkX : kCancelX, y));
  // Cancel becomes the default button when there is no OK, as on the progress page, so the page
  // still has one.
  if (cancel) layout->Add(Button(kCancelButton, !ok, kCancelX, y));
}

// A name's base and family suffix: "ChooseDirDlg3" is "ChooseDirDlg" with the header band.
PageDecoration SplitName(const char* name, core::String* base) {
  *base = name;
  // Just the last character is examined, and a name without a 2 or 3 at its end counts as a
  // side-picture name. Nothing here checks that the base is a known page; WizardLayout does that.
  if (base->EndsWith('2')) {
    base->DeleteLast(1);
    return PageDecoration::kPlain;
  }
  if (base->EndsWith('3')) {
    base->DeleteLast(1);
    return PageDecoration::kHeaderBand;
  }
  return PageDecoration::kSidePicture;
}

// Both refusals come before *out is reset, so a false result leaves the caller's layout as it was.
bool WizardLayout(const core::String& base, PageDecoration decoration, DialogLayout* out) {
  const bool plain = decoration == PageDecoration::kPlain;
  const bool language_or_summary = base.Equals("LanguageDlg") || base.Equals("SummaryDlg");
  // The language and summary pages have no plain template; the plain greeting is a message box.
  if (plain && (language_or_summary || base.Equals("GreetingDlg"))) return false;
  // The chain below treats whatever reaches its last branch as the summary page, so unknown names
  // have to be turned away here. A new page needs an entry both here and in the chain.
  const bool known = language_or_summary || base.Equals("GreetingDlg") ||
                     base.Equals("LicenseDlg") || base.Equals("ReadmeDlg") ||
                     base.Equals("ChooseDirDlg") || base.Equals("StartMenuDlg") ||
                     base.Equals("ProgressDlg");
  if (!known) return false;
  *out = DialogLayout();
  const Frame f = AddDecoration(decoration, out);
  // 126 units for each decoration, for example 159 - 33 with the header band and 133 - 7 without
  // it.
  const int height = f.bottom - f.y0;
  bool ok = true, cancel = true;
  if (base.Equals("LanguageDlg")) {
    out->Add(Text(kPrompt, f.x0, f.y0, f.w, 20));
    // The prompt takes 20 units and the gap 4, so the list gets the remaining 102 and ends at the
    // bottom of the frame.
    out->Add(Item(kLanguageList, ControlClass::kListBox,
                  kLbsNotify | kLbsNoIntegralHeight | kVScroll | kBorder | kTabStop, f.x0,
                  f.y0 + 24, f.w, height - 24));
  } else if (base.Equals("GreetingDlg")) {
    out->Add(Text(kPrompt, f.x0, f.y0, f.w, height));
  } else if (base.Equals("LicenseDlg") || base.Equals("ReadmeDlg")) {
    out->Add(Text(kPrompt, f.x0, f.y0, f.w, 20));
    out->Add(Item(kTextBox, ControlClass::kEdit,
                  kEsMultiLine | kEsReadOnly | kEsAutoVScroll | kVScroll | kBorder | kTabStop,
                  f.x0, f.y0 + 24, f.w, height - 24));
  } else if (base.Equals("ChooseDirDlg") || base.Equals("StartMenuDlg")) {
    out->Add(Text(kPrompt, f.x0, f.y0, f.w, 20));
    // The edit field gives up the width of the Browse button and a gap of 4. On a header-band page
    // it is 252 - 58 - 4 = 190 wide and ends at 204, and the button starts at 208.
    out->Add(Item(kPathEdit, ControlClass::kEdit, kEsAutoHScroll | kBorder | kTabStop, f.x0,
                  f.y0 + 26, f.w - kButtonWidth - 4, 14));
    out->Add(Button(kBrowseButton, false, f.x0 + f.w - kButtonWidth, f.y0 + 26));
    // The two pages share the path row, but the disk space lines belong to the directory page
    // alone.
    if (base.Equals("ChooseDirDlg")) {
      out->Add(Text(kSpaceNeeded, f.x0, f.y0 + 50, f.w, 10));
      out->Add(Text(kSpaceFree, f.x0, f.y0 + 62, f.w, 10));
    }
  } else if (base.Equals("ProgressDlg")) {
    out->Add(Text(kPrompt, f.x0, f.y0, f.w, 20));
    // The progress bar has its window class given by name. That class comes from the common
    // controls library, which must have registered it before the dialog is created, or the
    // creation fails.
    DialogItem bar = Item(kProgressBar, ControlClass::kNamed, kBorder, f.x0, f.y0 + 30, f.w, 12);
    bar.class_name = "msctls_progress32";
    out->Add(bar);
    out->Add(Item(kStatusLine, ControlClass::kStatic, kSsLeft | kSsNoPrefix | kSsPathEllipsis,
                  f.x0, f.y0 + 48, f.w, 10));
    ok = false;
  } else {  // SummaryDlg
    // The prompt ends 2 units above the first row of PlaceSummaryBoxes: 33 + 43 = 76 against 78
    // with the band, 7 + 43 = 50 against 52 without it. Change the two together.
    out->Add(Text(kPrompt, f.x0, f.y0, f.w, 43));
    // The check boxes are placed when the page opens; here they only take their tab places.
    for (uint32_t id : kSummaryBoxOrder) {
      out->Add(Item(id, ControlClass::kButton, kAutoCheckBox | kTabStop, f.x0, f.y0, 173, 9));
    }
    cancel = false;
  }
  // The buttons are added last, so the Tab key reaches them after the page's own controls.
  AddButtons(*out, ok, cancel, out);
  return true;
}

}  // namespace

// One index serves the tab order in the template and the shown and out arrays of
// PlaceSummaryBoxes. Reordering the entries therefore changes what a caller's shown[i] refers to.
const uint32_t kSummaryBoxOrder[kSummaryBoxCount] = {kBoxRunProgram, kBoxOpenFile,
                                                     kBoxOpenSecondFile, kBoxShowLog};

// Any value above 1 gives the header band, so an unexpected family number still has a look.
PageDecoration DecorationOf(uint32_t family) {
  if (family == 0) return PageDecoration::kPlain;
  return family == 1 ? PageDecoration::kSidePicture : PageDecoration::kHeaderBand;
}

// The inverse of SplitName. The directory page gives "ChooseDirDlg2", "ChooseDirDlg" and
// "ChooseDirDlg3" for families 0, 1 and 2. Family 0 of the greeting gives "GreetingDlg2", which
// PageLayout refuses, so a caller has to handle that case before it opens a page.
core::String PageTemplateName(WizardPage page, uint32_t family) {
  const char* base = "";
  switch (page) {
    case WizardPage::kGreeting: base = "GreetingDlg"; break;
    case WizardPage::kLanguage: base = "LanguageDlg"; break;
    case WizardPage::kLicence: base = "LicenseDlg"; break;
    case WizardPage::kReadme: base = "ReadmeDlg"; break;
    case WizardPage::kDirectory: base = "ChooseDirDlg"; break;
    case WizardPage::kStartMenu: base = "StartMenuDlg"; break;
    case WizardPage::kProgress: base = "ProgressDlg"; break;
    case WizardPage::kSummary: base = "SummaryDlg"; break;
  }
  core::String name = base;
  PageDecoration decoration = DecorationOf(family);
  // WizardLayout has no "2" form of these two pages, so without this switch the name would lead to
  // no dialog at all.
  if (decoration == PageDecoration::kPlain &&
      (page == WizardPage::kLanguage || page == WizardPage::kSummary)) {
    decoration = PageDecoration::kHeaderBand;
  }
  if (decoration == PageDecoration::kPlain) name.AppendChar('2');
  if (decoration == PageDecoration::kHeaderBand) name.AppendChar('3');
  return name;
}

PageDecoration DecorationOfTemplate(const char* name) {
  core::String base;
  // These two names have no family suffix, and SplitName would take them for side-picture pages.
  // The name must not be null here, unlike in PageLayout.
  if (std::strcmp(name, "EnterPassword") == 0 || std::strcmp(name, "MustUninstall") == 0) {
    return PageDecoration::kPlain;
  }
  return SplitName(name, &base);
}

bool PageLayout(const char* name, DialogLayout* out) {
  if (name == nullptr) return false;
  if (std::strcmp(name, "EnterPassword") == 0) {
    *out = DialogLayout();
    out->style = kPageStyle;
    out->cx = 220;
    out->cy = 82;
    out->Add(Text(kPrompt, 7, 7, 206, 20));
    out->Add(Item(kPasswordEdit, ControlClass::kEdit,
                  kEsPassword | kEsAutoHScroll | kBorder | kTabStop, 7, 30, 206, 14));
    out->Add(Button(kOkButton, true, 92, 60));
    out->Add(Button(kCancelButton, false, 155, 60));
    // The indexes follow the order of the Add calls above: prompt 0, edit field 1, OK 2, Cancel 3.
    // A control inserted earlier shifts them. SetUpPage replaces these captions when the page
    // supplies its own texts.
    out->items[2].text = "&OK";
    out->items[3].text = "Cancel";
    return true;
  }
  if (std::strcmp(name, "MustUninstall") == 0) {
    *out = DialogLayout();
    out->style = kPageStyle;
    out->cx = 240;
    out->cy = 98;
    out->Add(Text(kPrompt, 7, 7, 226, 60));
    out->Add(Button(kOkButton, true, 112, 76));
    out->Add(Button(kCancelButton, false, 175, 76));
    // This template has no edit field, so the buttons are items 1 and 2.
    out->items[1].text = "Uninstall";
    out->items[2].text = "Cancel";
    return true;
  }
  core::String base;
  const PageDecoration decoration = SplitName(name, &base);
  return WizardLayout(base, decoration, out);
}

// With the header band and the second box hidden, the y values are 78, -1, 92 and 106. A hidden
// box still gets its id and x, so the caller can find the control and hide it.
void PlaceSummaryBoxes(bool header_band, const bool shown[kSummaryBoxCount],
                       BoxPlace out[kSummaryBoxCount]) {
  int y = header_band ? 78 : 52;
  for (int i = 0; i < kSummaryBoxCount; ++i) {
    out[i] = BoxPlace();
    out[i].id = kSummaryBoxOrder[i];
    out[i].x = header_band ? 20 : 102;
    // Leaving before y moves on is what closes the gap of a hidden box.
    if (!shown[i]) continue;
    out[i].y = y;
    y += 14;
  }
}

// Each axis is decided by itself, and other bits of the code are ignored. Code 17 is 16 + 1,
// bottom left; code 27 is 24 + 3, the middle of both axes. Nothing is clamped: a page 900 wide
// centred in an area from 0 to 800 gets left = -50.
Area PlaceByPositionCode(uint32_t code, const Area& area, const Area& page) {
  Area placed = page;
  const int width = page.Width(), height = page.Height();
  switch (code & 0x3) {
    case 1: placed.left = area.left; break;
    case 2: placed.left = area.right - width; break;
    case 3: placed.left = area.left + (area.Width() - width) / 2; break;
    default: break;
  }
  switch (code & 0x18) {
    case 8: placed.top = area.top; break;
    case 16: placed.top = area.bottom - height; break;
    case 24: placed.top = area.top + (area.Height() - height) / 2; break;
    default: break;
  }
  // Only left and top were moved above, so the far edges are rebuilt from the original size.
  placed.right = placed.left + width;
  placed.bottom = placed.top + height;
  return placed;
}

// A 300 x 200 page on an 800 x 600 screen lands at 250, 200. A 1000 x 700 page is cut to 800 x 600
// and lands at 0, 0, so the result can be smaller than the page passed in.
Area CentreOnScreen(const Area& page, int screen_width, int screen_height) {
  const int width = page.Width() < screen_width ? page.Width() : screen_width;
  const int height = page.Height() < screen_height ? page.Height() : screen_height;
  Area placed;
  placed.left = (screen_width - width) / 2;
  placed.top = (screen_height - height) / 2;
  if (placed.left < 0) placed.left = 0;
  if (placed.top < 0) placed.top = 0;
  placed.right = placed.left + width;
  placed.bottom = placed.top + height;
  return placed;
}

// An empty text passes, and so does a single backslash between names, as in "Tools\Editor", which
// makes a nested folder.
bool IsStartMenuFolderValid(const core::String& folder) {
  if (folder.StartsWith('\\')) return false;
  if (folder.Find("\\\\") >= 0) return false;
  for (int i = 0; i < folder.Length(); ++i) {
    const char c = folder[i];
    // strchr also finds the zero that ends its set, so a zero byte has to be ruled out first or it
    // would count as forbidden.
    if (c != '\\' && c != 0 && std::strchr("/\"<>|*?:;", c) != nullptr) return false;
  }
  return true;
}

// With the names "English" and "German", the locale "German (Austria)" is cut to "German" and
// gives 1. The result is an index into names, and the earliest match wins.
int PreselectLanguage(const core::Array<core::String>& names, const core::String& locale_name) {
  if (names.Count() == 0) return -1;
  core::String wanted = locale_name;
  const int bracket = wanted.FindChar('(');
  if (bracket >= 0) wanted.DeleteFrom(bracket);
  wanted.TrimRight();
  // A locale name with nothing left after the cut has no prefix to look for and goes straight to
  // the English fallback.
  if (!wanted.IsEmpty()) {
    for (int i = 0; i < names.Count(); ++i) {
      if (names[i].StartsWith(wanted.Text(), true)) return i;
    }
  }
  for (int i = 0; i < names.Count(); ++i) {
    if (names[i].EqualsNoCase("English")) return i;
  }
  return 0;
}

}  // namespace ui
