// Continuation volumes on disk for the archive reader.
#pragma once

#include "core/file.h"
#include "core/string.h"
#include "payload/archive_volumes.h"

namespace payload {

// Volumes opened through the file layer: OpenRequired with the reading options 0x111 (read,
// share read, open existing; a failure is a result, not a stop).
class DiskVolumeFiles : public VolumeFiles {
 public:
  bool Open(const core::String& path) override;
  int64_t Size() override;
  bool Read(void* buffer, int n) override;
  bool SeekTo(int64_t offset) override;
  void Close() override;

 private:
  core::File file_;
};

// The directory part of the running module's file name (GetModuleFileNameA, at most 500
// bytes), where the continuation volumes are looked for.
core::String ExecutableDirectory();

}  // namespace payload
