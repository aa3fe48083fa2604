// The PATH line that an installation adds to the boot drive's autoexec.bat and its uninstaller
// removes again. The text edits are pure; the file is in autoexec_path_win32.cpp.
#pragma once

#include "core/string.h"

namespace engine {

// "PATH=%PATH%;" and the folder's short path, with "\r\n".
core::String AutoexecPathLine(const core::String& short_folder);
// Adds the line to the file's text unless the text already holds it (letter case ignored); a
// text that does not end with a line feed gets "\r\n" first. True when *text changed.
bool AddAutoexecPathLine(core::String* text, const core::String& line);
// Removes the first occurrence of the line (letter case ignored); when the whole line is not
// found, of the line without its "\r\n". True when *text changed.
bool RemoveAutoexecPathLine(core::String* text, const core::String& line);
// The manual-edit advice when the file cannot be opened: "Unable to modify <file>.  You will need
// to manually add <folder> to the PATH environment variable." (remove ... from, when removing),
// ended by "\r\n\r\n".
core::String AutoexecAdvice(const core::String& file, bool add, const core::String& folder);

#ifdef _WIN32
// The file ":\autoexec.bat" behind the boot drive's letter.
core::String AutoexecPath();
// Adds (or removes) the PATH line for the installation folder of the options record: the file
// is created when adding and must exist when removing. Returns the advice text when the file
// cannot be opened or written, else an empty text.
core::String EditAutoexecPath(bool add);
#endif

}  // namespace engine
