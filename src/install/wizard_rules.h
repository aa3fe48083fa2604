// The decisions of the wizard sequence that need no system: the question about an existing
// installation (its versions compare with core::CompareVersions) and the checks of a typed
// installation directory.
#pragma once

#include <cstdint>

#include "core/string.h"

namespace install {

// The language string of the existing-installation question: 3 without version comparison or
// when either version is blank, else 4 (same version), 5 (installed older) or 6 (installed newer).
int ExistingInstallationString(bool compare_versions, const core::String& installed,
                               const core::String& product);

// Whether replacing the installed version is an upgrade: both versions are given and the installed
// one is below the product's.
bool IsOlderVersion(const core::String& installed, const core::String& product);

// Whether an existing installation is taken over as it stands (true) or must be uninstalled
// first (false): taken over when the must-uninstall option is off, or when a minimum upgradable
// version is given and the installed version is not below it.
bool MayUpdateInPlace(bool uninstall_first, const core::String& minimum_upgradable,
                      const core::String& installed);

// Whether the version warning follows a Yes: the warning option is on, the installed version is
// not blank and it is below the warning version (or the warning version is blank).
bool NeedsVersionWarning(bool warning_option, const core::String& installed,
                         const core::String& warning_version);

// The forbidden bytes of a directory or Start-menu folder text.
extern const char kForbiddenPathCharacters[];  // "/\"<>|*?:;"

// The syntax check of a typed directory: after removing enclosing double quotes, a drive prefix
// (when the second byte is ':') is a letter and ':'; the rest holds none of the forbidden bytes
// and no doubled backslash except at the very start; and the path starts with two backslashes
// or with a letter, ':' and a backslash.
bool IsDirectorySyntaxValid(const core::String& directory);

// The text without one pair of enclosing double quotes (only when both are there).
core::String WithoutEnclosingQuotes(const core::String& text);

// The drive letter of "X:..." (0 when the text does not start with a letter and ':').
char DirectoryDriveLetter(const core::String& directory);

// A path that starts with two backslashes.
bool IsUncPath(const core::String& directory);

// A drive root or shorter: 3 bytes or fewer.
bool IsDriveRootPath(const core::String& directory);

// Whether two folder paths are the same folder text: ASCII case-insensitive, trailing
// backslashes ignored.
bool IsSameFolderText(const core::String& a, const core::String& b);

// The space an installation needs on a drive: the fixed overhead plus every file's size rounded
// up to whole clusters (a cluster size of 0 or below counts as 4,096).
int64_t SpaceNeeded(int64_t overhead, const int* file_sizes, int count, int64_t cluster_size);

}  // namespace install
