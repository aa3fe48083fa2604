// The pure decision of the folder guard.
#include "uninstall/folder_guard.h"

namespace uninstall {

core::String GuardedForm(const core::String& folder) {
  core::String form = folder;
  form.Trim();
  while (form.EndsWith('\\')) form.DeleteLast(1);
  form.ToLower();
  return form;
}

bool IsRootFolder(const core::String& folder) {
  const core::String form = GuardedForm(folder);
  if (form.IsEmpty()) return true;
  // "c:" alone, or a drive-relative "c:name" (no folder of its own to protect against).
  if (form.Length() == 2 && form[1] == ':') return true;
  if (form.StartsWith("\\\\")) {
    // "\\server" or "\\server\share": at most one backslash after the leading pair.
    const int separator = form.FindChar('\\', 2);
    return separator < 0 || form.FindChar('\\', separator + 1) < 0;
  }
  return form.FindChar('\\') < 0;
}

bool IsProtectedFolder(const core::String& folder,
                       const core::Array<core::String>& protected_folders) {
  if (IsRootFolder(folder)) return true;
  const core::String form = GuardedForm(folder);
  for (const core::String& entry : protected_folders) {
    const core::String guarded = GuardedForm(entry);
    if (guarded.IsEmpty()) continue;
    if (guarded.Equals(form)) return true;
    // An ancestor: the protected folder continues the folder with a backslash.
    if (guarded.Length() > form.Length() && guarded.StartsWith(form.Text()) &&
        guarded[form.Length()] == '\\') {
      return true;
    }
  }
  return false;
}

}  // namespace uninstall
