// The message-box service: the installer's boxes, owned by its window.
#pragma once

#include "core/string.h"
#include "core/win32.h"

namespace engine {

// The owner of boxes: the installer window while it exists, else none.
HWND BoxOwner();

// Shows a message box and returns the standard button code (0 when the box could not be shown).
// A null caption is the application name; a null owner is BoxOwner().
int ShowMessage(const char* text, const char* caption, UINT style, HWND owner = nullptr);

// The caption of error boxes: language string 21, or "Error" when that is blank.
const char* ErrorCaption();

// An OK box with the error icon, captioned ErrorCaption(); nothing when the text is blank, and
// nothing in automatic mode unless the settings show errors there (F2 0x8).
void ShowError(const char* text);
// ShowError of the formatted text (the format itself when formatting fails).
void ShowErrorFormat(const char* format, ...) CORE_PRINTF_FORMAT(1, 2);

// Yes/No with the question icon; true on Yes.
bool AskYesNo(const char* text, const char* caption);
// OK/Cancel with the question icon; true on OK.
bool AskOkCancel(const char* text, const char* caption);

}  // namespace engine
