// The file access that the archive reader needs for its continuation volumes, as a small
// interface, so that the reader itself stays pure: the engine reads real files through
// DiskVolumeFiles (payload/archive_volumes_win32.h); MemoryVolumeFiles serves them from memory.
#pragma once

#include <cstdint>

#include "core/string.h"
#include "core/vector.h"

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
  // Moves the current position of the open volume to offset bytes from its start; false when
  // none is open or the position cannot be taken.
  virtual bool SeekTo(int64_t offset) = 0;
  // Closes the open volume; nothing when none is open.
  virtual void Close() = 0;
};

// Volumes held in memory by path (exact byte comparison of the path), for checking what the
// builder wrote and for tests and fuzzers.
class MemoryVolumeFiles : public VolumeFiles {
 public:
  // Adds or replaces the volume at path.
  void Put(const core::String& path, const core::String& bytes);
  // Removes the volume at path; nothing when there is none.
  void Remove(const core::String& path);
  // The volume at path, or null.
  core::String* Find(const core::String& path);

  bool Open(const core::String& path) override;
  int64_t Size() override;
  bool Read(void* buffer, int n) override;
  bool SeekTo(int64_t offset) override;
  void Close() override;

 private:
  core::Vector<core::String> paths_;
  core::Vector<core::String> bytes_;
  int open_ = -1;  // index of the open volume
  int position_ = 0;
};

}  // namespace payload
