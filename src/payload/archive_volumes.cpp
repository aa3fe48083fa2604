// Continuation volumes held in memory.
#include "payload/archive_volumes.h"

#include <cstring>

namespace payload {

// Keeps each volume's path and bytes at the same index of two parallel vectors. Open looks a path
// up and sets open_ to its index and position_ to 0; Read and SeekTo then work on that entry and
// fail while open_ is -1.
void MemoryVolumeFiles::Put(const core::String& path, const core::String& bytes) {
  core::String* existing = Find(path);
  if (existing != nullptr) {
    *existing = bytes;
    return;
  }
  paths_.Append(path);
  bytes_.Append(bytes);
}

void MemoryVolumeFiles::Remove(const core::String& path) {
  // Deleting an entry shifts the later ones down, so a kept index could name another volume.
  Close();
  for (int i = 0; i < paths_.Count(); ++i) {
    if (paths_.At(i).Equals(path)) {
      paths_.Delete(i);
      bytes_.Delete(i);
      return;
    }
  }
}

core::String* MemoryVolumeFiles::Find(const core::String& path) {
  for (int i = 0; i < paths_.Count(); ++i) {
    if (paths_.At(i).Equals(path)) return &bytes_.At(i);
  }
  return nullptr;
}

bool MemoryVolumeFiles::Open(const core::String& path) {
  Close();
  for (int i = 0; i < paths_.Count(); ++i) {
    if (paths_.At(i).Equals(path)) {
      open_ = i;
      position_ = 0;
      return true;
    }
  }
  return false;
}

int64_t MemoryVolumeFiles::Size() { return open_ < 0 ? -1 : bytes_.At(open_).Length(); }

bool MemoryVolumeFiles::Read(void* buffer, int n) {
  // Comparing n with the bytes left avoids an overflowing sum: at length 10 and position 8,
  // reading 3 fails and leaves the position at 8.
  if (open_ < 0 || n < 0 || n > bytes_.At(open_).Length() - position_) return false;
  if (n > 0) std::memcpy(buffer, bytes_.At(open_).Text() + position_, n);
  position_ += n;
  return true;
}

bool MemoryVolumeFiles::SeekTo(int64_t offset) {
  if (open_ < 0 || offset < 0 || offset > bytes_.At(open_).Length()) return false;
  position_ = static_cast<int>(offset);
  return true;
}

void MemoryVolumeFiles::Close() { open_ = -1; }

}  // namespace payload
