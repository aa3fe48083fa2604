// Checksum (the seeded sum of 32-bit little-endian words of the payload) over bytes that come in
// pieces of any length: the same value as one Checksum over all of them, without holding them.
#pragma once

#include <cstdint>

#include "core/string.h"

namespace payload {

class RunningChecksum {
 public:
  void Add(const char* p, int64_t n) {
    length_ += n;
    while (n > 0 && carried_ > 0) {
      word_[carried_++] = *p++;
      --n;
      if (carried_ == 4) {
        sum_ += WordSum(word_, 4);
        carried_ = 0;
      }
    }
    while (n >= 4) {
      const int piece = static_cast<int>(n < kStep ? n - n % 4 : kStep);
      sum_ += WordSum(p, piece);
      p += piece;
      n -= piece;
    }
    while (n > 0) {
      word_[carried_++] = *p++;
      --n;
    }
  }
  // Checksum of everything added so far.
  uint32_t Value() const {
    // The bytes of an unfinished word count one by one, as Checksum's tail does.
    return Seed() + sum_ + (core::Checksum(word_, carried_) - Seed() - carried_) +
           static_cast<uint32_t>(length_);
  }
  int64_t Length() const { return length_; }

 private:
  static constexpr int kStep = 1 << 28;  // a multiple of 4 that fits an int
  static uint32_t Seed() { return core::Checksum(nullptr, 0); }
  // The sum of the whole words of n bytes (n a multiple of 4).
  static uint32_t WordSum(const char* p, int n) {
    return core::Checksum(p, n) - Seed() - static_cast<uint32_t>(n);
  }

  uint32_t sum_ = 0;
  int64_t length_ = 0;
  char word_[4] = {0, 0, 0, 0};
  int carried_ = 0;
};

}  // namespace payload
