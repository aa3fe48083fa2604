// File operations deferred to the next start of Windows on systems whose rename-at-restart goes
// through wininit.ini (the Windows 95 class, and Windows NT class systems that lack MoveFileExA).
// DeleteFile with FDEL_AT_RESTART and MoveFile with FMOVE_AT_RESTART (core/file.h) call it.
#pragma once

#include "core/string.h"

namespace core {

// Enters "target=source" as the newest entry of the "[rename]" section of wininit.ini in the
// Windows folder, creating the file or the section when missing. A deletion is the target "NUL"
// with the file's short path as source. False for an empty text and for any file error.
bool AddWininitRename(const String& target, const String& source);

}  // namespace core
