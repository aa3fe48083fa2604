// The texts of the uninstall key that hold lists: quoted items ("ProductFonts", "SharedFiles")
// and the shared-file tokens with their flags at the end.
#pragma once

#include "core/string.h"

namespace uninstall {

// Takes the next double-quoted text from *at on into *out; a doubled quote inside stands for one.
// *at moves past the closing quote (or past the end of an unclosed text). False, with *at and
// *out unchanged, when no further quote opens a text.
bool NextQuoted(const core::String& text, int* at, core::String* out);

// One shared-file token: the path and the flags taken off its end.
struct SharedToken {
  core::String path;
  bool unregister_server = false;        // a final '^'
  bool keep_file = false;                // then a final blank: never delete the file
  bool unregister_type_library = false;  // then a final byte 0xA9
};

SharedToken ParseSharedToken(const core::String& token);

}  // namespace uninstall
