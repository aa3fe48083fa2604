// The window-closing entries' match rule.
#include "ui/window_match.h"

#include <cstring>

namespace ui {

// The class is tried first and is enough by itself; the title counts only when it fails. An entry
// title of just "*" matches a window with any title, even an empty one.
bool WindowMatchesEntry(const core::String& entry_class, const core::String& entry_title,
                        const char* window_class, const char* window_title) {
  if (!entry_class.IsEmpty() && entry_class.Equals(window_class)) return true;
  if (entry_title.IsEmpty()) return false;
  if (entry_title.StartsWith('*')) {
    const char* rest = entry_title.Text() + 1;
    return *rest == 0 || std::strstr(window_title, rest) != nullptr;
  }
  return entry_title.Equals(window_title);
}

}  // namespace ui
