// Continuation volumes on disk.
#include "payload/archive_volumes_win32.h"

#include "core/path.h"
#include "core/win32.h"

namespace payload {

// Maps the volume interface onto one core::File, so a newly opened volume takes the place of the
// last, and finds the running module's directory for callers that build volume paths.
bool DiskVolumeFiles::Open(const core::String& path) {
  return file_.OpenRequired(path, core::FOPEN_FOR_READING) == 0;
}

int64_t DiskVolumeFiles::Size() { return file_.IsOpen() ? file_.Size64() : -1; }

bool DiskVolumeFiles::Read(void* buffer, int n) { return file_.Read(buffer, n); }

bool DiskVolumeFiles::SeekTo(int64_t offset) { return file_.IsOpen() && file_.SeekTo64(offset); }

void DiskVolumeFiles::Close() { file_.Close(); }

core::String ExecutableDirectory() {
  char path[501];
  const DWORD length = GetModuleFileNameA(nullptr, path, 500);
  // A returned length equal to the buffer size means the name was cut.
  if (length == 0 || length >= 500) return core::String();
  return core::DirectoryPart(core::String(path, static_cast<int>(length)));
}

}  // namespace payload
