// The full-screen installer window behind the wizard: created while the settings are read,
// shown with its title, and its background picture saved for the uninstaller and read back.
// The window's look is the settings' (payload::Settings(): read from the payload by the
// installer, from the product's uninstall key by the uninstaller) at the moment it paints.
#pragma once

#ifdef _WIN32
#include <cstdint>

#include "core/string.h"
#include "core/win32.h"
#include "payload/dib_image.h"
#include "ui/window_look.h"

namespace ui {

// Creates, shows and activates the borderless window over the primary monitor's work area (or a
// 2 × 2 window at (0, 0) shown maximised with F2 0x100, or when the work area cannot be read),
// with the taskbar text as its caption; it becomes the owner of the pages and the message boxes
// (engine::BoxOwner()). The installer calls it while the settings are read (unless F1
// 0x20000000); the uninstaller after reading the look from the uninstall key. When the window
// class or the window cannot be made, the process ends through the fatal path.
void CreateInstallerWindow();
// The installer window, which owns the pages and the message boxes (null when there is none).
HWND InstallerWindowHandle();
// Gives the window its title fallback (language string 0 of the current language) and repaints
// it; the installer calls it once the language is chosen.
void ShowInstallerWindow();
// Sets the title fallback (drawn when the title text is blank) and repaints the window.
void SetFallbackTitle(const core::String& title);
// The look the window paints with now: the settings' look with the title fallback.
WindowLook CurrentWindowLook();
// The icon that the wizard's dialogs and the message boxes get with F2 0x100000 (the
// executable's icon; null when it has none).
HICON InstallerWindowIcon();
// Whether the window holds a background picture, and writes it as a BMP file (false when none,
// or when the file cannot be written).
bool HasBackgroundPicture();
bool SaveBackgroundPictureTo(const core::String& path);
// Loads "Installer Background.BMP" for the uninstaller's window (the path's extension replaced by
// "bmp"; its transparent value is the settings' BitmapTPI); a file that cannot be read or does
// not begin with a BMP file header leaves the window without a picture.
void LoadBackgroundPicture(const core::String& path);
// The picture the window draws (empty when none): the loaded file's, else the settings'.
const payload::DibImage& BackgroundPicture();

}  // namespace ui
#endif
