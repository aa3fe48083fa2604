// The writing side of the packed-data format (see payload/packed.h): a bit writer, a writer of
// single operations for building streams by hand, and a packer that turns bytes into a block
// that Unpack restores.
#pragma once

#include <cstdint>
#include <vector>

#include "core/string.h"

namespace payload {

// Collects bits least significant first: bit p of the stream is bit (p mod 8) of byte p / 8.
class BitWriter {
 public:
  // Appends the low width bits of value (width 0..32), bit 0 first. Higher bits must be 0.
  void WriteBits(uint64_t value, int width);
  void WriteBit(bool bit) { WriteBits(bit ? 1 : 0, 1); }
  // Appends an adaptive-width number: prefix_ones 1 bits, a 0 bit, then value in
  // min(base + prefix_ones * step, 32) bits. prefix_ones < 0 takes the fewest ones that fit
  // value. A value that does not fit the width is an internal error.
  void WriteGamma(uint32_t value, int base, int step, int prefix_ones = -1);
  // Appends whole bytes (8 bits each, in order).
  void WriteBytes(const char* bytes, int length);
  // Bits written so far.
  int64_t BitCount() const { return static_cast<int64_t>(bytes_.size()) * 8 + pending_bits_; }
  // Appends the bits to out as bytes, the last one padded with 0 bits, and empties the writer.
  void FinishTo(core::String* out);

 private:
  std::vector<unsigned char> bytes_;
  uint64_t pending_ = 0;
  int pending_bits_ = 0;  // 0..7 between calls
};

// Bits a Gamma number of that value takes with the fewest prefix ones.
int GammaBits(uint32_t value, int base, int step);

// Writes the operations of a packed stream one at a time, unchecked, so that tests can build
// sound and damaged blocks alike.
class PackedStreamWriter {
 public:
  // Selector 0 and the count n - 1 (n >= 1), then the n bytes.
  void Literal(const char* bytes, int n);
  // Selector 1 0, Gamma(length - 4), Gamma(distance - 4); length, distance >= 4.
  void Copy(uint64_t length, uint64_t distance);
  // Selector 1 1, the byte, Gamma(count - 3); count >= 3.
  void Run(unsigned char byte, uint64_t count);
  // The raw bits, for fields that the operations above cannot express.
  BitWriter& bits() { return bits_; }
  // The whole block: the magic, unpacked_length and the stream; empties the writer.
  core::String Finish(int32_t unpacked_length);

 private:
  BitWriter bits_;
};

// Packs length bytes into a block that Unpack turns back into exactly those bytes (greedy
// matching over a hash chain, runs for repeated bytes). length 0 gives the 8-byte head.
core::String Pack(const char* data, int length);

}  // namespace payload
