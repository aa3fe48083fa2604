// The page templates: the template writer's bytes as the dialog calls read them, which template
// a page of each family takes, every template's controls, and the placement rules of the pages.
#include "ui/page_layouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialog_template.h"
#include "ui/window_match.h"

namespace ui {
namespace {

// A reader of the extended template, written from the format's description independently of
// the writer: what a dialog call would take from the bytes.
struct ReadItem {
  uint32_t style = 0, ex_style = 0, id = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  // Stays 0 when the class is given by name; class_name stays empty when it is given by atom.
  uint16_t atom = 0;
  std::string class_name, text;
};
struct ReadTemplate {
  uint32_t style = 0;
  int cx = 0, cy = 0;
  // The font and point_size keep their defaults when the style lacks kDsSetFont, since the
  // template then has no font fields.
  std::string caption, font;
  int point_size = 0;
  std::vector<ReadItem> items;
};

// A cursor over the template's bytes: each read moves at_ forward, so the calls must follow the
// field order of the format. It keeps a reference, and the bytes must outlive it.
class Reader {
 public:
  explicit Reader(const core::String& bytes) : bytes_(bytes) {}
  uint32_t U16() {
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_LE(at_ + 2, bytes_.Length());
    // Words are stored low byte first, so the bytes 01 00 give 1.
    const uint32_t value = Byte(at_) | (Byte(at_ + 1) << 8);
    at_ += 2;
    return value;
  }
  uint32_t U32() { return U16() | (U16() << 16); }
  std::string Text() {
    std::string text;
    // Reads 16-bit characters up to the terminating zero, which is consumed as well. The length
    // check ends the loop when a text has no terminator. Only the low byte of each character is
    // kept, which is enough for the plain texts compared here.
    for (uint32_t c = U16(); c != 0 && at_ <= bytes_.Length(); c = U16()) {
      text.push_back(static_cast<char>(c));
    }
    return text;
  }
  // Rounds up to a multiple of four counted from the start of the template: 5 becomes 8, while 8
  // stays 8.
  void Align() { at_ = (at_ + 3) & ~3; }
  int at() const { return at_; }

