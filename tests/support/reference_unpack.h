// A plain reading of the packed-data format, one bit at a time, with no table, no word loads and
// no fast path: the yardstick that the engine's Unpack is compared with on sound, damaged and
// random blocks (unit tests and the unpack fuzzer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace test_support {

class ReferenceBits {
 public:
  ReferenceBits(const unsigned char* stream, size_t size) : stream_(stream), size_(size) {}

  // Bits of the stream not yet read; negative once a read went past the end.
  int64_t Left() const { return static_cast<int64_t>(size_) * 8 - position_; }

  // One bit; past the end a 0 bit (and the position still moves).
  uint32_t Bit() {
    const uint64_t p = position_++;
    if (p / 8 >= size_) return 0;
    return (stream_[p / 8] >> (p % 8)) & 1u;
  }

  // width bits, the first read as bit 0 of the value.
  uint32_t Bits(int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= Bit() << i;
    return v;
  }

  // The adaptive-width number; false when fewer than 2 bits are left at its start, or when its
  // prefix runs past the end of the stream.
  bool Gamma(int base, int step, uint32_t* value) {
    if (Left() < 2) return false;
    int width = base;
    for (;;) {
      if (Left() <= 0) return false;
      if (Bit() == 0) break;
      width += step;
      if (width > 32) width = 32;
    }
    *value = Bits(width);
    return true;
  }

 private:
  const unsigned char* stream_;
  size_t size_;
  uint64_t position_ = 0;  // bits read, counted from the stream's first byte (block byte 8)
};

// Unpacks the block of length bytes at data into *out; false for every failure of the format
// (*out then undefined).
inline bool ReferenceUnpack(const char* data, size_t length, std::string* out) {
  out->clear();
  const unsigned char* b = reinterpret_cast<const unsigned char*>(data);
  if (data == nullptr || length < 8) return false;
  const uint32_t magic = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  if (magic != 0x9EC72BA1u) return false;
  const int32_t u =
      static_cast<int32_t>(b[4] | b[5] << 8 | b[6] << 16 | static_cast<uint32_t>(b[7]) << 24);
  if (u < 0) return false;
  ReferenceBits bits(b + 8, length - 8);
  const uint64_t want = static_cast<uint64_t>(u);
  while (out->size() < want) {
    const uint64_t have = out->size();
    uint32_t value;
    if (bits.Bit() == 0) {
      if (!bits.Gamma(2, 2, &value)) return false;
      const uint64_t n = uint64_t{value} + 1;
      if (have + n > want || static_cast<int64_t>(n * 8) > bits.Left()) return false;
      for (uint64_t i = 0; i < n; ++i) out->push_back(static_cast<char>(bits.Bits(8)));
    } else if (bits.Bit() == 0) {
      if (!bits.Gamma(2, 1, &value)) return false;
      const uint64_t copy_length = uint64_t{value} + 4;
      if (!bits.Gamma(12, 2, &value)) return false;
      const uint64_t distance = uint64_t{value} + 4;
      if (bits.Left() < 0) return false;
      if (distance > have || copy_length > distance || have + copy_length > want) return false;
      const size_t from = static_cast<size_t>(have - distance);
      for (uint64_t i = 0; i < copy_length; ++i) out->push_back((*out)[from + i]);
    } else {
      const char byte = static_cast<char>(bits.Bits(8));
      if (!bits.Gamma(1, 1, &value)) return false;
      const uint64_t count = uint64_t{value} + 3;
      if (bits.Left() < 0) return false;
      if (have + count > want) return false;
      out->append(static_cast<size_t>(count), byte);
    }
  }
  return true;
}

}  // namespace test_support
