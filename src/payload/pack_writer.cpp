// The bit writer, the operation writer and a greedy packer for the packed-data format.
#include "payload/pack_writer.h"

#include <cstring>

#include "core/fatal.h"
#include "payload/byte_match.h"
#include "payload/packed.h"

namespace payload {
namespace {

// Packer tuning: a hash of 4 bytes heads a chain of earlier positions with the same hash; at
// most kMaxChain of them are tried, within kWindow bytes back.
constexpr int kHashBits = 20;  // at most; fewer for short inputs
constexpr int kWindow = 1 << 20;
constexpr int kMaxChain = 48;
// A match this long is taken without looking further.
constexpr int kGoodLength = 1024;

// The common-prefix length of two byte runs.
inline int MatchLength(const unsigned char* a, const unsigned char* b, int cap) {
  return EqualBytes(a, b, cap);
}

inline int Width(int base, int step, int ones) {
  const int width = base + ones * step;
  return width < kGammaMaxWidth ? width : kGammaMaxWidth;
}

int FewestOnes(uint32_t value, int base, int step) {
  int ones = 0;
  for (;;) {
    const int width = Width(base, step, ones);
    if (width >= 32 || (value >> width) == 0) return ones;
    ++ones;
  }
}

// Bits that the operations take, for choosing between them.
int CopyBits(int length, int distance) {
  return 2 + GammaBits(static_cast<uint32_t>(length - kMinCopyLength), kCopyLengthBase,
                       kCopyLengthStep) +
         GammaBits(static_cast<uint32_t>(distance - kMinCopyDistance), kCopyDistanceBase,
                   kCopyDistanceStep);
}

int RunBits(int count) {
  return 2 + 8 + GammaBits(static_cast<uint32_t>(count - kMinRunCount), kRunCountBase,
                           kRunCountStep);
}

}  // namespace

// --- BitWriter ---

void BitWriter::WriteBits(uint64_t value, int width) {
  if (width < 0 || width > 32 || (value >> width) != 0) FATAL_HERE();
  pending_ |= value << pending_bits_;
  pending_bits_ += width;
  while (pending_bits_ >= 8) {
    bytes_.push_back(static_cast<unsigned char>(pending_));
    pending_ >>= 8;
    pending_bits_ -= 8;
  }
}

void BitWriter::WriteGamma(uint32_t value, int base, int step, int prefix_ones) {
  const int ones = prefix_ones < 0 ? FewestOnes(value, base, step) : prefix_ones;
  const int width = Width(base, step, ones);
  if (width < 32 && (value >> width) != 0) FATAL_HERE();
  for (int left = ones; left > 0;) {
    const int n = left < 32 ? left : 32;
    WriteBits((uint64_t{1} << n) - 1, n);
    left -= n;
  }
  WriteBits(0, 1);
  WriteBits(value, width);
}

void BitWriter::WriteBytes(const char* bytes, int length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  bytes_.reserve(bytes_.size() + static_cast<size_t>(length > 0 ? length : 0) + 1);
  for (int i = 0; i < length; ++i) {
    // Eight bits in, one byte out: the pending bit count stays as it was.
    pending_ |= uint64_t{p[i]} << pending_bits_;
    bytes_.push_back(static_cast<unsigned char>(pending_));
    pending_ >>= 8;
  }
}

void BitWriter::FinishTo(core::String* out) {
  if (pending_bits_ > 0) bytes_.push_back(static_cast<unsigned char>(pending_));
  if (!bytes_.empty()) {
    out->Append(reinterpret_cast<const char*>(bytes_.data()), static_cast<int>(bytes_.size()));
  }
  bytes_.clear();
  pending_ = 0;
  pending_bits_ = 0;
}

int GammaBits(uint32_t value, int base, int step) {
  const int ones = FewestOnes(value, base, step);
  return ones + 1 + Width(base, step, ones);
}

// --- PackedStreamWriter ---

void PackedStreamWriter::Literal(const char* bytes, int n) {
  bits_.WriteBit(false);
  bits_.WriteGamma(static_cast<uint32_t>(n - 1), kLiteralCountBase, kLiteralCountStep);
  bits_.WriteBytes(bytes, n);
}

void PackedStreamWriter::Copy(uint64_t length, uint64_t distance) {
  bits_.WriteBit(true);
  bits_.WriteBit(false);
  bits_.WriteGamma(static_cast<uint32_t>(length - kMinCopyLength), kCopyLengthBase,
                   kCopyLengthStep);
  bits_.WriteGamma(static_cast<uint32_t>(distance - kMinCopyDistance), kCopyDistanceBase,
                   kCopyDistanceStep);
}

void PackedStreamWriter::Run(unsigned char byte, uint64_t count) {
  bits_.WriteBit(true);
  bits_.WriteBit(true);
  bits_.WriteBits(byte, 8);
  bits_.WriteGamma(static_cast<uint32_t>(count - kMinRunCount), kRunCountBase, kRunCountStep);
}

core::String PackedStreamWriter::Finish(int32_t unpacked_length) {
  const uint32_t u = static_cast<uint32_t>(unpacked_length);
  unsigned char head[kPackedHeadSize];
  for (int i = 0; i < 4; ++i) {
    head[i] = static_cast<unsigned char>(kPackedMagic >> (8 * i));
    head[4 + i] = static_cast<unsigned char>(u >> (8 * i));
  }
  core::String block(reinterpret_cast<const char*>(head), kPackedHeadSize);
  bits_.FinishTo(&block);
  return block;
}

// --- Pack ---

namespace {

// The best operation found at one position: a run when distance is 0, else a copy; none when
// gain (bits saved against literal bytes) is not positive.
struct Choice {
  int64_t gain = 0;  // 64 bits: a run of the whole input may be longer than 2^28 bytes
  int length = 0;
  int distance = 0;
};

// Greedy parse with one step of lazy evaluation over a hash chain of 4-byte prefixes.
class Packer {
 public:
  Packer(const unsigned char* s, int length)
      : s_(s), length_(length), hash_shift_(32 - HashBits(length)),
        head_(size_t{1} << HashBits(length), -1),
        prev_(static_cast<size_t>(length < kWindow ? length : kWindow), -1) {}

