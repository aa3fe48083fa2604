// The file access that the archive reader needs for its continuation volumes, as a small
// interface, so that the reader itself stays pure: the engine reads real files through
// DiskVolumeFiles (payload/archive_volumes_win32.h), tests and fuzzers serve them from memory.
#pragma once

#include <cstdint>

#include "core/string.h"

namespace payload {

// One volume file open at a time.
class VolumeFiles {
 public:
  virtual ~VolumeFiles() = default;
  // Closes any open volume, then opens the file for reading (read, share read, open existing).
  // False when it cannot be opened; nothing is open then.
  virtual bool Open(const core::String& path) = 0;
  // The size of the open volume in bytes; -1 when it is not known.
  virtual int64_t Size() = 0;
  // Exactly n bytes from the current position into buffer, advancing it; false when fewer
  // could be read (the buffer content is then unspecified).
  virtual bool Read(void* buffer, int n) = 0;
  // Closes the open volume; nothing when none is open.
  virtual void Close() = 0;
};

}  // namespace payload
