// Checksum (the seeded sum of 32-bit little-endian words of the payload) over bytes that come in
// pieces of any length, without holding them: RunningChecksum takes the pieces in order,
// PlacedChecksum takes them at their offsets in a whole of known length, in any order.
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

// Checksum of a whole of total bytes (total < 2^31) whose pieces are added at their offsets:
// once every byte has been added exactly once, Value() is Checksum of the whole. A byte of a
// whole word adds its value at its place in the word; the bytes of the unfinished last word add
// their signed values one by one, as Checksum's tail does.
class PlacedChecksum {
 public:
  PlacedChecksum() = default;
  explicit PlacedChecksum(int64_t total) : total_(total), tail_start_(total - total % 4) {}

  void Add(int64_t offset, const char* p, int64_t n) {
    while (n > 0 && (offset % 4 != 0 || offset >= tail_start_)) {
      AddByte(offset++, *p++);
      --n;
    }
    int64_t words = tail_start_ - offset < n ? tail_start_ - offset : n;
    words -= words % 4;
    while (words > 0) {
      const int piece = static_cast<int>(words < kStep ? words : kStep);
      sum_ += core::Checksum(p, piece) - core::Checksum(nullptr, 0) - static_cast<uint32_t>(piece);
      p += piece;
      offset += piece;
      n -= piece;
      words -= piece;
    }
    while (n > 0) {
      AddByte(offset++, *p++);
      --n;
    }
  }
  uint32_t Value() const {
    return core::Checksum(nullptr, 0) + sum_ + static_cast<uint32_t>(total_);
  }

 private:
  static constexpr int kStep = 1 << 28;  // a multiple of 4 that fits an int
  void AddByte(int64_t offset, char c) {
    if (offset >= tail_start_) {
      sum_ += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    } else {
      sum_ += static_cast<uint32_t>(static_cast<unsigned char>(c)) << (8 * (offset % 4));
    }
  }

  int64_t total_ = 0;
  int64_t tail_start_ = 0;
  uint32_t sum_ = 0;
};

}  // namespace payload
