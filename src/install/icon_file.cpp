// Reading ICO files and building the icon-group directory.
#include "install/icon_file.h"

namespace install {
namespace {

// A little-endian cursor over the file's bytes that fails on any short read.
class Reader {
 public:
  explicit Reader(const core::String& data) : data_(data) {}

  // Reading is all or nothing: on a short read neither out nor the position changes.
  bool ReadBytes(int count, uint8_t* out) {
    // Subtracting count from the length, not adding it to position_, keeps the sum from
    // overflowing; with 3 bytes left, a request for 4 fails.
    if (count < 0 || position_ > data_.Length() - count) return false;
    for (int i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(data_[position_ + i]);
    position_ += count;
    return true;
  }
  bool Read8(uint8_t* value) { return ReadBytes(1, value); }
  // Low byte first: the bytes 34 12 (hex) give 0x1234.
  bool Read16(uint16_t* value) {
    uint8_t b[2];
    if (!ReadBytes(2, b)) return false;
    *value = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
  }
  bool Read32(uint32_t* value) {
    // Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    uint8_t b[4];
    if (!ReadBytes(4, b)) return false;
    *value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
             (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
  }

 private:
  // Held by reference, so the string must outlive the reader.
  const core::String& data_;
  int position_ = 0;
};

// The && chain runs left to right, so the calls must stay in stored order; it stops at the first
// short read.
bool ReadEntry(Reader& reader, IconEntryHeader* entry) {
  return reader.Read8(&entry->width) && reader.Read8(&entry->height) &&
         reader.Read8(&entry->color_count) && reader.Read8(&entry->reserved) &&
         reader.Read16(&entry->planes) && reader.Read16(&entry->bit_count) &&
         reader.Read32(&entry->byte_size) && reader.Read32(&entry->offset);
}

// Bits above the low 16 are dropped.
void Append16(core::String* out, uint32_t value) {
  out->AppendChar(static_cast<char>(value & 0xFF));
  out->AppendChar(static_cast<char>((value >> 8) & 0xFF));
}

void Append32(core::String* out, uint32_t value) {
  Append16(out, value & 0xFFFF);
  Append16(out, value >> 16);
}

}  // namespace

bool ParseIconFile(const core::String& data, IconFile* icons) {
  Reader reader(data);
  uint16_t reserved = 0;
  uint16_t type = 0;
  uint16_t count = 0;
  if (!reader.Read16(&reserved) || !reader.Read16(&type) || !reader.Read16(&count)) return false;
  if (reserved != 0 || (type != 1 && type != 2) || count > kMaxIconImages) return false;
  icons->type = type;
  // Drops images left from an earlier parse into the same object.
  icons->images.Clear();
  // The directory is contiguous and read in sequence; the images are then fetched by offset, in
  // whatever order they lie in the file.
  for (int i = 0; i < count; ++i) {
    IconImage image;
    if (!ReadEntry(reader, &image.entry)) return false;
    icons->images.Append(image);
  }
  for (int i = 0; i < count; ++i) {
    IconImage& image = icons->images[i];
    const uint32_t offset = image.entry.offset;
    const uint32_t size = image.entry.byte_size;
    const uint32_t length = static_cast<uint32_t>(data.Length());
    // Testing offset first keeps length - offset from wrapping. With length 100 and offset 90, a
    // size of 10 passes and 11 fails.
    if (offset > length || size > length - offset) return false;
    image.bytes.Assign(data.Text() + offset, static_cast<int>(size));
  }
  return true;
}

// Two images give 6 + 2 * 14 = 34 bytes.
core::String BuildIconGroup(const IconFile& icons, int first_id) {
  core::String group;
  Append16(&group, 0);
  Append16(&group, 1);
  Append16(&group, static_cast<uint32_t>(icons.images.Count()));
  for (int i = 0; i < icons.images.Count(); ++i) {
    const IconEntryHeader& entry = icons.images[i].entry;
    group.AppendChar(static_cast<char>(entry.width));
    group.AppendChar(static_cast<char>(entry.height));
    group.AppendChar(static_cast<char>(entry.color_count));
    group.AppendChar(static_cast<char>(entry.reserved));
    Append16(&group, entry.planes);
    Append16(&group, entry.bit_count);
    Append32(&group, entry.byte_size);
    // The id takes the place of the file offset. ReplaceIcon stores image i under the same first
    // id plus i, so both must number alike.
    Append16(&group, static_cast<uint32_t>(first_id + i));
  }
  return group;
}

}  // namespace install
