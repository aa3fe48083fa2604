// The pure decisions of the wizard sequence.
#include "install/wizard_rules.h"

#include "core/vector.h"
#include "core/version_compare.h"
#include "payload/language_ids.h"

namespace install {

// The colon is in the list, so a drive prefix has to be skipped before a path is tested against
// it.
const char kForbiddenPathCharacters[] = "/\"<>|*?:;";

namespace {

constexpr int64_t kDefaultClusterSize = 4096;
}  // namespace

int ExistingInstallationString(bool compare_versions, const core::String& installed,
                               const core::String& product) {
  if (!compare_versions || installed.IsBlank() || product.IsBlank()) {
    return payload::kStringAlreadyInstalled;
  }
  // The order is that of the installed version against the product's: installed 1.0 and product
  // 2.0 give a negative order and so the text for an older version.
  const int order = core::CompareVersions(installed, product);
  if (order == 0) return payload::kStringSameVersionInstalled;
  return order < 0 ? payload::kStringOlderVersionInstalled : payload::kStringNewerVersionInstalled;
}

bool IsOlderVersion(const core::String& installed, const core::String& product) {
  return !installed.IsBlank() && !product.IsBlank() &&
         core::CompareVersions(installed, product) < 0;
}

bool MayUpdateInPlace(bool uninstall_first, const core::String& minimum_upgradable,
                      const core::String& installed) {
  if (!uninstall_first) return true;
  // With a minimum of 2.0, an installed 2.0 is updated in place and 1.5 is not. Without a minimum,
  // no version is.
  return !minimum_upgradable.IsBlank() && core::CompareVersions(installed, minimum_upgradable) >= 0;
}

bool NeedsVersionWarning(bool warning_option, const core::String& installed,
                         const core::String& warning_version) {
  if (!warning_option || installed.IsBlank()) return false;
  return warning_version.IsBlank() || core::CompareVersions(installed, warning_version) < 0;
}

core::String WithoutEnclosingQuotes(const core::String& text) {
  core::String result = text;
  result.Unquote('"');
  return result;
}

bool IsDirectorySyntaxValid(const core::String& directory) {
  const core::String path = WithoutEnclosingQuotes(directory);
  const char* text = path.Text();
  const int length = path.Length();
  int rest = 0;
  if (length >= 2 && text[1] == ':') {
    if (!core::IsLetter(static_cast<unsigned char>(text[0]))) return false;
    // Skips the one colon that is allowed; in "C:\A:B" the loop meets the second and refuses the
    // path.
    rest = 2;
  }
  for (int i = rest; i < length; ++i) {
    for (const char* f = kForbiddenPathCharacters; *f != 0; ++f) {
      if (text[i] == *f) return false;
    }
    // Index 1 is exempt so that "\\server" passes, while "\\\server" fails at index 2 and
    // "C:\a\\b" at index 5.
    if (i > 0 && text[i] == '\\' && text[i - 1] == '\\' && i != 1) return false;
  }
  if (length >= 2 && text[0] == '\\' && text[1] == '\\') return true;
  // Refuses relative forms such as "dir" and "C:dir", and a bare "C:".
  return length >= 3 && core::IsLetter(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
         text[2] == '\\';
}

char DirectoryDriveLetter(const core::String& directory) {
  if (directory.Length() < 2 || directory.At(1) != ':') return 0;
  const char letter = directory.At(0);
  return core::IsLetter(static_cast<unsigned char>(letter)) ? letter : 0;
}

bool IsUncPath(const core::String& directory) { return directory.StartsWith("\\\\"); }

// Only the length is tested, so the text should have passed IsDirectorySyntaxValid first, as in
// AcceptDirectory. "C:\" has 3 bytes and is a root; "C:\a" has 4 and is not.
bool IsDriveRootPath(const core::String& directory) { return directory.Length() <= 3; }

bool IsSameFolderText(const core::String& a, const core::String& b) {
  core::String left = a;
  core::String right = b;
  left.TrimRight("\\");
  right.TrimRight("\\");
  return left.EqualsNoCase(right);
}

int64_t SpaceNeeded(int64_t overhead, const int* file_sizes, int count, int64_t cluster_size) {
  if (cluster_size <= 0) cluster_size = kDefaultClusterSize;
  int64_t total = overhead;
  for (int i = 0; i < count; ++i) {
    // A negative size adds nothing. The 64-bit type also keeps the rounding below from overflowing
    // for sizes near the int limit.
    const int64_t size = file_sizes[i] < 0 ? 0 : file_sizes[i];
    // With clusters of 4,096 bytes, a file of 5,000 takes 9,095 / 4,096 = 2 clusters, so 8,192
    // bytes; an empty file takes none.
    total += (size + cluster_size - 1) / cluster_size * cluster_size;
  }
  return total;
}

}  // namespace install