 private:
  // Without the unsigned cast, a byte such as 0xFF could turn negative and spoil the bits above
  // it.
  uint32_t Byte(int i) const { return static_cast<unsigned char>(bytes_[i]); }
  const core::String& bytes_;
  int at_ = 0;
};

// Takes the header, the optional font and then the items in stored order, checking the fixed
// fields on the way. Fields that no test compares are still read, because skipping one would shift
// everything after it.
ReadTemplate Read(const core::String& bytes) {
  Reader r(bytes);
  ReadTemplate t;
  // Version 1 followed by 0xFFFF marks the extended template; the older form starts directly with
  // its style.
  EXPECT_EQ(r.U16(), 1u);
  EXPECT_EQ(r.U16(), 0xFFFFu);
  // The help id and the extended style of the dialog are passed over.
  r.U32();
  r.U32();
  t.style = r.U32();
  const int count = static_cast<int>(r.U16());
  // The dialog's own x and y are passed over.
  r.U16();
  r.U16();
  // Coordinates are signed 16-bit values, so 0xFFFE has to come out as -2 rather than 65534.
  t.cx = static_cast<int16_t>(r.U16());
  t.cy = static_cast<int16_t>(r.U16());
  EXPECT_EQ(r.U16(), 0u);  // menu
  EXPECT_EQ(r.U16(), 0u);  // class
  t.caption = r.Text();
  // The font fields exist only when this style bit is set; reading them without it would eat into
  // the first item.
  if (t.style & style::kDsSetFont) {
    t.point_size = static_cast<int>(r.U16());
    // The weight, then the italic and character set bytes read as one word.
    r.U16();
    r.U16();
    t.font = r.Text();
  }
  for (int i = 0; i < count; ++i) {
    // Each item starts on a four-byte bound, but the last one is not padded after its end.
    r.Align();
    ReadItem item;
    r.U32();
    item.ex_style = r.U32();
    item.style = r.U32();
    item.x = static_cast<int16_t>(r.U16());
    item.y = static_cast<int16_t>(r.U16());
    item.cx = static_cast<int16_t>(r.U16());
    item.cy = static_cast<int16_t>(r.U16());
    item.id = r.U32();
    // The first word decides the class form: 0xFFFF announces an atom in the next word, anything
    // else is already the first character of a class name.
    const uint32_t first = r.U16();
    if (first == 0xFFFF) {
      item.atom = static_cast<uint16_t>(r.U16());
    } else {
      item.class_name.push_back(static_cast<char>(first));
      // A zero first word is an empty name that has already ended; calling Text then would swallow
      // the item's title.
      if (first != 0) item.class_name += r.Text();
    }
    item.text = r.Text();
    EXPECT_EQ(r.U16(), 0u);  // creation data
    t.items.push_back(item);
  }
  // The reader must stop exactly at the end, so a missing field, an extra one or wrong padding
  // shows up here even if the values happened to look right.
  EXPECT_EQ(r.at(), bytes.Length());
  return t;
}

TEST(DialogTemplate, WritesTheExtendedFormWithFontAlignedItemsAndBothClassForms) {
  DialogLayout layout;
  layout.style = style::kPopup | style::kCaption;
  layout.cx = 280;
  layout.cy = 166;
  layout.caption = "Odd";  // an odd caption length puts the first item off a four-byte bound
  DialogItem button;
  button.id = 1001;
  button.control_class = ControlClass::kButton;
  button.style = style::kDefPushButton;
  button.x = 151;
  // A negative position checks that the sign survives the 16-bit field.
  button.y = -2;
  button.cx = 58;
  button.cy = 14;
  button.text = "&Next";
  ASSERT_TRUE(layout.Add(button));
  DialogItem bar;
  bar.id = 1007;
  bar.control_class = ControlClass::kNamed;
  bar.class_name = "msctls_progress32";
  ASSERT_TRUE(layout.Add(bar));

  const ReadTemplate t = Read(WriteDialogTemplate(layout));
  // The layout did not ask for kDsSetFont; the writer adds it along with the font name and size.
  EXPECT_EQ(t.style, style::kPopup | style::kCaption | style::kDsSetFont);
  EXPECT_EQ(t.cx, 280);
  EXPECT_EQ(t.cy, 166);
  EXPECT_EQ(t.caption, "Odd");
  EXPECT_EQ(t.font, "MS Shell Dlg");
  EXPECT_EQ(t.point_size, 10);
  ASSERT_EQ(t.items.size(), 2u);
  EXPECT_EQ(t.items[0].id, 1001u);
  // 0x80 is the predefined atom of the Button class in dialog templates.
  EXPECT_EQ(t.items[0].atom, 0x80);
  // The writer adds the child and visible bits that the item itself left out.
  EXPECT_EQ(t.items[0].style, style::kDefPushButton | style::kChild | style::kVisible);
  EXPECT_EQ(t.items[0].y, -2);
  EXPECT_EQ(t.items[0].text, "&Next");
  EXPECT_EQ(t.items[1].class_name, "msctls_progress32");
  EXPECT_EQ(t.items[1].atom, 0);

  DialogLayout full;
  for (int i = 0; i < DialogLayout::kMaxItems; ++i) EXPECT_TRUE(full.Add(button));
  // A full layout refuses another item and keeps its count, so callers have to look at the result
  // of Add.
  EXPECT_FALSE(full.Add(button));
  EXPECT_EQ(full.count, DialogLayout::kMaxItems);
}

// For most pages family 0 gives the suffix "2", family 1 gives none, and other numbers give "3": a
// licence page of family 77 takes LicenseDlg3. Each name must also be one that PageLayout can
// build, so the two functions cannot drift apart on these rows.
TEST(PageTemplates, EachPageTakesTheTemplateOfItsFamily) {
  const struct {
    WizardPage page;
    uint32_t family;
    const char* name;
  } cases[] = {
      {WizardPage::kLicence, 0, "LicenseDlg2"},    {WizardPage::kLicence, 1, "LicenseDlg"},
      {WizardPage::kLicence, 2, "LicenseDlg3"},    {WizardPage::kLicence, 77, "LicenseDlg3"},
      {WizardPage::kReadme, 0, "ReadmeDlg2"},      {WizardPage::kProgress, 0, "ProgressDlg2"},
      {WizardPage::kProgress, 1, "ProgressDlg"},   {WizardPage::kDirectory, 3, "ChooseDirDlg3"},
      {WizardPage::kDirectory, 0, "ChooseDirDlg2"}, {WizardPage::kStartMenu, 1, "StartMenuDlg"},
      {WizardPage::kGreeting, 1, "GreetingDlg"},   {WizardPage::kGreeting, 5, "GreetingDlg3"},
      // The language and summary pages: family 1 is the side picture, every other the band.
      {WizardPage::kLanguage, 1, "LanguageDlg"},   {WizardPage::kLanguage, 0, "LanguageDlg3"},
      {WizardPage::kSummary, 1, "SummaryDlg"},     {WizardPage::kSummary, 0, "SummaryDlg3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(PageTemplateName(c.page, c.family).Text()), c.name) << c.name;
    DialogLayout layout;
    EXPECT_TRUE(PageLayout(c.name, &layout)) << c.name;
  }
}

// The controls each template must hold, by its base name.
struct Expected {
  const char* name;
  std::vector<uint32_t> ids;
  // Ids that must not occur in any variant of the template.
  std::vector<uint32_t> absent;
};

TEST(PageTemplates, EveryTemplateHoldsItsControlsAndTheDecorationOfItsFamily) {
  const Expected expected[] = {
      {"LanguageDlg", {1009, 1017, 1001, 1003}, {}},
      {"GreetingDlg", {1009, 1001, 1003}, {}},
      {"LicenseDlg", {1009, 1005, 1001, 1003}, {}},
      {"ReadmeDlg", {1009, 1005, 1001, 1003}, {}},
      {"ChooseDirDlg", {1009, 1015, 1013, 1036, 1037, 1001, 1003}, {}},
      {"StartMenuDlg", {1009, 1015, 1013, 1001, 1003}, {1036}},
      {"ProgressDlg", {1009, 1007, 1011, 1003}, {1001}},
      {"SummaryDlg", {1009, 1025, 1023, 1029, 1027, 1001}, {1003}},
  };
  for (const Expected& e : expected) {
    // No suffix means the side picture, "2" the plain page and "3" the header band.
    for (const char* suffix : {"", "2", "3"}) {
      const std::string name = std::string(e.name) + suffix;
      DialogLayout layout;
      // The language, summary and greeting pages have no plain variant, and PageLayout must report
      // that by returning false. Of the 24 names built here, 21 have a layout.
      const bool plain_missing = *suffix == '2' && (name == "LanguageDlg2" ||
                                                    name == "SummaryDlg2" ||
                                                    name == "GreetingDlg2");
      ASSERT_EQ(PageLayout(name.c_str(), &layout), !plain_missing) << name;
      if (plain_missing) continue;
      const ReadTemplate t = Read(WriteDialogTemplate(layout));
      EXPECT_EQ(t.font, "MS Shell Dlg") << name;
      // The ids come from the written bytes and not from the layout, so an item lost by the writer
      // is noticed too.
      std::vector<uint32_t> ids;
      for (const ReadItem& item : t.items) ids.push_back(item.id);
      for (uint32_t id : e.ids) {
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << name << " " << id;
      }
      for (uint32_t id : e.absent) {
        EXPECT_EQ(std::find(ids.begin(), ids.end(), id), ids.end()) << name << " " << id;
      }
      // For the empty suffix, *suffix is the terminating zero.
      const bool band = *suffix == '3', side = *suffix == 0;
      EXPECT_EQ(layout.Find(kHeaderBand) != nullptr, band) << name;
      EXPECT_EQ(layout.Find(kHeaderTitle) != nullptr, band) << name;
      EXPECT_EQ(layout.Find(kHeaderSubtitle) != nullptr, band) << name;
      EXPECT_EQ(layout.Find(kSidePicture) != nullptr, side) << name;
      if (band) {
        const DialogItem* b = layout.Find(kHeaderBand);
        EXPECT_EQ(b->cx, 280) << name;
        EXPECT_EQ(b->cy, 26) << name;
      }
      // Every control lies inside the page, and no two controls a person uses overlap.
      for (int i = 0; i < layout.count; ++i) {
        const DialogItem& a = layout.items[i];
        EXPECT_GE(a.x, 0) << name << " " << a.id;
        EXPECT_LE(a.x + a.cx, layout.cx) << name << " " << a.id;
        EXPECT_LE(a.y + a.cy, layout.cy) << name << " " << a.id;
        for (int j = i + 1; j < layout.count; ++j) {
          const DialogItem& b = layout.items[j];
          // Pictures and header texts may share space with other controls, so pairs with them are
          // left out.
          const bool decoration = a.id == kHeaderBand || a.id == kSidePicture ||
                                  b.id == kHeaderBand || a.id == kHeaderTitle ||
                                  a.id == kHeaderSubtitle;
          // The height of 9 singles out the summary boxes, whose final places come from
          // PlaceSummaryBoxes.
          const bool summary_box = a.cy == 9 || b.cy == 9;  // placed when the page opens
          if (decoration || summary_box) continue;
          // Touching edges do not count as overlap: a control at x 10 with width 20 ends at 30,
          // and one starting at 30 is clear of it.
          const bool overlap = a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy &&
                               b.y < a.y + a.cy;
          EXPECT_FALSE(overlap) << name << " " << a.id << " and " << b.id;
        }
      }
      // The button a person presses with Enter is the OK button where there is one.
      const DialogItem* ok = layout.Find(kOkButton);
      const DialogItem* cancel = layout.Find(kCancelButton);
      if (ok != nullptr) {
        // The low four bits of a button style hold its type; the bits above are flags such as the
        // tab stop and must be masked off.
        EXPECT_EQ(ok->style & 0xF, style::kDefPushButton) << name;
      }
      if (ok != nullptr && cancel != nullptr) {
        EXPECT_EQ(cancel->style & 0xF, style::kPushButton) << name;
        EXPECT_LT(ok->x, cancel->x) << name;  // the tab order follows the visual order
      }
    }
  }
  DialogLayout layout;
  EXPECT_FALSE(PageLayout("NoSuchDlg", &layout));
  EXPECT_FALSE(PageLayout("", &layout));
  ASSERT_TRUE(PageLayout("EnterPassword", &layout));
  EXPECT_EQ(layout.Find(kPasswordEdit)->style & style::kEsPassword, style::kEsPassword);
  EXPECT_EQ(std::string(layout.Find(kOkButton)->text), "&OK");
  // The layout object still holds the previous template, so PageLayout has to replace its contents
  // rather than add to them.
  ASSERT_TRUE(PageLayout("MustUninstall", &layout));
  EXPECT_EQ(std::string(layout.Find(kOkButton)->text), "Uninstall");
  EXPECT_EQ(std::string(layout.Find(kCancelButton)->text), "Cancel");
}

// A dialog moves the focus in the order of its items, so the order in the layout is what is
// compared. Items without the tab stop bit, such as labels, are passed over.
TEST(PageTemplates, TheTabOrderFollowsTheFieldsAPersonFillsFromTopToBottom) {
  for (const char* name : {"ChooseDirDlg", "ChooseDirDlg3", "StartMenuDlg2"}) {
    DialogLayout layout;
    ASSERT_TRUE(PageLayout(name, &layout));
    std::vector<uint32_t> stops;
    for (int i = 0; i < layout.count; ++i) {
      if (layout.items[i].style & style::kTabStop) stops.push_back(layout.items[i].id);
    }
    EXPECT_EQ(stops, (std::vector<uint32_t>{kPathEdit, kBrowseButton, kOkButton, kCancelButton}))
        << name;
  }
}

TEST(SummaryBoxes, HiddenBoxesTakeNoRowInEitherFamily) {
  const struct {
    bool header;
    bool shown[4];
    // Expected top of each box, with -1 for a hidden one.
    int y[4];
  } cases[] = {
      {false, {true, false, false, false}, {52, -1, -1, -1}},
      {true, {true, false, false, false}, {78, -1, -1, -1}},
      {false, {true, true, true, true}, {52, 66, 80, 94}},
      {true, {false, true, false, true}, {-1, 78, -1, 92}},
  };
  // Shown boxes close up in rows of 14 units, starting at 52, or at 78 under a header. With a
  // header and only the second and fourth shown, they land at 78 and 92. A hidden box still gets
  // its id, x and size; only y tells it apart.
  for (const auto& c : cases) {
    BoxPlace places[kSummaryBoxCount];
    PlaceSummaryBoxes(c.header, c.shown, places);
    for (int i = 0; i < kSummaryBoxCount; ++i) {
      EXPECT_EQ(places[i].id, kSummaryBoxOrder[i]);
      EXPECT_EQ(places[i].x, c.header ? 20 : 102);
      EXPECT_EQ(places[i].y, c.y[i]) << i;
      EXPECT_EQ(places[i].cx, 173);
      EXPECT_EQ(places[i].cy, 9);
    }
  }
  EXPECT_EQ(kSummaryBoxOrder[0], 1025u);
  EXPECT_EQ(kSummaryBoxOrder[3], 1027u);
}

// The code is a sum of a horizontal part (1 left, 2 right, 3 centre) and a vertical part (8 top,
// 16 bottom, 24 centre); a part of 0 keeps the page's own coordinate. Code 18 is 2 + 16: left =
// 1100 - 400 = 700 and top = 850 - 200 = 650. Code 27 is 3 + 24: left = 100 + (1000 - 400) / 2 =
// 400 and top = 50 + (800 - 200) / 2 = 350.
TEST(ProgressPlacement, ThePositionCodeAlignsEachAxisOrLeavesIt) {
  const Area area{100, 50, 1100, 850};
  const Area page{10, 20, 410, 220};  // 400 x 200
  const struct {
    uint32_t code;
    int left, top;
  } cases[] = {
      {27, 400, 350},  // the default: centred both ways
      {0, 10, 20},     {1, 100, 20},  {2, 700, 20}, {3, 400, 20},
      {8, 10, 50},     {16, 10, 650}, {24, 10, 350}, {9, 100, 50}, {18, 700, 650},
  };
  for (const auto& c : cases) {
    const Area placed = PlaceByPositionCode(c.code, area, page);
    EXPECT_EQ(placed.left, c.left) << c.code;
    EXPECT_EQ(placed.top, c.top) << c.code;
    EXPECT_EQ(placed.Width(), 400) << c.code;
    EXPECT_EQ(placed.Height(), 200) << c.code;
  }
}

TEST(PageCentring, APageLargerThanTheScreenIsCutAndKeptOnIt) {
  // The margins are halved: (1000 - 400) / 2 = 300 and (700 - 300) / 2 = 200.
  Area placed = CentreOnScreen(Area{0, 0, 400, 300}, 1000, 700);
  EXPECT_EQ(placed.left, 300);
  EXPECT_EQ(placed.top, 200);
  // Plain centring would put the left edge at -200; the width is cut to the screen's 1000 instead
  // and the page starts at 0.
  placed = CentreOnScreen(Area{0, 0, 1400, 300}, 1000, 700);
  EXPECT_EQ(placed.left, 0);
  EXPECT_EQ(placed.Width(), 1000);
}

// A leading or doubled backslash is refused, while a single trailing one and the empty text are
// accepted.
TEST(StartMenuFolder, OnlyFolderTextsWithoutForbiddenCharactersAreTaken) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"Vantorell Tests\\Alpha", true}, {"Alpha", true},     {"", true},
      {"\\Alpha", false},               {"A\\\\B", false},   {"C:Alpha", false},
      {"A;B", false},                   {"A/B", false},      {"A*", false},
      {"A?", false},                    {"\"A\"", false},    {"A<B>", false},
      {"A|B", false},                   {"A\\", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsStartMenuFolderValid(c.text), c.valid) << c.text;
  }
}

