// The message-box service: the installer's boxes, owned by the progress page while it is open and
// else by the installer window, with their buttons labelled from the language table.
#pragma once

#include "core/string.h"
#include "core/win32.h"

namespace engine {

// The owner of boxes: the progress page while it is open, else the installer window while it
// exists, else none. The installer window sets itself as the owner when it is created
// (SetInstallerWindow) and ExitInstaller clears it.
HWND BoxOwner();

// Makes window the installer window that owns the boxes and the pages (null: none).
void SetInstallerWindow(HWND window);

// Shows a message box and returns the standard button code (0 when the box could not be shown).
// A null caption is the application name; a null owner is BoxOwner(). While the box is being
// activated its Yes, No, Cancel and Retry buttons are relabelled with language strings 79, 80,
// 49 and 100 (a blank string keeps the system's text; OK keeps it always) and, with F2 0x100000
// (dialog icons), the box gets the installer's icon. The texts are 8-bit (code page 1252) or
// UTF-16 (beginning with the byte-order mark FF FE, ending with two zero bytes, as a String's
// Text() does); they go to the wide call when both convert to UTF-16, else, or when the wide call
// fails, to the 8-bit call (a UTF-16 text then converted to code page 1252 with '?').
int ShowMessage(const char* text, const char* caption, UINT style, HWND owner = nullptr);

// The caption of error boxes: language string 21, or "Error" when that is blank.
const char* ErrorCaption();

// An OK box with the error icon, captioned ErrorCaption(); nothing when the text is blank, and
// nothing in automatic mode unless the settings show errors there (F2 0x8).
void ShowError(const char* text);
// ShowError of the formatted text (the format itself when formatting fails). The format is the
// engine's own text, never a language string (those go through core::FillText first).
void ShowErrorFormat(const char* format, ...) CORE_PRINTF_FORMAT(1, 2);

// For a page or box that its thread has just activated: makes it the foreground window too and
// draws its caption active. Wine activates a window in its thread even while another process
// (a helper program of the installation, say) holds the foreground; the window is then drawn
// inactive, and when the foreground comes back to it Wine leaves the caption as it was. Called
// once the activation has settled (kSettleActivation, posted by PostSettleActivation on
// WM_ACTIVATE); nothing when the window is no longer the thread's active window.
void SettleActivation(HWND window);
// The message a page's or box's procedure answers with SettleActivation.
constexpr UINT kSettleActivation = WM_APP + 2;
// For a page's or box's WM_ACTIVATE (its wparam): an activation posts kSettleActivation to it.
void PostSettleActivation(HWND window, WPARAM activation);

// Yes/No with the question icon; true on Yes.
bool AskYesNo(const char* text, const char* caption);
// OK/Cancel with the question icon; true on OK.
bool AskOkCancel(const char* text, const char* caption);

}  // namespace engine
