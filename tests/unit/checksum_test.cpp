#include <gtest/gtest.h>

#include "core/string.h"

namespace core {
namespace {

TEST(Checksum, KnownValues) {
  struct Case {
    const char* bytes;
    int length;
    uint32_t sum;
  } cases[] = {
      {nullptr, 0, 0x79E2BC9Du},
      {"", 0, 0x79E2BC9Du},
      {"abc", 3, 0x79E2BDC6u},
      {"abcd", 4, 0xDE461F02u},
      {"\xFF", 1, 0x79E2BC9Du},  // -1 then +1 for the length
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Checksum(c.bytes, c.length), c.sum) << (c.bytes ? c.bytes : "(null)");
  }
}

TEST(Checksum, WordsWrapAround) {
  const unsigned char ff[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // Two words of 0xFFFFFFFF add -2 (mod 2^32), the length adds 8.
  EXPECT_EQ(Checksum(ff, 8), 0x79E2BC9Du - 2u + 8u);
}

}  // namespace
}  // namespace core
