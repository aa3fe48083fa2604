// DibImage: a device-independent bitmap held as a packed DIB (header, palette and pixels in one
// block), as the settings carry the window's background picture; the BMP file form in which the
// installer leaves the picture for the uninstaller; and the one-bit mask and the drawing copy
// with which a picture with a transparent value is drawn over the background.
#pragma once

#include <cstdint>

#include "core/string.h"

namespace payload {

constexpr int kCoreHeaderSize = 12;         // the 12-byte core header (16-bit fields)
constexpr int kInfoHeaderSize = 40;         // the 40-byte information header
constexpr int kBitFieldsHeaderSize = 52;    // the information header with three bit-field masks
constexpr int kBmpFileHeaderSize = 14;      // "BM", file size, two reserved words, pixel offset
constexpr uint16_t kBmpSignature = 19778;   // "BM" as a little-endian 16-bit value
constexpr int32_t kNoTransparentValue = -1;

struct DibImage {
  int32_t width = 0;
  int32_t height = 0;        // as stored: negative for a top-down information-header picture
  int bits = 0;              // bits per pixel
  int32_t colors = 0;        // palette entries
  int entry_size = 0;        // bytes per palette entry: 3 (core header) or 4 (information header)
  int32_t pixel_offset = 0;  // offset of the pixels within the block
  int mask_header_size = 0;  // header and palette bytes of the mask block (0 while it has none)
  int32_t transparent = kNoTransparentValue;  // BitmapTPI
  core::String block;        // header, palette and pixels
  core::String mask;         // the one-bit mask, built on first use (BuildTransparency)
  // The block with the transparent pixels (or palette entry) blackened: what the second drawing
  // pass ORs over the masked background. Built with the mask.
  core::String drawing;

  bool IsEmpty() const { return block.IsEmpty(); }
  // The image's compression (0 for a core header).
  uint32_t Compression() const;
};

// Bytes per pixel row: ((width × bits + 7) / 8 + 3) rounded down to a multiple of 4.
int64_t DibRowSize(int64_t width, int bits);

// Fills *image from a packed DIB of length bytes (replacing what it held; transparent is kept
// as the caller set it). Accepts the 12-byte core header and the 40-byte information header
// (52 with compression 3); the pixel offset is the header size + entry size × colours. Any other
// header, a block of 12 bytes or less, a width or height of 0, or a block too short for the
// pixels that the header announces leaves the image empty and returns false.
bool LoadPackedDib(const char* bytes, int length, DibImage* image);

// The BMP file of the image: the 14-byte file header (file size = block size + 14, pixel offset
// = the block's pixel offset + 14) and the block. Empty for an empty image.
core::String BmpFileBytes(const DibImage& image);

// Reads a BMP file's bytes into *image (LoadPackedDib of what follows the file header). False,
// leaving the image empty, unless the bytes begin with a 14-byte header whose first two bytes
// are "BM".
bool LoadBmpFileBytes(const core::String& file, DibImage* image);

// The pixel's value as the transparent value is compared: the palette index (up to 8 bits), the
// pixel's bytes read first byte highest (16 bits: two bytes; 24 and 32 bits: blue × 65536 +
// green × 256 + red). x and y count from the block's first row.
uint32_t DibPixelValue(const DibImage& image, int32_t x, int32_t y);

// Builds image->mask (a one-bit DIB of the same size: bit 1, white, where the pixel equals the
// transparent value; palette black and white) and image->drawing, once. False, building
// nothing, for an image without a transparent value or whose pixels cannot be read one by one
// (compressed, other than 1, 4, 8, 16, 24 or 32 bits).
bool BuildTransparency(DibImage* image);

}  // namespace payload
