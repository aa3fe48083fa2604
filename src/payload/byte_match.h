// Byte-run helpers shared by the packers: unaligned loads and the length of a common prefix.
#pragma once

#include <cstdint>
#include <cstring>

namespace payload {

inline uint32_t Load32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint64_t Load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Number of equal bytes at a and b, at most cap (compared eight at a time).
inline int EqualBytes(const unsigned char* a, const unsigned char* b, int cap) {
  int n = 0;
  while (n + 8 <= cap) {
    const uint64_t diff = Load64(a + n) ^ Load64(b + n);
    if (diff != 0) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      return n + (__builtin_clzll(diff) >> 3);
#else
      return n + (__builtin_ctzll(diff) >> 3);
#endif
    }
    n += 8;
  }
  while (n < cap && a[n] == b[n]) ++n;
  return n;
}

}  // namespace payload
