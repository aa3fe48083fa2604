// Deterministic test data: a small xorshift generator, random byte strings made from it, and
// repeated units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace test_support {

// Deterministic pseudo-random numbers (xorshift32; the seed must not be 0).
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

 private:
  uint32_t state_;
};

// n pseudo-random bytes from seed.
inline std::string RandomBytes(size_t n, uint32_t seed) {
  Random r(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(r.Next());
  return s;
}

// unit repeated (the last copy cut) to exactly n bytes.
inline std::string Repeat(const std::string& unit, size_t n) {
  std::string s;
  while (s.size() < n) s += unit;
  s.resize(n);
  return s;
}

}  // namespace test_support
