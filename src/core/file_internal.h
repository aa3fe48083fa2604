// Helpers shared by the Win32 sources of the file layer (not part of its interface).
#pragma once

#include <cstdint>

#include "core/string.h"

namespace core {
namespace file_internal {

// The system's message for an error number, with blanks, tabs and line breaks removed from its
// end; empty for 0 or a number without a message, "Unknown" for 1124 (the library's code for an
// exception inside a system call).
String SystemErrorText(uint32_t code);
// GetWindowsDirectoryA, without a final backslash.
String WindowsDirectory();
// True on Windows NT class systems (GetVersion's high bit clear).
bool IsNtClass();
// "wininit.exe" exists in the Windows directory.
bool WininitExists();

}  // namespace file_internal
}  // namespace core
