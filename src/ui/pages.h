// The wizard pages and the closing of running applications, which both roads show.
#pragma once

#ifdef _WIN32
#include <cstdint>

#include "core/string.h"

namespace ui {

// The pages: each returns true when the user went on (result 1001, or a page whose template is
// missing) and false on Cancel.
bool RunLanguagePage(bool first_form);  // first_form: "LanguageDlg", else "LanguageDlg3"
bool RunGreetingPage();
bool RunPasswordPage();  // also in automatic mode
bool RunLicencePages();
bool RunReadmePages();
// The space an installation needs on a drive (by its letter), for the directory page's line.
using SpaceNeededFunction = int64_t (*)(char drive);
// The directory page over engine::Options().installation_directory, which holds the text the
// user accepted afterwards.
bool RunDirectoryPage(SpaceNeededFunction space_needed);
// The Start-menu page over the settings' Start-menu folder; Cancel calls CancelInstallation.
bool RunStartMenuPage();
// The summary page: records the four choices in engine::Installation() (all false when the page
// was closed); true when OK was pressed.
bool RunSummaryPage();
bool RunMustUninstallPage();
// The modeless progress page (F2 0x80000); uninstalling selects its uninstall texts.
void OpenProgressPage(bool uninstalling);
void CloseProgressPage();
// Disables the progress page's Cancel button (the installation has passed the point after which
// a Cancel is no longer honoured); nothing while no page is open.
void DisableProgressCancel();
// Closes the top-level windows that match the AutoClose entries for a moment mask (0x1 before
// installing, 0x2 and 0x4 the uninstaller's two phases) and the entries' actions; ask_entries
// false leaves the entries that ask (mode 2) out.
void CloseRunningApplications(uint8_t moment, bool ask_entries);

// Unless in automatic mode, tells the user that the installation (or uninstallation) was
// cancelled (string 98 with caption 65, or 101 with 55); then ends the process with the
// cancelled outcome (classic exit code 1).
[[noreturn]] void CancelInstallation();
// Asks whether to cancel (string 28, caption 20); on Yes records the request
// (engine::RequestCancel): the installation stops at its next safe point, rolls back what it
// did and then ends through CancelInstallation. The box is shown from inside the message
// dispatch, so the installation never ends from there.
void ConfirmCancel();

}  // namespace ui
#endif
