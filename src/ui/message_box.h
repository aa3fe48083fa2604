// The message-box service: the installer's boxes, owned by its window.
#pragma once

#include "core/win32.h"

namespace ui {

// The owner of boxes: the installer window while it exists, else none.
HWND BoxOwner();

// Shows a message box and returns the standard button code (0 when the box could not be shown).
// A null caption is the application name; a null owner is BoxOwner().
int ShowMessage(const char* text, const char* caption, UINT style, HWND owner = nullptr);

// The caption of error boxes: language string 21, or "Error" when that is blank.
const char* ErrorCaption();

// An OK box with the error icon, captioned ErrorCaption(); nothing when the text is blank.
// The automatic-mode rule (no box unless the settings allow errors in automatic mode) joins
// when the settings are read.
void ShowError(const char* text);

}  // namespace ui
