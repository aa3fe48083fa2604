// The corrupt-installer error: the numbered stop through which every payload check ends.
#pragma once

#include "core/string.h"

namespace payload {

// The built-in corrupt-installer text, a format whose only argument is the error code.
extern const char kCorruptText[];

// Expands a corrupt-text format for code. Only integer conversions (d, i, u, x, X, o with
// flags, width, precision and length modifiers) take the code and "%%" becomes '%'; every other
// '%' sequence is kept as written, so a text from the payload can never read missing arguments.
core::String FormatCorruptText(const char* format, int code);

// Ends the process through core::Fatal with the corrupt-installer text for code: language
// string 13 when it is not empty, otherwise kCorruptText. Exit code 1; never returns.
[[noreturn]] void ReportCorrupt(int code);

}  // namespace payload
