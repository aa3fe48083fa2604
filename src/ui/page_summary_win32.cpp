// The summary page at the end of an installation, with its four check boxes.
#include "ui/pages.h"

#include "core/win32.h"
#include "engine/installation_state.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"
#include "ui/page_service_win32.h"

namespace ui {
namespace {

// The boxes in their layout order (kSummaryBoxOrder): whether each is shown and ticked at first.
struct SummaryBoxes {
  // The index ties a box together across the whole page: its flags here, its text in kBoxTexts,
  // its place and id, and its slot in chosen_ all use the same number.
  bool shown[kSummaryBoxCount] = {};
  bool ticked[kSummaryBoxCount] = {};
};

SummaryBoxes BoxesOfSettings() {
  const payload::InstallSettings& settings = payload::Settings();
  SummaryBoxes boxes;
  boxes.shown[0] = !settings.exit_program.IsEmpty();  // 1025: start the program
  boxes.ticked[0] = true;
  boxes.shown[1] = !settings.exit_file.IsEmpty();  // 1023: open the file
  boxes.ticked[1] = (settings.F3 & payload::kF3ExitFileTicked) != 0;
  // Boxes 2 and 3 get no tick of their own, so they keep the false of the initialiser and start
  // unticked even when shown.
  boxes.shown[2] = !settings.second_exit_file.IsEmpty();  // 1029: open the second file
  boxes.shown[3] = (settings.F2 & payload::kF2SummaryViewLog) != 0;  // 1027: show the log
  return boxes;
}

const int kBoxTexts[kSummaryBoxCount] = {payload::kStringRunProgramBox,
                                         payload::kStringOpenFileBox,
                                         payload::kStringOpenSecondFileBox,
                                         payload::kStringShowLogBox};

class SummaryPage : public PageHandler {
 public:
  // The settings are read once here, so Init and Accept work from the same flags.
  SummaryPage()
      : name_(PageTemplateName(WizardPage::kSummary, PageFamily(WizardPage::kSummary))),
        boxes_(BoxesOfSettings()) {}
  const char* TemplateName() const override { return name_.Text(); }
  PageTexts Texts() const override {
    PageTexts texts;
    texts.title = payload::kStringInstallationCompleteCaption;
    texts.prompt = payload::kStringInstalled;
    texts.ok = payload::kStringFinishButton;
    return texts;
  }
  // The boxes go in one column, the hidden ones taking no row.
  bool Init(HWND dialog) override {
    BoxPlace places[kSummaryBoxCount];
    PlaceSummaryBoxes(DecorationOfTemplate(name_.Text()) == PageDecoration::kHeaderBand,
                      boxes_.shown, places);
    for (int i = 0; i < kSummaryBoxCount; ++i) {
      // A template may lack a box; it is then passed over and the others are still placed.
      HWND box = GetDlgItem(dialog, static_cast<int>(places[i].id));
      if (box == nullptr) continue;
      if (!boxes_.shown[i]) {
        ShowWindow(box, SW_HIDE);
        EnableWindow(box, FALSE);
        continue;
      }
      // The places are in dialog units. MapDialogRect converts the four edges to pixels in place,
      // and since MoveWindow wants a size and not edges, width and height are taken as differences
      // afterwards.
      RECT rect = {places[i].x, places[i].y, places[i].x + places[i].cx,
                   places[i].y + places[i].cy};
      MapDialogRect(dialog, &rect);
      MoveWindow(box, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
      SetControlText(dialog, static_cast<int>(places[i].id),
                     payload::LanguageString(kBoxTexts[i]));
      SendMessageW(box, BM_SETCHECK, boxes_.ticked[i] ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    // The focus is set by hand, so Init returns false; with true the dialog manager would move it
    // to its own default control.
    SetFocus(GetDlgItem(dialog, kOkButton));
    return false;
  }
  // The ticks are copied while the dialog still exists, because RunSummaryPage asks for them only
  // after RunPage has returned and the controls are gone. A hidden box counts as not chosen even
  // if its preset tick is on, as with box 0 when no program is set.
  bool Accept(HWND dialog) override {
    for (int i = 0; i < kSummaryBoxCount; ++i) {
      chosen_[i] = boxes_.shown[i] &&
                   IsDlgButtonChecked(dialog, static_cast<int>(kSummaryBoxOrder[i])) ==
                       BST_CHECKED;
    }
    return true;
  }
  // Closing the page chooses nothing.
  bool Decline(HWND dialog) override {
    for (bool& choice : chosen_) choice = false;
    return true;
  }
  const bool* chosen() const { return chosen_; }

 private:
  core::String name_;
  SummaryBoxes boxes_;
  bool chosen_[kSummaryBoxCount] = {};
};

}  // namespace

bool RunSummaryPage() {
  SummaryPage page;
  const INT_PTR result = RunPage(&page);
  if (result == -1) return true;  // no template: the choices stay as they were preset
  engine::InstallationState& state = engine::Installation();
  state.run_exit_program = page.chosen()[0];
  state.open_exit_file = page.chosen()[1];
  state.open_second_exit_file = page.chosen()[2];
  state.show_log = page.chosen()[3];
  return result == kOkButton;
}

}  // namespace ui
