// The packed DIB reader, the BMP file form of the background picture and the transparency mask.
#include "payload/dib_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace payload {
namespace {

// Writes the low byte first, as DIB and BMP fields are stored. Bits above the lower 16 are
// dropped.
void Put16(std::string* b, uint32_t v) {
  b->push_back(static_cast<char>(v & 0xFF));
  b->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Reads from the highest byte down, the reverse of Put32. The unsigned char cast keeps a byte such
// as 0xFF from being sign-extended over the bytes already gathered. The string must reach at least
// to at + 3.
uint32_t Get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// An information-header DIB: palette of palette_entries (BGRx) and rows of raw pixel bytes (each
// padded to 4 bytes here).
std::string InfoDib(int32_t width, int32_t height, int bits, uint32_t colors_used,
                    uint32_t compression, const std::vector<uint32_t>& palette,
                    const std::vector<std::string>& rows) {
  std::string b;
  // The 40-byte header. Tests below read fields by offset (width at 4, height at 8, colours used
  // at 32), and the palette starts at 40, so the order of these calls is fixed.
  Put32(&b, 40);
  Put32(&b, static_cast<uint32_t>(width));
  // A negative height marks rows stored top-down; the cast keeps its bits, so -2 is written as
  // 0xFFFFFFFE.
  Put32(&b, static_cast<uint32_t>(height));
  Put16(&b, 1);
  Put16(&b, static_cast<uint32_t>(bits));
  Put32(&b, compression);
  Put32(&b, 0);  // image size
  Put32(&b, 2835);
  Put32(&b, 2835);
  Put32(&b, colors_used);
  Put32(&b, 0);
  // With bit fields, three colour masks stand between header and pixels. These 12 bytes are why
  // the 16-bit case expects its pixels at 52 and not 40.
  if (compression == 3) {
    Put32(&b, 0xF800);
    Put32(&b, 0x07E0);
    Put32(&b, 0x001F);
  }
  // Writes just the entries passed in, whatever colors_used says, so a test can build a header
  // that promises more palette than the block holds.
  for (uint32_t c : palette) Put32(&b, c);
  // Each row is taken by copy because it is padded: "abcdef" grows from 6 to 8 bytes.
  for (std::string row : rows) {
    while (row.size() % 4 != 0) row.push_back('\0');
    b += row;
  }
  return b;
}

// The older 12-byte header has 16-bit sizes and palette entries of 3 bytes instead of 4. Unlike
// InfoDib it does not pad, so pixels must already come in rows of a multiple of 4 bytes.
std::string CoreDib(int width, int height, int bits, int entries, const std::string& pixels) {
  std::string b;
  Put32(&b, 12);
  Put16(&b, static_cast<uint32_t>(width));
  Put16(&b, static_cast<uint32_t>(height));
  Put16(&b, 1);
  Put16(&b, static_cast<uint32_t>(bits));
  b.append(static_cast<size_t>(entries) * 3, '\x40');
  return b + pixels;
}

// Passes the length explicitly, since the blocks contain zero bytes that would end a C string
// early.
bool Load(const std::string& bytes, DibImage* image) {
  return LoadPackedDib(bytes.data(), static_cast<int>(bytes.size()), image);
}

TEST(DibImage, ReadsCoreAndInformationHeadersWithTheirPalettes) {
  const std::string row8(4, '\x01');
  // pixel_offset is the header plus any masks plus the palette: 12 + 768 for 256 core entries, and
  // 40 + 12 for three used colours. A colour count of 0 means all that the depth allows, so 1-bit
  // gives 2 colours and offset 48, while 24-bit has no palette at all.
  struct Case {
    const char* name;
    std::string bytes;
    int32_t width, height;
    int bits, colors, entry, pixel_offset;
  } cases[] = {
      {"core 8-bit", CoreDib(4, 2, 8, 256, row8 + row8), 4, 2, 8, 256, 3, 12 + 3 * 256},
      {"core 24-bit", CoreDib(1, 1, 24, 0, std::string(4, 'p')), 1, 1, 24, 0, 3, 12},
      {"info 24-bit", InfoDib(2, 2, 24, 0, 0, {}, {"abcdef", "ghijkl"}), 2, 2, 24, 0, 4, 40},
      {"info 4-bit, 3 colours used", InfoDib(3, 1, 4, 3, 0, {1, 2, 3}, {"\x12\x30"}), 3, 1, 4, 3,
       4, 40 + 12},
      {"info 1-bit, all colours", InfoDib(8, 1, 1, 0, 0, {0, 0xFFFFFF}, {"\xF0"}), 8, 1, 1, 2, 4,
       48},
      {"bit fields 16-bit", InfoDib(2, 1, 16, 0, 3, {}, {"abcd"}), 2, 1, 16, 0, 4, 52},
      {"top-down", InfoDib(2, -2, 32, 0, 0, {}, {"abcdefgh", "ijklmnop"}), 2, -2, 32, 0, 4, 40},
  };
  for (const Case& c : cases) {
    DibImage image;
    ASSERT_TRUE(Load(c.bytes, &image)) << c.name;
    EXPECT_EQ(image.width, c.width) << c.name;
    EXPECT_EQ(image.height, c.height) << c.name;
    EXPECT_EQ(image.bits, c.bits) << c.name;
    EXPECT_EQ(image.colors, c.colors) << c.name;
    EXPECT_EQ(image.entry_size, c.entry) << c.name;
    EXPECT_EQ(image.pixel_offset, c.pixel_offset) << c.name;
    // The block is kept byte for byte, header included.
    EXPECT_EQ(std::string(image.block.Text(), image.block.Length()), c.bytes) << c.name;
  }
  // Rows are rounded up to whole 4-byte units: 3 pixels of 24 bits are 9 bytes and take 12, and 33
  // single bits are 5 bytes and take 8.
  EXPECT_EQ(DibRowSize(3, 24), 12);
  EXPECT_EQ(DibRowSize(1, 1), 4);
  EXPECT_EQ(DibRowSize(33, 1), 8);
  EXPECT_EQ(DibRowSize(5, 4), 4);
}

TEST(DibImage, RefusesOtherHeadersShortBlocksAndPixelsBeyondTheBlock) {
  std::string v5 = InfoDib(2, 2, 24, 0, 0, {}, {"abcdef", "ghijkl"});
  v5[0] = static_cast<char>(124);  // a version 5 header
  const std::string whole = InfoDib(2, 2, 24, 0, 0, {}, {"abcdef", "ghijkl"});
  // Several rows have a well-formed header and fail only on size. The twelve bytes are a complete
  // core header with no pixels behind it; the 8-bit palette with count 0 needs 256 entries, 1024
  // bytes, but only two are there; the block short of a row has 48 of its 56 bytes.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"version 5 header", v5},
      {"twelve bytes", std::string("\x0C\0\0\0\x01\0\x01\0\x01\0\x18\0", 12)},
      {"nothing", std::string()},
      {"a BMP file with its file header", "BM" + std::string(12, '\0') + whole},
      {"one pixel row missing", whole.substr(0, whole.size() - 8)},
      {"palette beyond the block", InfoDib(2, 1, 8, 0, 0, {1, 2}, {"ab"})},
      {"no width", InfoDib(0, 2, 24, 0, 0, {}, {"", ""})},
      {"no height", InfoDib(2, 0, 24, 0, 0, {}, {})},
      {"a huge colour count", InfoDib(2, 1, 8, 0x7FFFFFFF, 0, {}, {"ab"})},
      // Rows × row size beyond any block (and beyond 64 bits when multiplied carelessly).
      {"a huge width and height", InfoDib(0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 0, {}, {"abcd"})},
  };
  for (const Case& c : cases) {
    DibImage image;
    // The transparent value belongs to the caller, who sets it before loading. A failed load
    // clears what describes the picture but must leave this alone.
    image.transparent = 7;
    EXPECT_FALSE(Load(c.bytes, &image)) << c.name;
    EXPECT_TRUE(image.IsEmpty()) << c.name;
    EXPECT_EQ(image.width, 0) << c.name;
    EXPECT_EQ(image.transparent, 7) << c.name;  // the caller's value stays
  }
}

TEST(DibImage, TheBmpFileIsTheBlockBehindItsFileHeaderAndReadsBackTheSame) {
  DibImage image;
  // 40 bytes of header, 64 of palette and one row padded to 4 make 108, so the file below is 122
  // bytes long.
  const std::string dib = InfoDib(4, 1, 4, 0, 0, std::vector<uint32_t>(16, 0x112233), {"\x01\x23"});
  ASSERT_TRUE(Load(dib, &image));
  const core::String file = BmpFileBytes(image);
  const std::string bytes(file.Text(), file.Length());
  ASSERT_EQ(bytes.size(), dib.size() + 14);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(Get32(bytes, 2), dib.size() + 14);            // file size
  EXPECT_EQ(Get32(bytes, 6), 0u);                         // two reserved words
  EXPECT_EQ(Get32(bytes, 10), 40u + 16 * 4 + 14);         // pixel offset in the file
  EXPECT_EQ(bytes.substr(14), dib);

  DibImage back;
  ASSERT_TRUE(LoadBmpFileBytes(file, &back));
  EXPECT_EQ(back.block, image.block);
  // The offset in the file counts its 14-byte header, the one in the image does not: 118 there is
  // 104 here.
  EXPECT_EQ(back.pixel_offset, image.pixel_offset);
  EXPECT_EQ(back.width, 4);

  EXPECT_TRUE(BmpFileBytes(DibImage()).IsEmpty());
  // Only a file that begins with "BM" and its 14-byte header is taken.
  std::string wrong = bytes;
  wrong[1] = 'A';
  EXPECT_FALSE(LoadBmpFileBytes(core::String(wrong.data(), static_cast<int>(wrong.size())), &back));
  // back held a good picture from the load above, so this shows that a refused file also empties
  // an image already in use.
  EXPECT_TRUE(back.IsEmpty());
  // The right two letters, but shorter than the 14 bytes of the file header.
  EXPECT_FALSE(LoadBmpFileBytes(core::String("BM\x10"), &back));
}

TEST(DibImage, PixelValuesAsTheTransparentValueIsCompared) {
  // Row 0 is the first row stored in the block, whichever way up the picture is shown.
  DibImage image;
  ASSERT_TRUE(Load(InfoDib(3, 2, 24, 0, 0, {},
                           {"\x11\x22\x33\x44\x55\x66\x77\x88\x99",
                            std::string("\xAA\xBB\xCC\0\0\0\1\2\3", 9)}),
                   &image));
  EXPECT_EQ(DibPixelValue(image, 0, 0), 0x112233u);  // blue × 65536 + green × 256 + red
  EXPECT_EQ(DibPixelValue(image, 2, 0), 0x778899u);
  EXPECT_EQ(DibPixelValue(image, 0, 1), 0xAABBCCu);
  ASSERT_TRUE(Load(InfoDib(2, 1, 16, 0, 0, {}, {std::string("\x34\x12\xFF\x00", 4)}), &image));
  // The bytes 0x34 0x12 give 0x3412, while the pixel as a little-endian number would be 0x1234. A
  // transparent value for a 16-bit picture has to be given in this order.
  EXPECT_EQ(DibPixelValue(image, 0, 0), 0x3412u);  // two bytes high-first
  EXPECT_EQ(DibPixelValue(image, 1, 0), 0xFF00u);
  ASSERT_TRUE(Load(InfoDib(3, 1, 4, 0, 0, std::vector<uint32_t>(16, 0), {"\x5A\xC0"}), &image));
  // The left pixel of a pair is the high half of the byte: 0x5A holds 5 and then 10.
  EXPECT_EQ(DibPixelValue(image, 0, 0), 5u);
  EXPECT_EQ(DibPixelValue(image, 1, 0), 10u);
  EXPECT_EQ(DibPixelValue(image, 2, 0), 12u);
  ASSERT_TRUE(Load(InfoDib(10, 1, 1, 0, 0, {0, 0xFFFFFF}, {"\x81\x40"}), &image));
  // The leftmost pixel is the highest bit. 0x81 sets pixels 0 and 7, and 0x40 in the second byte
  // sets pixel 9.
  EXPECT_EQ(DibPixelValue(image, 0, 0), 1u);
  EXPECT_EQ(DibPixelValue(image, 1, 0), 0u);
  EXPECT_EQ(DibPixelValue(image, 7, 0), 1u);
  EXPECT_EQ(DibPixelValue(image, 9, 0), 1u);
}

// The mask's bit for a pixel (rows in the block's order).
int MaskBit(const DibImage& image, int x, int y) {
  // The mask has one bit per pixel whatever the depth of the picture, so its rows are shorter: 9
  // pixels need 2 bytes, padded to 4. Pixel 8 is the top bit of the second byte.
  const int row = static_cast<int>(DibRowSize(image.width, 1));
  const auto* m = reinterpret_cast<const unsigned char*>(image.mask.Text() +
                                                         image.mask_header_size + row * y);
  return (m[x / 8] >> (7 - x % 8)) & 1;
}

TEST(DibImage, TheMaskIsWhiteWhereThePixelIsTheTransparentValue) {
  // An 8-bit picture: index 5 is transparent. The second pass draws it black through its
  // palette entry; the pixels themselves stay.
  std::vector<uint32_t> palette(8, 0x00808080);
  palette[5] = 0x00FF00FF;
  DibImage paletted;
  // Set before Load, which keeps it; BuildTransparency then compares each pixel value with it.
  paletted.transparent = 5;
  ASSERT_TRUE(Load(InfoDib(9, 2, 8, 8, 0, palette,
                           {std::string("\x05\x01\x05\x05\x02\x03\x04\x05\x00", 9),
                            std::string("\x00\x00\x00\x00\x00\x00\x00\x00\x05", 9)}),
                   &paletted));
  ASSERT_TRUE(BuildTransparency(&paletted));
  const std::string mask(paletted.mask.Text(), paletted.mask.Length());
  EXPECT_EQ(Get32(mask, 0), 40u);
  EXPECT_EQ(Get32(mask, 4), 9u);
  EXPECT_EQ(Get32(mask, 8), 2u);
  EXPECT_EQ(Get32(mask, 32), 2u);              // two colours
  EXPECT_EQ(Get32(mask, 40), 0x000000u);       // black
  EXPECT_EQ(Get32(mask, 44), 0xFFFFFFu);       // white
  EXPECT_EQ(paletted.mask_header_size, 48);
  // 48 bytes of header and two-colour palette, then two rows of 4 bytes. The width of 9 makes each
  // row spill into a second mask byte.
  EXPECT_EQ(mask.size(), 48u + 2 * 4);
  const int expected_row0[] = {1, 0, 1, 1, 0, 0, 0, 1, 0};
  for (int x = 0; x < 9; ++x) EXPECT_EQ(MaskBit(paletted, x, 0), expected_row0[x]) << x;
  for (int x = 0; x < 8; ++x) EXPECT_EQ(MaskBit(paletted, x, 1), 0) << x;
  EXPECT_EQ(MaskBit(paletted, 8, 1), 1);
  const std::string drawing(paletted.drawing.Text(), paletted.drawing.Length());
  // Entry 5 starts at 40 + 5 * 4, that is 60. Blackening one entry changes every pixel with that
  // index without touching a pixel byte.
  EXPECT_EQ(Get32(drawing, 40 + 5 * 4), 0u);            // the transparent entry is black
  EXPECT_EQ(Get32(drawing, 40 + 4 * 4), 0x00808080u);   // the others stay
  EXPECT_EQ(drawing.substr(paletted.pixel_offset),
            std::string(paletted.block.Text() + paletted.pixel_offset,
                        paletted.block.Length() - paletted.pixel_offset));
  // The picture itself (what is saved for the uninstaller) is unchanged.
  EXPECT_EQ(Get32(std::string(paletted.block.Text(), paletted.block.Length()), 40 + 5 * 4),
            0x00FF00FFu);

  // A 24-bit picture has no palette: its transparent pixels are blackened in the drawing copy.
  DibImage rgb;
  rgb.transparent = 0xFF00FF;  // blue 0xFF, green 0, red 0xFF
  ASSERT_TRUE(Load(InfoDib(2, 1, 24, 0, 0, {}, {std::string("\xFF\x00\xFF\x10\x20\x30", 6)}),
                   &rgb));
  ASSERT_TRUE(BuildTransparency(&rgb));
  EXPECT_EQ(MaskBit(rgb, 0, 0), 1);
  EXPECT_EQ(MaskBit(rgb, 1, 0), 0);
  // The first pixel matched and became three zero bytes; its neighbour is copied unchanged.
  EXPECT_EQ(std::string(rgb.drawing.Text() + 40, 6), std::string("\0\0\0\x10\x20\x30", 6));

  DibImage plain;
  ASSERT_TRUE(Load(InfoDib(2, 1, 24, 0, 0, {}, {"abcdef"}), &plain));
  // A freshly made image has no transparent value, so the call returns false and builds no mask.
  EXPECT_FALSE(BuildTransparency(&plain));  // no transparent value
  EXPECT_TRUE(plain.mask.IsEmpty());
}

}  // namespace
}  // namespace payload
