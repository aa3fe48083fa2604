// The quoted items and shared-file tokens of the uninstall key.
#include "uninstall/shared_tokens.h"

namespace uninstall {
namespace {

constexpr unsigned char kTypeLibraryFlag = 0xA9;

}  // namespace

bool NextQuoted(const core::String& text, int* at, core::String* out) {
  const int open = text.FindChar('"', *at);
  if (open < 0) return false;
  out->Clear();
  int i = open + 1;
  while (i < text.Length()) {
    if (text[i] == '"') {
      // With the text "a""b" the pair yields one quote and the scan goes on, giving a"b; only a
      // quote with no second one behind it closes the item.
      if (i + 1 < text.Length() && text[i + 1] == '"') {
        out->AppendChar('"');
        i += 2;
        continue;
      }
      break;
    }
    out->AppendChar(text[i]);
    ++i;
  }
  *at = i + 1;
  return true;
}

SharedToken ParseSharedToken(const core::String& token) {
  SharedToken parsed;
  parsed.path = token;
  // The flags come off in this fixed order, so a path ending in a blank and then '^' sets both
  // flags, while '^' before a blank stays in the path.
  if (parsed.path.EndsWith('^')) {
    parsed.unregister_server = true;
    parsed.path.DeleteLast(1);
  }
  if (parsed.path.EndsWith(' ')) {
    parsed.keep_file = true;
    parsed.path.DeleteLast(1);
  }
  // Without the cast a signed char would never equal 0xA9.
  if (!parsed.path.IsEmpty() &&
      static_cast<unsigned char>(parsed.path.Last()) == kTypeLibraryFlag) {
    parsed.unregister_type_library = true;
    parsed.path.DeleteLast(1);
  }
  return parsed;
}

}  // namespace uninstall
