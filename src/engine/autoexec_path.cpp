// The PATH line of autoexec.bat, as text edits.
#include "engine/autoexec_path.h"

namespace engine {

// The folder goes in without quotes, so the caller passes its short path. Adding and removing both
// search for exactly this text; a changed format would no longer match lines written earlier.
core::String AutoexecPathLine(const core::String& short_folder) {
  core::String line = "PATH=%PATH%;";
  line.Append(short_folder);
  line.Append("\r\n");
  return line;
}

bool AddAutoexecPathLine(core::String* text, const core::String& line) {
  if (text->Find(line, 0, core::FIND_NOCASE) >= 0) return false;
  // Without this break the new line would run on from an unfinished last one: "SET A=1" becomes
  // "SET A=1", a break, then the PATH line.
  if (!text->IsEmpty() && !text->EndsWith('\n')) text->Append("\r\n");
  text->Append(line);
  return true;
}

bool RemoveAutoexecPathLine(core::String* text, const core::String& line) {
  int at = text->Find(line, 0, core::FIND_NOCASE);
  int length = line.Length();
  if (at < 0) {
    // The line may stand at the very end of the file without its break; length then shrinks by 2,
    // so that Delete takes just what was found.
    core::String bare = line;
    bare.RemoveSuffix("\r\n");
    if (bare.IsEmpty()) return false;
    at = text->Find(bare, 0, core::FIND_NOCASE);
    length = bare.Length();
  }
  if (at < 0) return false;
  text->Delete(at, length);
  return true;
}

core::String AutoexecAdvice(const core::String& file, bool add, const core::String& folder) {
  core::String text = "Unable to modify ";
  text.Append(file);
  text.Append(".  You will need to manually ");
  text.Append(add ? "add " : "remove ");
  text.Append(folder);
  text.Append(add ? " to" : " from");
  text.Append(" the PATH environment variable.\r\n\r\n");
  return text;
}

}  // namespace engine
