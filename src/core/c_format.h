// printf-style formatting into a buffer, through the system's C runtime on Windows (msvcrt)
// wherever it gives the same text as C99's printf: the integer, character and text conversions
// (%d %i %u %x %X %o %c %s %S %p with flags, widths and precisions). The fixed-point conversions
// (%f %F) are the engine's own exact digits (core/decimal.h), since msvcrt breaks exact ties the
// other way; the exponent and hexadecimal forms (%e %g %a) and long double are not among the
// engine's formats, and a format with one of them gives -1. The compiler checks every format
// against what msvcrt understands.
#pragma once

#include <cstdarg>
#include <cstddef>

#if defined(_WIN32)
#define CORE_C_FORMAT(f, a) __attribute__((format(ms_printf, f, a)))
#else
#define CORE_C_FORMAT(f, a) __attribute__((format(printf, f, a)))
#endif

namespace core {

// Formats into buffer (size bytes) with C99 results: when size > 0 the text is always
// terminated, cut to size - 1 bytes if longer; the return value is the length of the whole
// result, or negative for a format that cannot be formatted.
int FormatV(char* buffer, size_t size, const char* format, va_list args);
int FormatInto(char* buffer, size_t size, const char* format, ...) CORE_C_FORMAT(3, 4);

}  // namespace core
