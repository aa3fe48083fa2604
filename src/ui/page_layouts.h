// The wizard's page templates: which template a page of a family uses, and every template's
// controls in dialog units (written to bytes by ui/dialog_template.h). Pure.
#pragma once

#include <cstdint>

#include "core/string.h"
#include "core/vector.h"
#include "ui/dialog_template.h"

namespace ui {

// The control ids of the pages.
enum PageControl : uint32_t {
  kSeparator = 66,
  kOkButton = 1001,
  kCancelButton = 1003,
  kTextBox = 1005,
  kProgressBar = 1007,
  kPrompt = 1009,
  kStatusLine = 1011,
  kBrowseButton = 1013,
  kPathEdit = 1015,
  kLanguageList = 1017,
  kPasswordEdit = 1019,
  kSidePicture = 1021,
  kBoxOpenFile = 1023,
  kBoxRunProgram = 1025,
  kBoxShowLog = 1027,
  kBoxOpenSecondFile = 1029,
  kHeaderBand = 1032,
  kHeaderSubtitle = 1034,
  kHeaderTitle = 1035,
  kSpaceNeeded = 1036,
  kSpaceFree = 1037,
};

// The pages that have a family, each by its place in the settings' eight wizard page options
// (the option's value is the page's family: 0 plain, 1 side picture, any other header band).
enum class WizardPage : int {
  kGreeting = 0,
  kLanguage = 1,
  kLicence = 2,
  kReadme = 3,
  kDirectory = 4,
  kStartMenu = 5,
  kProgress = 6,
  kSummary = 7,
};

// The look a family gives a page.
enum class PageDecoration { kPlain, kSidePicture, kHeaderBand };
PageDecoration DecorationOf(uint32_t family);

// The template name of a page in a family: family 0 the name + "2", family 1 the name, any other
// the name + "3"; the language and summary pages have no plain form (their family 0 is the
// header band). The greeting of family 0 is a message box and has no template.
core::String PageTemplateName(WizardPage page, uint32_t family);

// The layout of a named template ("ChooseDirDlg3", "EnterPassword", ...); false for a name that
// is no template.
bool PageLayout(const char* name, DialogLayout* out);

// The decoration a named template carries.
PageDecoration DecorationOfTemplate(const char* name);

// The summary page's check boxes in the order they are laid out (1025, 1023, 1029, 1027), and
// their places: one column at x 20 from y 78 on header-band pages, at x 102 from y 52 otherwise,
// each 173 x 9 and 14 apart, hidden boxes taking no row. y is -1 for a hidden box.
struct BoxPlace {
  uint32_t id = 0;
  int x = 0, y = -1, cx = 173, cy = 9;
};
constexpr int kSummaryBoxCount = 4;
extern const uint32_t kSummaryBoxOrder[kSummaryBoxCount];
// shown[i] says whether the box kSummaryBoxOrder[i] is shown.
void PlaceSummaryBoxes(bool header_band, const bool shown[kSummaryBoxCount],
                       BoxPlace out[kSummaryBoxCount]);

// A rectangle in pixels (left, top, right, bottom).
struct Area {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// Where the progress page goes inside an area by the progress-position code: the low two bits
// align the page's left (1), right (2) or centre (3) with the area's, the bits 8 and 16 its top
// (8), bottom (16) or middle (24); an axis whose bits are 0 keeps the page's place (page).
Area PlaceByPositionCode(uint32_t code, const Area& area, const Area& page);

// A page centred on a screen of the given size: its size cut to the screen, its position not
// below 0.
Area CentreOnScreen(const Area& page, int screen_width, int screen_height);

// Whether a Start-menu folder text may be taken: none of the bytes of "/\"<>|*?:;" other than
// the backslash, no leading backslash and no doubled backslash.
bool IsStartMenuFolderValid(const core::String& folder);

// The language preselected on the language page: the first whose name begins (ASCII case-
// insensitive) with the locale's language name cut at its first '(' with trailing blanks removed;
// else "English"; else the first (0). -1 without names.
int PreselectLanguage(const core::Array<core::String>& names, const core::String& locale_name);

}  // namespace ui
