// The texts of the uninstall key's values and the size estimate.
#include "install/uninstall_registration.h"

#include "core/path.h"

namespace install {

// Builds the texts and numbers for the uninstall key without touching the registry or any file.
// Both command lines end in UninstallerArguments, so the name is quoted alike in each and in the
// uninstaller's shortcuts.
const char kUninstallKeyParent[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char kBackgroundPictureName[] = "Installer Background.BMP";

namespace {
constexpr int kDefaultClusterSize = 4096;
}  // namespace

core::String UninstallKeyPath(const core::String& uninstall_name) {
  return core::JoinPath(core::String(kUninstallKeyParent), uninstall_name);
}

core::String UninstallerArguments(const core::String& uninstall_name) {
  // The name App gives /u:"App".
  core::String arguments("/u:\"");
  arguments += uninstall_name;
  arguments += '"';
  return arguments;
}

core::String UninstallCommand(const core::String& uninstaller, const core::String& uninstall_name) {
  core::String command("\"");
  command += uninstaller;
  command += "\" ";
  command += UninstallerArguments(uninstall_name);
  return command;
}

core::String QuietUninstallCommand(const core::String& uninstaller,
                                   const core::String& uninstall_name) {
  core::String command("\"");
  command += uninstaller;
  command += "\" /a ";
  command += UninstallerArguments(uninstall_name);
  return command;
}

core::String ProductFlagsText(uint32_t f1, uint32_t f2) {
  // Widened before the shift, as shifting 32 bits by 32 is undefined. F2 = 1 and F1 = 2 give
  // 4294967298; a set top bit in F2 gives a negative number.
  const uint64_t flags = (static_cast<uint64_t>(f2) << 32) | f1;
  return core::String::FromInt(static_cast<int64_t>(flags));
}

bool VersionNumbers(const core::String& version, uint32_t* major, uint32_t* minor) {
  const int dot = version.FindChar('.');
  // The outputs stay untouched here. "10.2.5" gives 10 and 2.
  if (dot < 0) return false;
  *major = static_cast<uint32_t>(version.ParseInt(0, 0));
  *minor = static_cast<uint32_t>(version.ParseInt(0, dot + 1));
  return true;
}

bool EstimatedSizeKib(int64_t bytes, uint32_t* kib) {
  const int64_t value = bytes / 1024;
  // 1,023 bytes give 0 and so false; 1,536 give 1.
  if (value <= 0 || value > static_cast<int64_t>(UINT32_MAX)) return false;
  *kib = static_cast<uint32_t>(value);
  return true;
}

int64_t SizeOnDisk(int64_t size, int cluster_size) {
  const int64_t cluster = cluster_size > 0 ? cluster_size : kDefaultClusterSize;
  if (size <= 0) return 0;
  // With 4,096-byte clusters, 5,000 becomes 9,095 / 4,096 = 2 clusters, or 8,192.
  return (size + cluster - 1) / cluster * cluster;
}

int64_t InstallationSize(int64_t uninstaller_size, const core::Vector<int>& file_sizes,
                         int cluster_size) {
  // The uninstaller's size goes in unrounded.
  int64_t total = uninstaller_size;
  for (int i = 0; i < file_sizes.Count(); ++i) total += SizeOnDisk(file_sizes[i], cluster_size);
  return total;
}

}  // namespace install
