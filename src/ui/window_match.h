// Which running window a window-closing entry of the settings names. Pure.
#pragma once

#include "core/string.h"

namespace ui {

// Whether a window matches an entry's class and title: its class equals the entry's class
// exactly, or its title equals the entry's title, or, for an entry title that starts with '*',
// the window's title holds the rest of it (case-sensitive). An empty class or title of the entry
// matches nothing.
bool WindowMatchesEntry(const core::String& entry_class, const core::String& entry_title,
                        const char* window_class, const char* window_title);

}  // namespace ui
