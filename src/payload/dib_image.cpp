// The packed DIB, its BMP file form and its transparency mask.
#include "payload/dib_image.h"

#include <climits>
#include <utility>

namespace payload {
namespace {

// Checks a packed DIB against its own header, wraps it as a BMP file or unwraps one, and prepares
// the two copies used for drawing with transparency. LoadPackedDib is the gate: it fills in sizes
// and offsets after proving that header, palette and pixels fit in the block, and LoadBmpFileBytes
// passes through it too. DibPixelValue and BuildTransparency then index the block without bounds
// tests, so they rely on those fields staying as loaded. BuildTransparency reads the block but
// writes to fresh strings, leaving the loaded picture unchanged.
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitFields = 3;
constexpr int kMaskPaletteEntries = 2;

// Fields are put together byte by byte, low byte first, so neither the alignment of p nor the byte
// order of the machine matters.
uint32_t U16At(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8);
}

uint32_t U32At(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void PutU16(char* p, uint32_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
}

void PutU32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

int64_t AbsoluteHeight(const DibImage& image) {
  // Widening before the negation matters: -INT32_MIN does not fit in 32 bits.
  return image.height < 0 ? -static_cast<int64_t>(image.height) : image.height;
}

// The bytes of the pixel data that the header announces: rows × row size uncompressed, else the
// header's image size (which a compressed picture must give).
int64_t PixelBytes(const DibImage& image, const char* header) {
  const uint32_t compression = image.Compression();
  // Bit fields only describe where the colour channels lie; the rows are still stored
  // uncompressed, so the same size rule holds.
  if (compression == kCompressionNone || compression == kCompressionBitFields) {
    // Each factor beyond what a block can hold is damage by itself (and would overflow).
    const int64_t row = DibRowSize(image.width, image.bits);
    const int64_t rows = AbsoluteHeight(image);
    // With both factors at most 2^31 - 1 the product stays below 2^62, which int64_t holds. -1
    // tells the loader to reject the block.
    if (row > INT32_MAX || rows > INT32_MAX) return -1;
    return row * rows;
  }
  // A compression other than 0 is reported only for a block of at least 40 bytes, so offset 20
  // lies inside the header.
  const int64_t size_image = U32At(header + 20);
  return size_image > 0 ? size_image : -1;
}

// These are the depths that DibPixelValue can decode. The loader also admits others, such as 2,
// and such a picture simply gets no mask.
bool ReadableBits(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

uint32_t DibImage::Compression() const {
  // The length test comes first, so an empty image reads as uncompressed instead of being read
  // past its end.
  if (block.Length() < kInfoHeaderSize || static_cast<int>(U32At(block.Text())) == kCoreHeaderSize) {
    return kCompressionNone;
  }
  return U32At(block.Text() + 16);
}

int64_t DibRowSize(int64_t width, int bits) {
  // Rounds bits up to bytes, then bytes up to a multiple of 4: width 5 at 24 bits is 120 bits, 15
  // bytes, a row of 16.
  return ((width * bits + 7) / 8 + 3) / 4 * 4;
}

bool LoadPackedDib(const char* bytes, int length, DibImage* image) {
  // The reset below would wipe the transparent value, which the caller sets before loading.
  const int32_t transparent = image->transparent;
  *image = DibImage();
  image->transparent = transparent;
  if (bytes == nullptr || length <= kCoreHeaderSize) return false;

  // The picture is built in a local and moved out at the end, so every failure from here on leaves
  // *image empty.
  DibImage dib;
  dib.transparent = transparent;
  const uint32_t header_size = U32At(bytes);
  int64_t header_bytes = 0;
  if (header_size == kCoreHeaderSize) {
    // Core header sizes are unsigned 16-bit values, so such a picture cannot have a negative
    // height.
    dib.width = static_cast<int32_t>(U16At(bytes + 4));
    dib.height = static_cast<int32_t>(U16At(bytes + 6));
    dib.bits = static_cast<int>(U16At(bytes + 10));
    dib.entry_size = 3;
    dib.colors = dib.bits < 16 ? (1 << dib.bits) : 0;
    header_bytes = kCoreHeaderSize;
  } else if (header_size == kInfoHeaderSize && length >= kInfoHeaderSize) {
    dib.width = static_cast<int32_t>(U32At(bytes + 4));
    dib.height = static_cast<int32_t>(U32At(bytes + 8));
    dib.bits = static_cast<int>(U16At(bytes + 14));
    dib.entry_size = 4;
    const uint32_t used = U32At(bytes + 32);
    const uint32_t compression = U32At(bytes + 16);
    if (used == 0) {
      // A count of 0 means a full palette for the depth, such as 256 entries at 8 bits, and none
      // from 16 bits up.
      dib.colors = dib.bits < 16 ? (1 << dib.bits) : 0;
    } else {
      // More entries than a picture can index, or a count beyond the block, is damage.
      if (used > static_cast<uint32_t>(length)) return false;
      dib.colors = static_cast<int32_t>(used);
    }
    // With bit fields, 12 bytes of masks stand between the header and the palette.
    header_bytes = compression == kCompressionBitFields ? kBitFieldsHeaderSize : kInfoHeaderSize;
  } else {
    return false;
  }
  // A picture of no size, of an impossible depth, or whose pixels the block does not hold would
  // make the drawing call read beyond the block.
  if (dib.width <= 0 || dib.height == 0 || dib.height == INT32_MIN || dib.bits <= 0 ||
      dib.bits > 32) {
    return false;
  }
  // Computed in 64 bits because four times the colour count can exceed an int. An 8-bit picture
  // with a full palette gives 40 + 4 × 256 = 1064.
  const int64_t pixel_offset = header_bytes + static_cast<int64_t>(dib.entry_size) * dib.colors;
  if (pixel_offset > length) return false;
  dib.pixel_offset = static_cast<int32_t>(pixel_offset);
  // The block must be in place before PixelBytes runs, since Compression() reads it; an empty
  // block would make a compressed picture be measured as an uncompressed one.
  dib.block.Assign(bytes, length);
  const int64_t pixel_bytes = PixelBytes(dib, bytes);
  // Continuing the example, 10 × 10 pixels at 8 bits take 12 × 10 = 120 bytes, so the block needs
  // at least 1184. Extra bytes at the end are accepted.
  if (pixel_bytes < 0 || pixel_offset + pixel_bytes > length) return false;
  *image = std::move(dib);
  return true;
}

core::String BmpFileBytes(const DibImage& image) {
  core::String file;
  if (image.IsEmpty()) return file;
  char header[kBmpFileHeaderSize] = {};
  PutU16(header, kBmpSignature);
  PutU32(header + 2, static_cast<uint32_t>(image.block.Length() + kBmpFileHeaderSize));
  PutU32(header + 10, static_cast<uint32_t>(image.pixel_offset + kBmpFileHeaderSize));
  file.Append(header, kBmpFileHeaderSize);
  file.Append(image.block);
  return file;
}

bool LoadBmpFileBytes(const core::String& file, DibImage* image) {
  if (file.Length() < kBmpFileHeaderSize || U16At(file.Text()) != kBmpSignature) {
    const int32_t transparent = image->transparent;
    *image = DibImage();
    image->transparent = transparent;
    return false;
  }
  // The pixel offset stored in the file header is not used; LoadPackedDib works it out again from
  // the DIB header and palette.
  return LoadPackedDib(file.Text() + kBmpFileHeaderSize, file.Length() - kBmpFileHeaderSize,
                       image);
}

uint32_t DibPixelValue(const DibImage& image, int32_t x, int32_t y) {
  const int64_t row = DibRowSize(image.width, image.bits);
  const char* p = image.block.Text() + image.pixel_offset + row * y;
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  switch (image.bits) {
    case 1:
      // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
      return (b[x / 8] >> (7 - x % 8)) & 0x1;
    case 4:
      return (b[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF;
    case 8:
      return b[x];
    case 16:
      return (static_cast<uint32_t>(b[2 * x]) << 8) | b[2 * x + 1];
    case 24:
    case 32: {
      const unsigned char* px = b + static_cast<int64_t>(x) * (image.bits / 8);
      // At 32 bits the fourth byte is left out, so it has no influence on the comparison.
      return (static_cast<uint32_t>(px[0]) << 16) | (static_cast<uint32_t>(px[1]) << 8) | px[2];
    }
    default:
      return 0;
  }
}

bool BuildTransparency(DibImage* image) {
  // A filled mask doubles as the mark that the work is done; loading another picture clears it.
  if (!image->mask.IsEmpty()) return true;
  const uint32_t compression = image->Compression();
  if (image->IsEmpty() || image->transparent == kNoTransparentValue ||
      !ReadableBits(image->bits) ||
      (compression != kCompressionNone && compression != kCompressionBitFields)) {
    return false;
  }
  // A negative value other than -1 becomes larger than any pixel value here, so it yields a mask
  // with no bits set.
  const uint32_t key = static_cast<uint32_t>(image->transparent);
  const int32_t rows = static_cast<int32_t>(AbsoluteHeight(*image));
  const int64_t mask_row = DibRowSize(image->width, 1);
  const int header = kInfoHeaderSize + 4 * kMaskPaletteEntries;

  core::String mask;
  mask.SetLength(static_cast<int>(header + mask_row * rows));
  char* m = mask.Data();
  // The loop below only ORs bits in, and the header fields not written here, compression among
  // them, must be 0.
  for (int i = 0; i < mask.Length(); ++i) m[i] = 0;
  PutU32(m, kInfoHeaderSize);
  PutU32(m + 4, static_cast<uint32_t>(image->width));
  // The height keeps its sign, so mask and picture store their rows in the same order and y names
  // the same row in both.
  PutU32(m + 8, static_cast<uint32_t>(image->height));
  PutU16(m + 12, 1);  // planes
  PutU16(m + 14, 1);  // bits
  PutU32(m + 32, kMaskPaletteEntries);
  PutU32(m + kInfoHeaderSize, 0x000000);      // index 0: black
  PutU32(m + kInfoHeaderSize + 4, 0xFFFFFF);  // index 1: white

  core::String drawing = image->block;
  char* d = drawing.Data();
  const bool paletted = image->bits <= 8;
  const int64_t row = DibRowSize(image->width, image->bits);
  const int pixel_bytes = image->bits / 8;
  for (int32_t y = 0; y < rows; ++y) {
    unsigned char* mask_line = reinterpret_cast<unsigned char*>(m + header + mask_row * y);
    for (int32_t x = 0; x < image->width; ++x) {
      if (DibPixelValue(*image, x, y) != key) continue;
      // For x = 10 this sets 0x80 >> 2 = 0x20 in byte 1.
      mask_line[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
      if (!paletted) {
        char* px = d + image->pixel_offset + row * y + static_cast<int64_t>(x) * pixel_bytes;
        for (int i = 0; i < pixel_bytes; ++i) px[i] = 0;
      }
    }
  }
  // A paletted picture draws its transparent pixels black through its palette entry.
  if (paletted && key < static_cast<uint32_t>(image->colors)) {
    // The palette ends where the pixels begin, so stepping back from there finds it whether or not
    // bit-field masks precede it.
    const int64_t palette = image->pixel_offset - static_cast<int64_t>(image->entry_size) *
                                                      image->colors;
    char* entry = d + palette + static_cast<int64_t>(image->entry_size) * key;
    for (int i = 0; i < 3; ++i) entry[i] = 0;
  }
  image->mask = std::move(mask);
  image->drawing = std::move(drawing);
  image->mask_header_size = header;
  return true;
}

}  // namespace payload
