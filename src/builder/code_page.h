// The project file's texts (UTF-8) in the forms the engine reads: 8-bit texts in code page 1252,
// and UTF-16 language texts (behind their byte-order mark) for what code page 1252 cannot show.
#pragma once

#include <cstdint>
#include <string>

#include "core/string.h"

namespace builder {

// Converts UTF-8 text to code page 1252. False, with *unmapped set to the first character that
// code page 1252 has no byte for (or 0xFFFD for bytes that are not UTF-8), when it cannot.
bool Utf8ToCp1252(const std::string& text, core::String* out, uint32_t* unmapped);

// The UTF-16 (little-endian) form of UTF-8 text, behind the byte-order mark FF FE; false for
// bytes that are not UTF-8.
bool Utf8ToUtf16WithMark(const std::string& text, core::String* out);

// "U+20AC" for 0x20AC.
std::string CodePointName(uint32_t code);

}  // namespace builder
