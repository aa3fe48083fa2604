// Bytes for the archive reader's tests: a core::String of a std::string, and contents that pack
// to something but not to nothing.
#pragma once

#include <cstdint>
#include <string>

#include "core/string.h"

namespace payload {
namespace test_bytes {

inline core::String Bytes(const std::string& s) {
  return core::String(s.data(), static_cast<int>(s.size()));
}

// Pseudo-random bytes with a stretch of text in every thousand, so that packing has work.
inline std::string Noise(int size, uint32_t seed) {
  std::string out;
  uint32_t x = seed;
  for (int i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    out.push_back(i % 1000 < 300 ? static_cast<char>('a' + i % 7) : static_cast<char>(x >> 24));
  }
  return out;
}

}  // namespace test_bytes
}  // namespace payload
