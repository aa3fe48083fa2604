// The wizard pages and the closing of running applications, which both roads show.
#pragma once

#ifdef _WIN32
#include <cstdint>

#include "core/string.h"

namespace ui {

// The pages: each returns true when the user went on (result 1001) and false on Cancel.
bool RunLanguagePage(bool first_form);
bool RunGreetingPage();
bool RunPasswordPage();  // also in automatic mode
bool RunLicencePages();
bool RunReadmePages();
bool RunDirectoryPage();  // the user typed a directory into Options().installation_directory
bool RunStartMenuPage();
bool RunMustUninstallPage();
// The modeless progress page (F2 0x80000); uninstalling selects its uninstall texts.
void OpenProgressPage(bool uninstalling);
void CloseProgressPage();
// Closes the top-level windows that match the AutoClose entries for a moment mask (0x1 before
// installing, 0x2 and 0x4 the uninstaller's two phases) and the entries' actions.
void CloseRunningApplications(uint8_t moment, bool ask_entries);

}  // namespace ui
#endif
