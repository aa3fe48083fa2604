// Fuzz target: the background picture, as the settings carry it (a packed DIB) and as the
// uninstaller reads it from "Installer Background.BMP". Whatever the bytes, a picture that loads
// holds every pixel row its header announces, so that the drawing call reads inside the block;
// its transparency mask and drawing copy are built inside their own blocks; and its BMP file form
// reads back as the same picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/string.h"
#include "payload/dib_image.h"

namespace {

void Check(payload::DibImage* image, int32_t transparent) {
  const int64_t rows = image->height < 0 ? -static_cast<int64_t>(image->height) : image->height;
  const int64_t row = payload::DibRowSize(image->width, image->bits);
  if (image->width <= 0 || rows <= 0 || image->pixel_offset > image->block.Length()) std::abort();
  if (image->Compression() == 0 || image->Compression() == 3) {
    if (image->pixel_offset + row * rows > image->block.Length()) std::abort();
  }
  // The BMP file form reads back as the same block.
  payload::DibImage back;
  if (!payload::LoadBmpFileBytes(payload::BmpFileBytes(*image), &back)) std::abort();
  if (back.block != image->block || back.pixel_offset != image->pixel_offset) std::abort();
  // Pictures of a sane size get their mask (rows and row size of a compressed picture are
  // anything its header says: compared without multiplying).
  if (row <= 0 || rows > (int64_t{1} << 22) / row) return;
  image->transparent = transparent;
  if (payload::BuildTransparency(image)) {
    const int64_t mask_row = payload::DibRowSize(image->width, 1);
    if (image->mask.Length() != image->mask_header_size + mask_row * rows) std::abort();
    if (image->drawing.Length() != image->block.Length()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 22)) return 0;
  // The first four bytes choose the transparent value; the rest is the picture.
  const int32_t transparent = static_cast<int32_t>(data[0] | (data[1] << 8) | (data[2] << 16) |
                                                   (static_cast<uint32_t>(data[3]) << 24));
  const char* bytes = reinterpret_cast<const char*>(data + 4);
  const int length = static_cast<int>(size - 4);
  payload::DibImage packed;
  if (payload::LoadPackedDib(bytes, length, &packed)) Check(&packed, transparent);
  payload::DibImage file;
  if (payload::LoadBmpFileBytes(core::String(bytes, length), &file)) Check(&file, transparent);
  return 0;
}
