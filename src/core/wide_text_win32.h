// The 16-bit form of the engine's texts for the wide Windows calls, and back: an 8-bit text is in
// code page 1252; a text that begins with the byte-order mark FF FE (a UTF-16 language string)
// is UTF-16 already.
#pragma once

#ifdef _WIN32
#include "core/string.h"
#include "core/win32.h"

namespace core {

// Code page of the 8-bit texts that go to wide calls.
constexpr UINT kTextCodePage = 1252;

// True when the text begins with the UTF-16 byte-order mark FF FE.
bool HasWideMark(const String& text);

// The text's 16-bit units in *wide (without a byte-order mark; wide->Wide() is zero-terminated
// and never null, empty for an empty text): a UTF-16 text's units after the mark, an 8-bit text
// converted from code page 1252. False, with *wide empty, when the conversion fails.
bool ToWideText(const String& text, String* wide);

// The 8-bit form of a text for the 8-bit calls: a UTF-16 text converted to code page 1252 with
// '?' for what it cannot represent; an 8-bit text as it is.
String ToNarrowText(const String& text);

// A text that a caller gave as a zero-terminated pointer: up to the first zero byte, or, when it
// begins with the byte-order mark, up to the first zero 16-bit unit (a UTF-16 String's Text()
// ends with two zero bytes, which such a text must end with). Null is the empty text.
String TextFromPointer(const char* text);

}  // namespace core
#endif
