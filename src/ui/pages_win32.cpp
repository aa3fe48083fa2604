// The wizard pages' calls, until the pages are drawn: each page lets the road go on as if the
// user had accepted what it offers.
#include "ui/pages.h"

namespace ui {

bool RunLanguagePage(bool first_form) { return true; }
bool RunGreetingPage() { return true; }
bool RunPasswordPage() { return true; }
bool RunLicencePages() { return true; }
bool RunReadmePages() { return true; }
bool RunDirectoryPage() { return true; }
bool RunStartMenuPage() { return true; }
// Without its page the hand-over to the uninstaller is not offered: going on would run the
// installed uninstaller and restart this installer without the user having agreed.
bool RunMustUninstallPage() { return false; }
void OpenProgressPage(bool uninstalling) {}
void CloseProgressPage() {}
void CloseRunningApplications(uint8_t moment, bool ask_entries) {}

}  // namespace ui
