// The ICO file that gives the uninstaller its icon: the header, the directory of images and the
// images' bytes, and the icon-group directory that the executable's resources take in its place.
#pragma once

#include <cstdint>

#include "core/string.h"
#include "core/vector.h"

namespace install {

// Limits and sizes of the ICO format as the reader accepts it.
constexpr int kIconHeaderSize = 6;
constexpr int kIconEntrySize = 16;
constexpr int kMaxIconImages = 1000;
// One entry of the icon-group resource: the first 12 bytes of a directory entry and the
// 16-bit resource id of the image.
constexpr int kIconGroupEntrySize = 14;

// One directory entry of an ICO file, in stored order.
struct IconEntryHeader {
  uint8_t width = 0;
  uint8_t height = 0;
  uint8_t color_count = 0;
  uint8_t reserved = 0;
  uint16_t planes = 0;
  uint16_t bit_count = 0;
  uint32_t byte_size = 0;
  uint32_t offset = 0;
};

struct IconImage {
  IconEntryHeader entry;
  core::String bytes;  // byte_size bytes taken at offset
};

struct IconFile {
  uint16_t type = 0;  // 1 icon, 2 cursor (both are written as icons)
  core::Vector<IconImage> images;
};

// Reads an ICO file: reserved word 0, type 1 or 2, at most 1000 images, then each directory entry
// and each image's bytes. False when the header is bad or any read falls short of the data;
// *icons is then undefined.
bool ParseIconFile(const core::String& data, IconFile* icons);

// The icon-group directory for the images: reserved 0, type 1, the count, then per image the
// first 12 bytes of its entry and the id first_id + i (16-bit little-endian throughout).
core::String BuildIconGroup(const IconFile& icons, int first_id);

}  // namespace install
