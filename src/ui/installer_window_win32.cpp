// The installer window's calls, until the window is drawn: there is no window, and so no
// background picture to save or load.
#include "ui/installer_window.h"

namespace ui {

void CreateInstallerWindow() {}
HWND InstallerWindowHandle() { return nullptr; }
void ShowInstallerWindow() {}
bool HasBackgroundPicture() { return false; }
bool SaveBackgroundPictureTo(const core::String& path) { return false; }
void LoadBackgroundPicture(const core::String& path) {}

}  // namespace ui
