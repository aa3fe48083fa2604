// The PATH line in the boot drive's autoexec.bat.
#include "engine/autoexec_path.h"

#include "core/file.h"
#include "core/path.h"
#include "engine/command_line.h"
#include "engine/system_folders.h"

namespace engine {

core::String AutoexecPath() {
  core::String path;
  path.AppendChar(BootDriveLetter());
  path.Append(":\\autoexec.bat");
  return path;
}

core::String EditAutoexecPath(bool add) {
  const core::String path = AutoexecPath();
  const core::String& folder = Options().installation_directory;
  core::File file;
  // Only adding may create the file; when removing, a missing file ends in the advice text, which
  // names the folder in its long form.
  if (file.Open(path, add ? core::FOPEN_OPEN_ALWAYS : core::FOPEN_OPEN_EXISTING) !=
      core::FILE_OK) {
    return AutoexecAdvice(path, add, folder);
  }
  core::String text;
  if (!file.ReadAll(&text)) return AutoexecAdvice(path, add, folder);
  // Both directions shorten the folder the same way, because the removal has to find the text that
  // the adding wrote.
  const core::String line = AutoexecPathLine(core::ShortPath(folder));
  if (add) {
    // The file's end: what it holds stays, the line (and a break before it) follows.
    const int old_length = text.Length();
    if (!AddAutoexecPathLine(&text, line)) return core::String();
    // AddAutoexecPathLine only appends, so everything from old_length on is new and the bytes
    // before it need no rewriting.
    if (!file.SeekTo(old_length) ||
        !file.Write(text.Text() + old_length, text.Length() - old_length)) {
      return AutoexecAdvice(path, add, folder);
    }
    return core::String();
  }
  if (!RemoveAutoexecPathLine(&text, line)) return core::String();
  // The text is now shorter than the file, so the end must be set after the write: removing a
  // 20-byte line from 100 bytes would otherwise leave the last 20 old bytes behind.
  if (!file.SeekTo(0) || !file.Write(text.Text(), text.Length()) || !file.SetEnd()) {
    return AutoexecAdvice(path, add, folder);
  }
  return core::String();
}

}  // namespace engine
