// Seeded sum of 32-bit words: the payload checksum and the hash of String keys.
#include <cstring>

#include "core/string.h"

namespace core {

uint32_t Checksum(const void* data, int length) {
  uint32_t sum = 0x79E2BC9Du;
  if (data == nullptr || length <= 0) return sum;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  const int words = length / 4;
  for (int i = 0; i < words; ++i, p += 4) {
    sum += static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
  for (int i = 0; i < length % 4; ++i) {
    sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(p[i])));
  }
  return sum + static_cast<uint32_t>(length);
}

}  // namespace core
