// The full-screen installer window behind the wizard: created while the settings are read,
// shown with its title, and its background picture saved for the uninstaller and read back.
#pragma once

#ifdef _WIN32
#include <cstdint>

#include "core/string.h"
#include "core/win32.h"

namespace ui {

// Creates the full-screen installer window while the settings are read (unless F1 0x20000000).
void CreateInstallerWindow();
// The installer window, which owns the pages and the message boxes (null when there is none).
HWND InstallerWindowHandle();
// Gives the window its title fallback (language string 0) and shows it.
void ShowInstallerWindow();
// Whether the window holds a background picture, and writes it as a BMP file (false when none).
bool HasBackgroundPicture();
bool SaveBackgroundPictureTo(const core::String& path);
// Loads "Installer Background.BMP" for the uninstaller's window.
void LoadBackgroundPicture(const core::String& path);

}  // namespace ui
#endif
