// The texts of system error codes that messages and log lines quote.
#pragma once

#include <cstdint>

#include "core/string.h"

namespace core {

#ifdef _WIN32
// The system's message for an error code in the user's default language, without trailing
// blanks, tabs and line breaks. 0 gives the empty text, 1124 (an exception inside a system call)
// "Unknown"; a code without a message gives the empty text.
String SystemMessage(uint32_t code);
// SystemMessage of the thread's last error.
String LastErrorMessage();
// The message of a COM result: r <= 0 looked up as it is, a positive r as the Win32 code r
// (0x80070000 | (r & 0xFFFF)).
String ComErrorMessage(int32_t result);
#endif

}  // namespace core
