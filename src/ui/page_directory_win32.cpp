// The directory and Start-menu pages, and the shell's folder browser behind their Browse buttons.
#include "ui/pages.h"

#include "core/win32.h"

#include <shlobj.h>

#include "core/file.h"
#include "engine/command_line.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"
#include "ui/page_service_win32.h"

namespace ui {
namespace {

// Lets the user type or browse for two folders, one wizard page each. RunPage drives a page
// through its PageHandler methods: Init fills the field, Command reacts to edits and to Browse,
// and Accept stores the text, in engine::Options() for the directory page and in
// payload::Settings() for the Start-menu page. Both pages share the field helpers and
// BrowseForFolder. The limit is MAX_PATH (260) less the terminating zero.
constexpr int kPathLimit = 259;

// The path field of the directory and Start-menu pages, with its Browse button: labelled,
// limited and filled; and, once the page is set up, focused with its text selected.
void FillPathField(HWND dialog, const core::String& path) {
  SetControlText(dialog, kBrowseButton, payload::LanguageString(payload::kStringBrowseButton));
  // The limit holds for what the user types or pastes; a text set by the program is not cut by it.
  SendDlgItemMessageW(dialog, kPathEdit, EM_LIMITTEXT, kPathLimit, 0);
  SetControlText(dialog, kPathEdit, path);
}

void SelectPathField(HWND dialog) {
  HWND edit = GetDlgItem(dialog, kPathEdit);
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
}

// The roots the folder browser can start from.
enum class BrowseRoot { kDesktop, kMyComputer, kUserPrograms, kCommonPrograms };

// What BrowseCallback needs once the browser's window exists. It lives on the stack of
// BrowseForFolder, which stays in the shell's modal call for as long as the callback can run. An
// empty wide_path means that no folder is preselected.
struct BrowseStart {
  core::String title;
  core::String wide_path;  // UTF-16 units of the folder to select, zero-terminated
};

int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM, LPARAM data) {
  if (message != BFFM_INITIALIZED) return 0;
  const BrowseStart* start = reinterpret_cast<const BrowseStart*>(data);
  SetCaption(browser, start->title);
  if (!start->wide_path.IsEmpty()) {
    // TRUE says that the last argument is a path text; with FALSE the shell would take it for an
    // item list.
    SendMessageW(browser, BFFM_SETSELECTIONW, TRUE,
                 reinterpret_cast<LPARAM>(start->wide_path.Text()));
  }
  return 0;
}

// The shell's folder dialog (file-system folders only, the new style, shareable resources
// unless no_shareable, an edit box when asked); the chosen folder, relative to the root when
// relative is set, or false when the user cancelled.
bool BrowseForFolder(HWND owner, const core::String& title, const core::String& current,
                     BrowseRoot root, bool relative, bool edit_box, core::String* chosen) {
  BrowseStart start;
  start.title = title;
  // A path that cannot be converted is cleared, so the callback skips the selection and the
  // browser still opens.
  if (!ToWideText(current, &start.wide_path)) start.wide_path.Clear();
  LPITEMIDLIST root_list = nullptr;
  const int csidl = root == BrowseRoot::kMyComputer       ? CSIDL_DRIVES
                    : root == BrowseRoot::kUserPrograms   ? CSIDL_PROGRAMS
                    : root == BrowseRoot::kCommonPrograms ? CSIDL_COMMON_PROGRAMS
                                                          : -1;
  // For kDesktop csidl is -1 and root_list stays null, which the shell takes as the desktop; the
  // step that makes the path relative is then skipped as well.
  if (csidl >= 0) SHGetSpecialFolderLocation(owner, csidl, &root_list);
  core::String wide_title;
  ToWideText(title, &wide_title);
  BROWSEINFOW info = {};
  info.hwndOwner = owner;
  info.pidlRoot = root_list;
  info.lpszTitle = reinterpret_cast<const wchar_t*>(wide_title.Text());
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_SHAREABLE |
                 (edit_box ? BIF_EDITBOX : 0);
  info.lpfn = &BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(&start);
  LPITEMIDLIST picked = SHBrowseForFolderW(&info);
  bool ok = false;
  if (picked != nullptr) {
    wchar_t path[MAX_PATH] = {};
    // This fails for a picked item that has no file-system path; ok then stays false, and the
    // caller sees the same result as after a cancel.
    if (SHGetPathFromIDListW(picked, path)) {
      // The ANSI form of the chosen folder, as every other path of the engine.
      char narrow[MAX_PATH * 2] = {};
      // The length -1 converts up to and including the terminating zero, so narrow can be assigned
      // as a C string.
      WideCharToMultiByte(1252, 0, path, -1, narrow, sizeof(narrow), "?", nullptr);
      *chosen = narrow;
      ok = true;
      if (relative && root_list != nullptr) {
        wchar_t base[MAX_PATH] = {};
        char narrow_base[MAX_PATH * 2] = {};
        if (SHGetPathFromIDListW(root_list, base)) {
          WideCharToMultiByte(1252, 0, base, -1, narrow_base, sizeof(narrow_base), "?", nullptr);
          core::String prefix = narrow_base;
          // With the root C:\Menu\Programs, picking C:\Menu\Programs\Tools\Demo leaves \Tools\Demo
          // after the prefix is removed and Tools\Demo after the trim. Picking the root itself
          // gives an empty text, still with ok set.
          if (chosen->StartsWith(prefix.Text(), true)) {
            chosen->DeleteFirst(prefix.Length());
            chosen->TrimLeft("\\");
          }
        }
      }
    }
    // The shell allocates item lists for the caller, so both picked and root_list have to be
    // released here, whether or not a path came out.
    CoTaskMemFree(picked);
  }
  if (root_list != nullptr) CoTaskMemFree(root_list);
  return ok;
}

// --- directory ----------------------------------------------------------------------------------

class DirectoryPage : public PageHandler {
 public:
  explicit DirectoryPage(SpaceNeededFunction space_needed)
      : name_(PageTemplateName(WizardPage::kDirectory, PageFamily(WizardPage::kDirectory))),
        space_needed_(space_needed) {}
  // The returned pointer leads into name_, which is why the name is kept as a member and not built
  // on each call.
  const char* TemplateName() const override { return name_.Text(); }
  PageTexts Texts() const override {
    const payload::InstallSettings& settings = payload::Settings();
    PageTexts texts;
    texts.title = payload::kStringInstallationFolderCaption;
    texts.prompt = payload::kStringDirectoryPrompt;
    texts.ok = (settings.F2 & payload::kF2StartMenuPage) != 0 ? payload::kStringNextButton
                                                             : payload::kStringInstallButton;
    texts.cancel = payload::kStringCancelButton;
    return texts;
  }
  // The order matters: UpdateSpace reads the path back from the control, so the field has to be
  // filled first.
  bool Init(HWND dialog) override {
    FillPathField(dialog, engine::Options().installation_directory);
    UpdateSpace(dialog);
    SelectPathField(dialog);
    return false;
  }
  bool Command(HWND dialog, int id, int code) override {
    if (id == kPathEdit && code == EN_CHANGE) {
      UpdateSpace(dialog);
      return true;
    }
    if (id == kBrowseButton && code == BN_CLICKED) {
      core::String chosen;
      // The browser opens at the folder now in the field; a cancel leaves the field as it was.
      if (BrowseForFolder(dialog, payload::LanguageString(payload::kStringDirectoryPrompt),
                          ControlText(dialog, kPathEdit), BrowseRoot::kDesktop, false, false,
                          &chosen)) {
        SetControlText(dialog, kPathEdit, chosen);
      }
      SetFocus(GetDlgItem(dialog, kPathEdit));
      return true;
    }
    return false;
  }
  bool Accept(HWND dialog) override {
    engine::Options().installation_directory = ControlText(dialog, kPathEdit);
    return true;
  }

