// The folder guard of the uninstaller: the system folders (the Start-menu and Programs folders,
// the desktops, application data, Common Files, Program Files, the Windows folder, the user
// profile and the rest of the system-folder lookup) that no removal may take away, neither by
// walking up from an emptied folder nor by deleting a whole installation folder that holds one.
//
// The decision is pure code over a list of protected folders; the list itself comes from the
// running system (folder_guard_win32.cpp).
#pragma once

#include "core/string.h"
#include "core/vector.h"

namespace uninstall {

// The folder in the form the guard compares: trimmed of blanks, every trailing backslash
// removed (a drive root "C:\" becomes "C:"), ASCII letters lower-cased.
core::String GuardedForm(const core::String& folder);

// Whether the folder is a root that owns no folder of its own: empty or blank, a drive ("C:",
// "C:\"), a UNC server ("\\server") or a UNC share ("\\server\share"), or a relative name
// without any backslash.
bool IsRootFolder(const core::String& folder);

// Whether removing the folder (or the tree below it) would take away a protected folder: the
// folder is a root (IsRootFolder), equals one of the protected folders, or is an ancestor of one.
// Comparison ignores ASCII case and trailing backslashes; empty entries of the list are skipped.
bool IsProtectedFolder(const core::String& folder,
                       const core::Array<core::String>& protected_folders);

#ifdef _WIN32
// The protected folders of the running system: every folder of the system-folder lookup
// (engine::FolderPath) and the user profile (CSIDL_PROFILE, else %USERPROFILE%). Asked anew at
// each call.
core::Array<core::String> SystemProtectedFolders();
#endif

}  // namespace uninstall