  core::String Run() {
    PackedStreamWriter writer;
    int literal_start = 0;  // first byte not yet written
    int i = 0;
    Choice here = Find(i);
    while (i < length_) {
      if (here.gain <= 0) {
        Insert(i);
        ++i;
        if (i < length_) here = Find(i);
        continue;
      }
      // A clearly better operation one byte on is worth a literal byte.
      if (here.length < kGoodLength && i + 1 < length_) {
        Insert(i);
        const Choice next = Find(i + 1);
        if (next.gain > here.gain + 9) {
          ++i;
          here = next;
          continue;
        }
        Emit(&writer, &literal_start, i, here);
        for (int end = i + here.length, j = i + 1; j < end; ++j) Insert(j);
      } else {
        Emit(&writer, &literal_start, i, here);
        for (int end = i + here.length, j = i; j < end; ++j) Insert(j);
      }
      i += here.length;
      if (i < length_) here = Find(i);
    }
    if (literal_start < length_) {
      writer.Literal(reinterpret_cast<const char*>(s_) + literal_start, length_ - literal_start);
    }
    return writer.Finish(length_);
  }

 private:
  static int HashBits(int length) {
    int bits = 12;
    while (bits < kHashBits && (1 << bits) < length) ++bits;
    return bits;
  }

  uint32_t Hash(int pos) const { return (Load32(s_ + pos) * 2654435761u) >> hash_shift_; }

  // A ring of kWindow entries; a shorter input never wraps it, so it needs only length entries.
  int32_t& Prev(int pos) { return prev_[static_cast<size_t>(pos & (kWindow - 1))]; }

  void Insert(int pos) {
    if (pos + 4 > length_) return;
    int32_t& bucket = head_[Hash(pos)];
    Prev(pos) = bucket;
    bucket = pos;
  }

  Choice Find(int i) {
    Choice best;
    int run = 1;
    while (i + run < length_ && s_[i + run] == s_[i]) ++run;
    if (run >= kMinRunCount) {
      best.gain = 8 * static_cast<int64_t>(run) - RunBits(run);
      best.length = run;
    }
    if (i + 4 > length_ || best.length >= kGoodLength) return best;
    const uint32_t prefix = Load32(s_ + i);
    const int left = length_ - i;
    int candidate = head_[Hash(i)];
    for (int tries = kMaxChain; candidate >= 0 && tries > 0; --tries) {
      const int distance = i - candidate;
      if (distance > kWindow - 1) break;
      const int cap = distance < left ? distance : left;
      if (distance >= kMinCopyDistance && cap > best.length && Load32(s_ + candidate) == prefix &&
          s_[candidate + best.length] == s_[i + best.length]) {
        const int n = MatchLength(s_ + candidate, s_ + i, cap);
        const int64_t gain = 8 * static_cast<int64_t>(n) - CopyBits(n, distance);
        if (n >= kMinCopyLength && gain > best.gain) {
          best.gain = gain;
          best.length = n;
          best.distance = distance;
          if (n >= kGoodLength) break;
        }
      }
      candidate = Prev(candidate);
    }
    return best;
  }

  void Emit(PackedStreamWriter* writer, int* literal_start, int i, const Choice& choice) {
    if (*literal_start < i) {
      writer->Literal(reinterpret_cast<const char*>(s_) + *literal_start, i - *literal_start);
    }
    if (choice.distance == 0) {
      writer->Run(s_[i], static_cast<uint64_t>(choice.length));
    } else {
      writer->Copy(static_cast<uint64_t>(choice.length), static_cast<uint64_t>(choice.distance));
    }
    *literal_start = i + choice.length;
  }

  const unsigned char* const s_;
  const int length_;
  const int hash_shift_;
  std::vector<int32_t> head_;
  std::vector<int32_t> prev_;
};

}  // namespace

core::String Pack(const char* data, int length) {
  if (length <= 0 || data == nullptr) return PackedStreamWriter().Finish(0);
  return Packer(reinterpret_cast<const unsigned char*>(data), length).Run();
}

}  // namespace payload
