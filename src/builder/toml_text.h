// The TOML text as the parser reads it: ASCII only. The parser's test for blanks beyond ASCII
// (toml++ 3.3) reaches a point marked unreachable for most characters beyond ASCII, undefined
// behaviour in an optimised build, and it may look at any character near a fault. So the text is
// rewritten first: characters beyond ASCII in quoted texts become \u escapes (a literal text that
// holds one becomes the equal basic text), those in comments become '?', and one anywhere else,
// where TOML allows none, is refused with its line. Values and line numbers stay as they were.
#pragma once

#include <string>

namespace builder {

// Fills *ascii with the rewritten text and returns true; false with *error set to
// "NAME:LINE: syntax error: ..." for a character beyond ASCII outside a quoted text or a comment,
// after an escape's backslash, or for bytes that are not UTF-8. A leading UTF-8 byte-order mark
// is dropped.
bool AsciiTomlText(const std::string& text, const std::string& name, std::string* ascii,
                   std::string* error);

}  // namespace builder