 private:
  // The two lines under the field: the space needed on the drive the text names, and that
  // drive's free space when the drive is there.
  void UpdateSpace(HWND dialog) {
    const core::String text = ControlText(dialog, kPathEdit);
    const char drive = DriveOf(text);
    core::String needed = payload::LanguageString(payload::kStringSpaceNeeded);
    needed.AppendChar(' ');
    // Without a callback the line shows a size of 0; with one, the callback also gets drive 0 when
    // the text names no drive.
    needed.Append(core::String::FormatSize(space_needed_ != nullptr ? space_needed_(drive) : 0));
    SetControlText(dialog, kSpaceNeeded, needed);
    core::String free_line;
    int64_t free_bytes = 0, total_bytes = 0;
    if (drive != 0 && core::DriveExists(drive) &&
        core::DiskFree(drive, &free_bytes, &total_bytes)) {
      free_line = payload::LanguageString(payload::kStringSpaceFree);
      free_line.AppendChar(' ');
      free_line.Append(core::String::FormatSize(free_bytes));
    }
    // Set even when free_line is empty, so that the figure of the previous drive disappears once
    // the text names a drive that is not there.
    SetControlText(dialog, kSpaceFree, free_line);
  }

  core::String name_;
  SpaceNeededFunction space_needed_;
};

// --- Start menu ---------------------------------------------------------------------------------

class StartMenuPage : public PageHandler {
 public:
  StartMenuPage()
      : name_(PageTemplateName(WizardPage::kStartMenu, PageFamily(WizardPage::kStartMenu))) {}
  const char* TemplateName() const override { return name_.Text(); }
  PageTexts Texts() const override {
    PageTexts texts;
    texts.title = payload::kStringStartMenuTitle;
    texts.prompt = payload::kStringStartMenuPrompt;
    texts.ok = payload::kStringInstallButton;
    texts.cancel = payload::kStringCancelButton;
    return texts;
  }
  // UpdateOk runs here too, so that the OK button fits the folder from the settings before the
  // first edit.
  bool Init(HWND dialog) override {
    FillPathField(dialog, payload::Settings().ProductStartMenu);
    UpdateOk(dialog);
    SelectPathField(dialog);
    return false;
  }
  bool Command(HWND dialog, int id, int code) override {
    if (id == kPathEdit && code == EN_CHANGE) {
      UpdateOk(dialog);
      return true;
    }
    if (id == kBrowseButton && code == BN_CLICKED) {
      // The field holds a path relative to this root, not a full one, so no current folder is
      // passed for preselection and the result is asked for as relative.
      const BrowseRoot root = payload::Settings().ShortcutMode == 1 ? BrowseRoot::kCommonPrograms
                                                                     : BrowseRoot::kUserPrograms;
      core::String chosen;
      if (BrowseForFolder(dialog, payload::LanguageString(payload::kStringStartMenuPrompt),
                          core::String(), root, true, false, &chosen)) {
        SetControlText(dialog, kPathEdit, chosen);
      }
      SetFocus(GetDlgItem(dialog, kPathEdit));
      return true;
    }
    return false;
  }
  // Checks the folder again, independently of the button's state; a refused folder leaves the
  // settings unchanged.
  bool Accept(HWND dialog) override {
    const core::String folder = ControlText(dialog, kPathEdit);
    if (!IsStartMenuFolderValid(folder)) return false;
    payload::Settings().ProductStartMenu = folder;
    return true;
  }

 private:
  // Must run after each change of the field, since the button's state is not derived anywhere else
  // here.
  void UpdateOk(HWND dialog) {
    EnableWindow(GetDlgItem(dialog, kOkButton),
                 IsStartMenuFolderValid(ControlText(dialog, kPathEdit)) ? TRUE : FALSE);
  }

  core::String name_;
};

}  // namespace

// The page lives on this stack frame while RunPage uses it; a result other than kCancelButton
// counts as going on.
bool RunDirectoryPage(SpaceNeededFunction space_needed) {
  DirectoryPage page(space_needed);
  return RunPage(&page) != kCancelButton;
}

bool RunStartMenuPage() {
  StartMenuPage page;
  return RunPage(&page) != kCancelButton;
}

}  // namespace ui
