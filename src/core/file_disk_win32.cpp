// Drives and volumes: free space, cluster size, drive kind, volume information.
#include "core/file.h"

namespace core {

namespace {

// "X:\", the root path of a drive letter.
String RootOf(char drive) {
  // For drive 'C' the result is "C:\". The final backslash makes it the root, since "C:" alone
  // would mean the current directory on that drive.
  String root;
  root.AppendChar(drive);
  root.Append(":\\");
  return root;
}

}  // namespace

// Gives the letter in the case the path has, or 0 for a path without a drive, such as
// "\\server\share". The length is tested first so that no character past the end of a short path
// is read.
char DriveOf(const String& path) {
  if (path.Length() >= 2 && IsLetter(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    return path[0];
  }
  return 0;
}

// `available` counts what the calling user may still use, which a quota can make less than
// `total_free`. Either pointer may be null, and on failure neither target is written.
bool DiskFree(char drive, int64_t* free_bytes, int64_t* total_bytes) {
  ULARGE_INTEGER available, total, total_free;
  if (!GetDiskFreeSpaceExA(RootOf(drive).Text(), &available, &total, &total_free)) return false;
  if (free_bytes != nullptr) *free_bytes = static_cast<int64_t>(available.QuadPart);
  if (total_bytes != nullptr) *total_bytes = static_cast<int64_t>(total.QuadPart);
  return true;
}

int ClusterSize(char drive) {
  DWORD sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, clusters = 0;
  if (!GetDiskFreeSpaceA(RootOf(drive).Text(), &sectors_per_cluster, &bytes_per_sector,
                         &free_clusters, &clusters)) {
    return -1;
  }
  // With 8 sectors of 512 bytes each the result is 4096.
  return static_cast<int>(sectors_per_cluster * bytes_per_sector);
}

// A missing root and a type the system can't determine both give 0; every other kind carries
// DRIVE_KIND_PRESENT.
int DriveKind(char drive) {
  switch (GetDriveTypeA(RootOf(drive).Text())) {
    case DRIVE_REMOVABLE: return DRIVE_KIND_PRESENT | DRIVE_KIND_REMOVABLE_MEDIA;
    case DRIVE_FIXED: return DRIVE_KIND_PRESENT | DRIVE_KIND_FIXED_MEDIA;
    case DRIVE_REMOTE: return DRIVE_KIND_PRESENT | DRIVE_KIND_NETWORK;
    case DRIVE_CDROM: return DRIVE_KIND_PRESENT | DRIVE_KIND_REMOVABLE_MEDIA | DRIVE_KIND_CD;
    case DRIVE_RAMDISK: return DRIVE_KIND_PRESENT | DRIVE_KIND_RAM;
    default: return 0;
  }
}

bool IsNetworkDrive(char drive) { return (DriveKind(drive) & DRIVE_KIND_NETWORK) != 0; }

bool IsRemovableDrive(char drive) {
  return (DriveKind(drive) & DRIVE_KIND_REMOVABLE_MEDIA) != 0;
}

bool VolumeInfo(char drive, VolumeInformation* info) {
  char volume_name[MAX_PATH + 1] = {};
  char file_system[MAX_PATH + 1] = {};
  DWORD serial = 0, max_component = 0, flags = 0;
  if (!GetVolumeInformationA(RootOf(drive).Text(), volume_name, sizeof(volume_name), &serial,
                             &max_component, &flags, file_system, sizeof(file_system))) {
    return false;
  }
  // `info` is filled only after the call has succeeded, so a failure leaves the caller's structure
  // as it was.
  info->volume_name = volume_name;
  info->serial_number = serial;
  info->max_component_length = max_component;
  info->file_system_flags = flags;
  info->file_system_name = file_system;
  return true;
}

bool VolumeIsReadOnly(char drive) {
  VolumeInformation info;
  // A volume whose information can't be read counts as read-only.
  return !VolumeInfo(drive, &info) || (info.file_system_flags & FILE_READ_ONLY_VOLUME) != 0;
}

bool DriveExists(char letter) { return GetDriveTypeA(RootOf(letter).Text()) != DRIVE_NO_ROOT_DIR; }

}  // namespace core
