// Reading ICO files for the uninstaller's icon and building the icon-group directory.
#include "install/icon_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace install {
namespace {

using core::String;

std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

void Put16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

struct TestImage {
  uint8_t width;
  uint8_t height;
  uint16_t bit_count;
  std::string bytes;
};

// An ICO file with the images stored behind the directory in order.
std::string MakeIco(uint16_t type, const TestImage* images, int count) {
  std::string out;
  Put16(&out, 0);
  Put16(&out, type);
  Put16(&out, static_cast<uint32_t>(count));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(count);
  for (int i = 0; i < count; ++i) {
    out.push_back(static_cast<char>(images[i].width));
    out.push_back(static_cast<char>(images[i].height));
    out.push_back(0);  // colour count
    out.push_back(0);  // reserved
    Put16(&out, 1);    // planes
    Put16(&out, images[i].bit_count);
    Put32(&out, static_cast<uint32_t>(images[i].bytes.size()));
    Put32(&out, offset);
    offset += static_cast<uint32_t>(images[i].bytes.size());
  }
  for (int i = 0; i < count; ++i) out += images[i].bytes;
  return out;
}

String ToString(const std::string& s) { return String(s.data(), static_cast<int>(s.size())); }

const TestImage kTwoImages[] = {
    {16, 16, 32, std::string("first image\0bytes", 17)},
    {32, 32, 8, "second"},
};

TEST(IconFileTest, ReadsEveryImageAndBuildsTheGroup) {
  IconFile icons;
  ASSERT_TRUE(ParseIconFile(ToString(MakeIco(1, kTwoImages, 2)), &icons));
  EXPECT_EQ(icons.type, 1);
  ASSERT_EQ(icons.images.Count(), 2);
  EXPECT_EQ(Bytes(icons.images[0].bytes), kTwoImages[0].bytes);
  EXPECT_EQ(Bytes(icons.images[1].bytes), kTwoImages[1].bytes);
  EXPECT_EQ(icons.images[1].entry.width, 32);
  EXPECT_EQ(icons.images[1].entry.bit_count, 8);
  EXPECT_EQ(icons.images[1].entry.byte_size, 6u);
  EXPECT_EQ(icons.images[1].entry.offset, 6u + 32u + 17u);

  std::string group;
  Put16(&group, 0);
  Put16(&group, 1);
  Put16(&group, 2);
  const std::string ico = MakeIco(1, kTwoImages, 2);
  for (int i = 0; i < 2; ++i) {
    group += ico.substr(6 + 16 * i, 12);  // the entry without its offset
    Put16(&group, static_cast<uint32_t>(5 + i));
  }
  EXPECT_EQ(Bytes(BuildIconGroup(icons, 5)), group);
}

TEST(IconFileTest, CursorFilesAndEmptyFilesAreAccepted) {
  IconFile cursor;
  ASSERT_TRUE(ParseIconFile(ToString(MakeIco(2, kTwoImages, 1)), &cursor));
  EXPECT_EQ(cursor.type, 2);
  ASSERT_EQ(cursor.images.Count(), 1);
  // The group is always of type 1: cursors are written as icons.
  EXPECT_EQ(Bytes(BuildIconGroup(cursor, 1)).substr(0, 6), std::string("\0\0\1\0\1\0", 6));

  IconFile empty;
  ASSERT_TRUE(ParseIconFile(ToString(MakeIco(1, nullptr, 0)), &empty));
  EXPECT_EQ(empty.images.Count(), 0);
  EXPECT_EQ(Bytes(BuildIconGroup(empty, 1)), std::string("\0\0\1\0\0\0", 6));
}

TEST(IconFileTest, RejectsBadHeaders) {
  const std::string good = MakeIco(1, kTwoImages, 2);
  std::string reserved = good;
  reserved[0] = 1;
  std::string type0 = good;
  type0[2] = 0;
  std::string type3 = good;
  type3[2] = 3;
  const char* const names[] = {"reserved", "type 0", "type 3"};
  const std::string files[] = {reserved, type0, type3};
  for (int i = 0; i < 3; ++i) {
    IconFile icons;
    EXPECT_FALSE(ParseIconFile(ToString(files[i]), &icons)) << names[i];
  }
}

TEST(IconFileTest, CountLimitIsAThousand) {
  // 1000 images of one byte each are accepted, 1001 are not (whatever the data holds).
  std::string images[2];
  for (int n = 1000; n <= 1001; ++n) {
    std::string out;
    Put16(&out, 0);
    Put16(&out, 1);
    Put16(&out, static_cast<uint32_t>(n));
    const uint32_t data = 6 + 16 * static_cast<uint32_t>(n);
    for (int i = 0; i < n; ++i) {
      out.append(8, '\0');
      Put32(&out, 1);
      Put32(&out, data + static_cast<uint32_t>(i));
    }
    out.append(static_cast<size_t>(n), 'x');
    images[n - 1000] = out;
  }
  IconFile icons;
  EXPECT_TRUE(ParseIconFile(ToString(images[0]), &icons));
  EXPECT_EQ(icons.images.Count(), 1000);
  EXPECT_FALSE(ParseIconFile(ToString(images[1]), &icons));
}

TEST(IconFileTest, ShortReadsFail) {
  const std::string good = MakeIco(1, kTwoImages, 2);
  IconFile icons;
  // Every cut of the file, in the header, the directory or the last image, falls short.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    EXPECT_FALSE(ParseIconFile(ToString(good.substr(0, cut)), &icons)) << cut;
  }
  // An entry whose image lies beyond the end, also when offset + size wraps 32 bits.
  std::string far = good;
  far[6 + 12] = static_cast<char>(0xF0);  // first offset low byte
  far[6 + 15] = static_cast<char>(0x7F);
  EXPECT_FALSE(ParseIconFile(ToString(far), &icons));
  std::string wrap = good;
  for (int i = 0; i < 4; ++i) wrap[6 + 8 + i] = static_cast<char>(0xFF);  // byte size 2^32 - 1
  EXPECT_FALSE(ParseIconFile(ToString(wrap), &icons));
}

}  // namespace
}  // namespace install
