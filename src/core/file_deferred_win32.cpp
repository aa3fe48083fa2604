// The wininit.ini "[rename]" entries through which older systems delete or replace files at the
// next start of Windows.
#include "core/deferred.h"
#include "core/file.h"
#include "core/file_internal.h"
#include "core/path.h"

namespace core {

bool AddWininitRename(const String& target, const String& source) {
  if (target.IsEmpty() || source.IsEmpty()) return false;
  const String path = JoinPath(file_internal::WindowsDirectory(), "wininit.ini");
  File file;
  if (file.Open(path, FOPEN_OPEN_ALWAYS) != FILE_OK) return false;
  String text;
  if (!file.ReadAll(&text)) return false;

  String entry;
  const char kSection[] = "[rename]";
  const int section = text.Find(kSection, kToZero, 0, FIND_NOCASE);
  if (section < 0) {
    if (!text.IsEmpty() && !text.EndsWithLineBreak()) text.Append("\r\n");
    text.Append(kSection);
    text.Append("\r\n");
    text.Append(target);
    text.AppendChar('=');
    text.Append(source);
  } else {
    // The newest entry comes first, directly after the section line.
    entry.Append("\r\n");
    entry.Append(target);
    entry.AppendChar('=');
    entry.Append(source);
    text.Insert(section + static_cast<int>(sizeof(kSection)) - 1, entry);
  }
  return file.SeekTo(0) && file.Write(text.Text(), text.Length()) && file.SetEnd();
}

}  // namespace core