// The locale's language is matched without its country part and without regard to case; the result
// is an index into names, or -1 for an empty list.
TEST(LanguagePreselection, TheLocaleLanguageThenEnglishThenTheFirst) {
  core::Array<core::String> names;
  // The literal is split because a hex escape takes every hex digit that follows, and the "a" of
  // "ais" would become part of it.
  names.Append("Fran\xE7" "ais");
  names.Append("German");
  names.Append("English");
  EXPECT_EQ(PreselectLanguage(names, "German (Germany)"), 1);
  EXPECT_EQ(PreselectLanguage(names, "german"), 1);
  EXPECT_EQ(PreselectLanguage(names, "Dutch (Netherlands)"), 2);
  EXPECT_EQ(PreselectLanguage(names, ""), 2);
  core::Array<core::String> no_english;
  no_english.Append("Dansk");
  no_english.Append("Svenska");
  // Neither German nor English is in this list, so the first entry is chosen.
  EXPECT_EQ(PreselectLanguage(no_english, "German (Germany)"), 0);
  EXPECT_EQ(PreselectLanguage(no_english, "Svenska (Sverige)"), 1);
  EXPECT_EQ(PreselectLanguage(core::Array<core::String>(), "English"), -1);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// Class and title are alternatives: the last row matches by title although its class differs.
// After a star the rest may stand anywhere in the window title, so a lone star fits any title.
TEST(WindowMatch, ClassExactlyTitleExactlyOrAStarTitleAnywhere) {
  const struct {
    const char* entry_class;
    const char* entry_title;
    const char* window_class;
    const char* window_title;
    bool matches;
  } cases[] = {
      {"Notepad", "", "Notepad", "Untitled - Notepad", true},
      {"Notepad", "", "notepad", "", false},  // the class is compared exactly
      {"", "Product Setup", "X", "Product Setup", true},
      {"", "Product Setup", "X", "Product Setup 2", false},
      {"", "*Setup", "X", "Product Setup", true},
      {"", "*Setup", "X", "Product setup", false},  // case-sensitive
      {"", "*Setup", "X", "Setup", true},
      {"", "*", "X", "anything", true},
      {"", "", "X", "", false},  // an entry without class and title names nothing
      {"Other", "*Tool", "X", "My Tool window", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowMatchesEntry(c.entry_class, c.entry_title, c.window_class, c.window_title),
              c.matches)
        << c.entry_class << " / " << c.entry_title << " vs " << c.window_title;
  }
}

}  // namespace
}  // namespace ui
