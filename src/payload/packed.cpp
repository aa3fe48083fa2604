// The unpacker of the packed-data format, and the scrambling of the settings block.
//
// The unpacker is a hot path, and it ships in a 32-bit engine: the fast path reads the stream as
// 32-bit words at a byte pointer and a bit offset (no bit buffer to refill), takes the start of
// most operations from one table look-up, and moves literal runs and copies as whole 32-bit
// words; the operations it does not take (very wide numbers, the stream's last bytes) go through
// a general reader. The output is one block of exactly U bytes (plus a few bytes of slack for
// the word-wise stores) that becomes the result String without a further copy. This file is
// built for speed even where the rest of the engine is built for size; only the general reader,
// which few operations reach, is built for size (cold).
#include "payload/packed.h"

#include <climits>
#include <cstring>

#include "core/fatal.h"

// The hot helpers are inlined whatever the optimisation level of the build.
#if defined(__GNUC__)
#define VANTORELL_HOT_INLINE inline __attribute__((always_inline))
#define VANTORELL_RARE(condition) __builtin_expect(!!(condition), 0)
// One copy of a function for all its callers: not inlined into them, nor cloned for the
// arguments one of them passes.
#if defined(__clang__)
#define VANTORELL_ONE_COPY __attribute__((noinline))
#else
#define VANTORELL_ONE_COPY __attribute__((noinline, noclone))
#endif
#else
#define VANTORELL_HOT_INLINE inline
#define VANTORELL_RARE(condition) (condition)
#define VANTORELL_ONE_COPY
#endif

namespace payload {
namespace {

// Bytes allocated behind the U output bytes so that copies, runs and literals may store whole
// words.
constexpr uint32_t kOutputSlack = 32;

// Output that a stream of B bytes is expected to produce at most when reserved at once: up to
// kPlausibleRatio * B + kPlausibleExtra. Larger claims (highly repetitive data, or a damaged or
// absurd U) are first checked by a pass that produces nothing, so that a U the stream does not
// back never reserves memory.
constexpr uint64_t kPlausibleRatio = 16;
constexpr uint64_t kPlausibleExtra = 64u << 10;

// Bytes between the end of the output and the start of the stream when a block is unpacked in
// place (beyond what the larger of the two needs): kInPlaceMargin plus a share of the stream's
// length, what lets the output run ahead of the stream in a block whose later part packs worse
// than its earlier part. A sixteenth was enough for every block of mixed data tried (text,
// records, noise and zeros in 64 KiB pieces); a thirty-second was not.
constexpr uint64_t kInPlaceMargin = 64u << 10;
constexpr uint64_t kInPlaceShare = 16;

// The start of most operations (selector and first number of a literal run or a copy) fits in
// kHeadBits bits; a table indexed by them gives the operation at once. An entry holds the bits
// taken (bits 0-3; 0: decode bit by bit), the kind (bits 4-5) and the literal count (at most 64)
// or copy length (at most 19) in bits 8-15.
constexpr int kHeadBits = 10;
enum Kind : uint32_t { kLiteralRun = 0, kCopy = 1, kRun = 2 };

struct HeadTable {
  uint16_t entry[1 << kHeadBits];
};

constexpr uint16_t HeadEntry(uint32_t bits, Kind kind, uint32_t value) {
  return static_cast<uint16_t>(bits | kind << 4 | value << 8);
}

constexpr uint32_t HeadBits(uint32_t head) { return head & 0xF; }
constexpr uint32_t HeadKind(uint32_t head) { return (head >> 4) & 0x3; }
constexpr uint32_t HeadValue(uint32_t head) { return head >> 8; }

constexpr HeadTable MakeHeadTable() {
  HeadTable table{};
  for (uint32_t code = 0; code < (1u << kHeadBits); ++code) {
    const bool copy = (code & 1) != 0;
    if (copy && (code & 2) != 0) continue;  // a run: rare, decoded bit by bit
    const uint32_t selector_bits = copy ? 2 : 1;
    const int base = copy ? kCopyLengthBase : kLiteralCountBase;
    const int step = copy ? kCopyLengthStep : kLiteralCountStep;
    uint32_t ones = 0;
    while (selector_bits + ones < kHeadBits && ((code >> (selector_bits + ones)) & 1) != 0) ++ones;
    const uint32_t width = static_cast<uint32_t>(base) + ones * static_cast<uint32_t>(step);
    const uint32_t bits = selector_bits + ones + 1 + width;
    if (bits > kHeadBits) continue;
    const uint32_t value = (code >> (selector_bits + ones + 1)) & ((1u << width) - 1);
    table.entry[code] = copy ? HeadEntry(bits, kCopy, value + kMinCopyLength)
                             : HeadEntry(bits, kLiteralRun, value + 1);
  }
  return table;
}

constexpr HeadTable kHeads = MakeHeadTable();
// With 10 bits a head's count is at most 64 (a literal run with two prefix ones): it fits its byte.
static_assert(kHeadBits <= 10, "a wider head table needs wider entries");

inline uint64_t Load64(const unsigned char* p) {
  uint64_t v;
  memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

inline void Store64(unsigned char* p, uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  memcpy(p, &v, sizeof v);
}

inline uint32_t Load32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Copies n bytes that start shift (0..7) bits into src to dst; available bytes lie from src to
// the stream's end (more than n when shift is not 0: the last byte's high bits lie in src[n]).
// The long literal runs of data that does not pack come this way: a function of its own, so that
// it is built for speed while the general reader that calls it is built for size.
__attribute__((noinline)) void MoveBytes(unsigned char* dst, const unsigned char* src,
                                         unsigned shift, uint32_t n, size_t available) {
  if (shift == 0) {
    memcpy(dst, src, n);
    return;
  }
  uint32_t i = 0;
  for (; i + 8 <= n && i + 9 <= available; i += 8) {
    Store64(dst + i,
            Load64(src + i) >> shift | static_cast<uint64_t>(src[i + 8]) << (64 - shift));
  }
  for (; i < n; ++i) {
    dst[i] = static_cast<unsigned char>(src[i] >> shift | src[i + 1] << (8 - shift));
  }
}

// Least-significant-bit-first reader over the stream bytes. Reads past the end yield 0 bits;
// the callers compare the position with the stream's end to see whether a field was complete.
class BitReader {
 public:
  BitReader(const unsigned char* stream, size_t size)
      : stream_(stream), size_(size), total_bits_(static_cast<int64_t>(size) * 8) {}

  // Bits consumed so far; above the stream's size once a read went past its end.
  int64_t Position() const { return static_cast<int64_t>(pos_) * 8 - avail_; }
  // Bits of the stream not yet consumed; negative after a read past the end.
  int64_t BitsLeft() const { return total_bits_ - Position(); }

  // Makes at least 56 bits available. Bits of buf_ above avail_ are either 0 or the stream's
  // true next bits, so or-ing a byte in again is harmless.
  void Refill() {
    if (pos_ + 8 <= size_) {
      buf_ |= Load64(stream_ + pos_) << avail_;
      pos_ += (63 - avail_) >> 3;
      avail_ |= 56;
      return;
    }
    while (avail_ < 56) {
      const uint64_t byte = pos_ < size_ ? stream_[pos_] : 0;
      buf_ |= byte << avail_;
      ++pos_;
      avail_ += 8;
    }
  }

  // The next n <= avail_ bits without taking them.
  uint32_t Peek(int n) const { return static_cast<uint32_t>(buf_ & ((uint64_t{1} << n) - 1)); }

  // Takes n <= avail_ bits (n <= 32), the first one as bit 0 of the value.
  uint32_t Take(int n) {
    const uint32_t v = static_cast<uint32_t>(buf_ & ((uint64_t{1} << n) - 1));
    Consume(n);
    return v;
  }

  // The adaptive-width number: 1 bits each add step to the width, the first 0 bit ends the
  // prefix, the width (base plus the additions, at most kGammaMaxWidth) bits of value follow.
  // Bits past the stream's end read as 0: the caller compares BitsLeft() with 0 once the
  // operation's fields are read. False only for a prefix that runs past the end.
  bool Gamma(int base, int step, uint32_t* value) {
    const uint64_t inverse = ~buf_;
    if (inverse != 0) {
      // The usual case: prefix and value lie in the bits at hand.
      const int ones = __builtin_ctzll(inverse);
      int width = base + ones * step;
      width = width < kGammaMaxWidth ? width : kGammaMaxWidth;
      const int bits = ones + 1 + width;
      if (bits <= avail_) {
        *value = static_cast<uint32_t>((buf_ >> (ones + 1)) & ((uint64_t{1} << width) - 1));
        Consume(bits);
        return true;
      }
    }
    return GammaSlow(base, step, value);
  }

  // Gamma for a number that needs more bits than the buffer holds.
  bool GammaSlow(int base, int step, uint32_t* value) {
    if (BitsLeft() < 2) return false;
    int width = base;
    for (;;) {
      Refill();
      const uint64_t zeros = ~buf_ & ((uint64_t{1} << avail_) - 1);
      if (zeros != 0) {
        const int ones = __builtin_ctzll(zeros);
        Consume(ones + 1);
        width += ones * step;
        break;
      }
      // Every available bit is a 1: the prefix goes on.
      width += avail_ * step;
      if (width > kGammaMaxWidth) width = kGammaMaxWidth;
      Consume(avail_);
      if (BitsLeft() < 0) return false;
    }
    if (width > kGammaMaxWidth) width = kGammaMaxWidth;
    Refill();
    *value = Take(width);
    return true;
  }

  // Copies n bytes of 8 bits each to dst; the caller has made sure that the stream holds them.
  // May store up to 8 bytes behind dst + n.
  void ReadBytes(unsigned char* dst, uint32_t n) {
    if (n * 8 > static_cast<uint32_t>(avail_)) Refill();
    if (n * 8 <= static_cast<uint32_t>(avail_)) {
      Store64(dst, buf_);
      Consume(static_cast<int>(n) * 8);
      return;
    }
    const int64_t start = Position();
    const size_t q = static_cast<size_t>(start >> 3);
    MoveBytes(dst, stream_ + q, static_cast<unsigned>(start & 7), n, size_ - q);
    Seek(start + static_cast<int64_t>(n) * 8);
  }

  // Moves to an absolute bit position at or before the stream's end.
  void Seek(int64_t bit) {
    pos_ = static_cast<size_t>(bit >> 3);
    buf_ = 0;
    avail_ = 0;
    Refill();
    Consume(static_cast<int>(bit & 7));
  }

  // Drops n <= avail_ bits.
  void Consume(int n) {
    buf_ >>= n;
    avail_ -= n;
  }

 private:
  const unsigned char* const stream_;
  const size_t size_;
  const int64_t total_bits_;
  size_t pos_ = 0;   // next byte to load into the buffer (may pass size_: zero bytes)
  uint64_t buf_ = 0;
  int avail_ = 0;    // valid bits in buf_, 0..63
};

// Copies length bytes from distance bytes back; length <= distance, so the ranges never
// overlap. May store up to 32 bytes behind dst + length.
inline void CopyBack(unsigned char* dst, uint32_t distance, uint32_t length) {
  const unsigned char* src = dst - distance;
  if (distance >= 16 && length <= 32) {
    // Both pieces are loaded before either is stored: the bytes that matter all lie before dst,
    // and what the second piece may read behind them only fills bytes behind the copy.
    unsigned char piece[32];
    memcpy(piece, src, 32);
    memcpy(dst, piece, 32);
  } else if (distance >= 8 && length <= 16) {
    const uint64_t a = Load64(src), b = Load64(src + 8);
    Store64(dst, a);
    Store64(dst + 8, b);
  } else if (length < 8) {
    // 4 <= length < 8: two 4-byte pieces that may overlap inside dst.
    uint32_t head, tail;
    memcpy(&head, src, 4);
    memcpy(&tail, src + length - 4, 4);
    memcpy(dst, &head, 4);
    memcpy(dst + length - 4, &tail, 4);
  } else {
    memcpy(dst, src, length);
  }
}

// Appends count copies of byte. May store up to 16 bytes behind dst + count.
inline void Fill(unsigned char* dst, unsigned char byte, uint32_t count) {
  if (count > 16) {
    memset(dst, byte, count);
    return;
  }
  const uint64_t pattern = uint64_t{byte} * 0x0101010101010101u;
  Store64(dst, pattern);
  Store64(dst + 8, pattern);
}

// One operation of the stream at bit position *position, decoded through the general reader that
// copes with every width and with the stream's end. Advances *position and *produced; false when
// the operation fails (see Decode). With overtaken (in place), the stream lies behind out in the
// same block, and an operation whose output (with its slack) would reach the operation's first
// stream byte is not run: false with *overtaken set.
//
// Rare (wide numbers and each block's last bytes), so built for size: one copy for both ways of
// writing, out of the fast loop.
template <bool kWrite>
__attribute__((cold, noinline)) bool GeneralOperation(const unsigned char* stream, size_t size,
                                                      uint32_t u, unsigned char* out,
                                                      int64_t* position, uint32_t* produced,
                                                      bool* overtaken) {
  BitReader reader(stream, size);
  reader.Seek(*position);
  const unsigned char* const op_start = stream + (*position >> 3);
  // Whether n bytes written at the output position would reach the unread stream.
  const auto reaches_stream = [&](uint64_t n) {
    if (overtaken == nullptr) return false;
    const unsigned char* const write_at = out + *produced;
    if (write_at <= op_start && n + kOutputSlack <= static_cast<uint64_t>(op_start - write_at)) {
      return false;
    }
    *overtaken = true;
    return true;
  };
  const uint32_t left = u - *produced;
  // The kind and its first field: the literal count, the copy length or the run's byte.
  uint32_t kind;
  uint64_t first;
  const uint32_t head = kHeads.entry[reader.Peek(kHeadBits)];
  if (head != 0) {
    reader.Consume(static_cast<int>(HeadBits(head)));
    kind = HeadKind(head);
    first = HeadValue(head);
  } else {
    uint32_t value;
    if (reader.Take(1) == 0) {
      kind = kLiteralRun;
      if (!reader.Gamma(kLiteralCountBase, kLiteralCountStep, &value)) return false;
      first = uint64_t{value} + 1;
    } else if (reader.Take(1) == 0) {
      kind = kCopy;
      if (!reader.Gamma(kCopyLengthBase, kCopyLengthStep, &value)) return false;
      first = uint64_t{value} + kMinCopyLength;
    } else {
      kind = kRun;
      first = reader.Take(8);
    }
  }

  if (kind == kLiteralRun) {
    if (first > left) return false;
    const uint32_t n = static_cast<uint32_t>(first);
    if (static_cast<int64_t>(n) * 8 > reader.BitsLeft()) return false;
    if (reaches_stream(n)) return false;
    if (kWrite) {
      reader.ReadBytes(out + *produced, n);
    } else {
      reader.Seek(reader.Position() + static_cast<int64_t>(n) * 8);
    }
    *produced += n;
  } else if (kind == kCopy) {
    uint32_t value;
    if (!reader.Gamma(kCopyDistanceBase, kCopyDistanceStep, &value)) return false;
    if (reader.BitsLeft() < 0) return false;
    const uint64_t length = first;
    const uint64_t distance = uint64_t{value} + kMinCopyDistance;
    if (distance > *produced || length > distance || length > left) return false;
    if (reaches_stream(length)) return false;
    if (kWrite) {
      CopyBack(out + *produced, static_cast<uint32_t>(distance), static_cast<uint32_t>(length));
    }
    *produced += static_cast<uint32_t>(length);
  } else {
    uint32_t value;
    if (!reader.Gamma(kRunCountBase, kRunCountStep, &value)) return false;
    if (reader.BitsLeft() < 0) return false;
    const uint64_t count = uint64_t{value} + kMinRunCount;
    if (count > left) return false;
    if (reaches_stream(count)) return false;
    if (kWrite) {
      Fill(out + *produced, static_cast<unsigned char>(first), static_cast<uint32_t>(count));
    }
    *produced += static_cast<uint32_t>(count);
  }
  *position = reader.Position();
  return true;
}

// The fast path keeps its position as a byte pointer and a bit count from it that it brings
// back below 8 at the start of each operation. 32 bits at any position are two unaligned 32-bit
// loads and a double shift, so no bit buffer has to be kept and refilled, and taking bits is one
// addition. It runs while at least kFastMargin bytes of the stream lie ahead: every field of an
// operation it takes then lies inside the stream, and its loads stay inside the block. What it
// does not take (a number wider than one load gives, the stream's last bytes) goes to
// GeneralOperation from the same position.
constexpr size_t kFastMargin = 32;

VANTORELL_HOT_INLINE uint32_t Load32le(const unsigned char* p) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

VANTORELL_HOT_INLINE void Store32le(unsigned char* p, uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  memcpy(p, &v, sizeof v);
}

// The low 32 bits of the 64-bit value high:low shifted right by n (0..31).
VANTORELL_HOT_INLINE uint32_t ShiftPair(uint32_t low, uint32_t high, uint32_t n) {
#if defined(__GNUC__) && defined(__i386__)
  // One double shift; the compiler would treat the shift as a 64-bit one of any count.
  asm("shrdl %%cl, %1, %0" : "+r"(low) : "r"(high), "c"(n) : "cc");
  return low;
#else
  return static_cast<uint32_t>((static_cast<uint64_t>(high) << 32 | low) >> n);
#endif
}

// The 32 bits that start bits bits after p.
VANTORELL_HOT_INLINE uint32_t Peek32(const unsigned char* p, uint32_t bits) {
  const unsigned char* q = p + (bits >> 3);
  return ShiftPair(Load32le(q), Load32le(q + 4), bits & 7);
}

// The adaptive-width number at the start of v (the 32 bits at *bits) when prefix, stop bit and
// value fit in them (the width then stays below kGammaMaxWidth, so no clamping is needed);
// false leaves *bits.
VANTORELL_HOT_INLINE bool GammaInWord(uint32_t v, uint32_t* bits, uint32_t width_base,
                                      uint32_t step, uint32_t* value) {
  if (v == 0xFFFFFFFFu) return false;
  const uint32_t ones = static_cast<uint32_t>(__builtin_ctz(~v));
  const uint32_t width = width_base + ones * step;
  const uint32_t taken = ones + 1 + width;
  if (taken > 32) return false;
  *value = (v >> (ones + 1)) & ((1u << width) - 1);
  *bits += taken;
  return true;
}

// The adaptive-width number bits bits after p, as GammaInWord.
VANTORELL_HOT_INLINE bool FastGamma(const unsigned char* p, uint32_t* bits, uint32_t width_base,
                                    uint32_t step, uint32_t* value) {
  return GammaInWord(Peek32(p, *bits), bits, width_base, step, value);
}

// n literal bytes from bit offset 0..7 of src to dst: the first eight at once (most runs are
// shorter), then four at a time; stores up to 7 bytes behind dst + n and loads up to 11 bytes
// behind src + n.
VANTORELL_HOT_INLINE void FastLiterals(unsigned char* dst, const unsigned char* src,
                                       uint32_t offset, uint32_t n) {
  const uint32_t a = Load32le(src), b = Load32le(src + 4), c = Load32le(src + 8);
  Store32le(dst, ShiftPair(a, b, offset));
  Store32le(dst + 4, ShiftPair(b, c, offset));
  if (n <= 8) return;
  unsigned char* const end = dst + n;
  dst += 8;
  src += 8;
  uint32_t low = c;
  do {
    const uint32_t high = Load32le(src + 4);
    Store32le(dst, ShiftPair(low, high, offset));
    low = high;
    dst += 4;
    src += 4;
  } while (dst < end);
}

VANTORELL_HOT_INLINE uint32_t Load32u(const unsigned char* p) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

VANTORELL_HOT_INLINE void Store32u(unsigned char* p, uint32_t v) { memcpy(p, &v, sizeof v); }

// Copies length bytes from distance (>= 4, >= length) bytes back in order, so that every byte
// read was stored before; stores up to 15 bytes behind dst + length.
VANTORELL_HOT_INLINE void FastCopy(unsigned char* dst, uint32_t distance, uint32_t length) {
  const unsigned char* src = dst - distance;
  unsigned char* const end = dst + length;
  if (distance >= 16) {
    // Sixteen at a time, the first sixteen at once (most copies are shorter).
    for (;;) {
      const uint32_t a = Load32u(src), b = Load32u(src + 4);
      const uint32_t c = Load32u(src + 8), d = Load32u(src + 12);
      Store32u(dst, a);
      Store32u(dst + 4, b);
      Store32u(dst + 8, c);
      Store32u(dst + 12, d);
      dst += 16;
      if (dst >= end) return;
      src += 16;
    }
  }
  if (distance >= 8) {
    do {
      const uint32_t a = Load32u(src), b = Load32u(src + 4);
      Store32u(dst, a);
      Store32u(dst + 4, b);
      dst += 8;
      src += 8;
    } while (dst < end);
    return;
  }
  do {
    Store32u(dst, Load32u(src));
    dst += 4;
    src += 4;
  } while (dst < end);
}

// The fast path writes an operation's n output bytes at the output address at without a further
// check while at + n stays at or below its fence (at <= fence always holds). Unpacking into a
// block of its own, the fence is the output's end. In place, it is also at most the stream's
// first unread byte less the slack, as a check found it before: the stream only moves on, so a
// fence found earlier stays on the safe side, and it is brought forward only when an operation
// passes it. kAcross: the operation's bytes do not fit the output, and it fails; kOvertaking:
// the output would reach the stream byte at p (the first one of the operation), and the general
// reader decides.
enum class Fence { kClear, kAcross, kOvertaking };

VANTORELL_HOT_INLINE bool PassesFence(uintptr_t at, uint32_t n, uintptr_t fence) {
  return n > fence - at;
}

// For an operation that passes the fence: what keeps it from being run, else the fence moved as
// far as the stream at p allows.
VANTORELL_HOT_INLINE Fence MoveFence(uintptr_t at, uint32_t n, uintptr_t out_end,
                                     const unsigned char* p, bool in_place, uintptr_t* fence) {
  if (n > out_end - at) return Fence::kAcross;
  if (!in_place) return Fence::kClear;  // the fence is the output's end: not reached
  // The n bytes lie inside the output, so the sum cannot wrap: the output and its slack lie
  // inside the block in front of the stream.
  const uintptr_t unread = reinterpret_cast<uintptr_t>(p);
  if (at + n + kOutputSlack > unread) return Fence::kOvertaking;
  const uintptr_t clear = unread - kOutputSlack;  // at least at + n
  *fence = clear < out_end ? clear : out_end;
  return Fence::kClear;
}

// Runs the operations of the stream until they have produced u bytes. With kWrite the bytes go
// to out (u + kOutputSlack bytes); without, the stream is only checked. True when the stream
// yields exactly u bytes. With overtaken (and kWrite) the block is unpacked in place: the stream
// lies behind the output in the same block; an operation whose output would reach the stream
// bytes not yet read stops the decoding with false and *overtaken set, before anything of the
// stream was overwritten.
//
// The output position is kept as an address (an integer, so that the check without output may
// count from a null out) and the output's start and end stay in memory: on a 32-bit target the
// fast path then keeps its position, bit count and output position in registers. Both ways of
// writing share this one copy of the loop: what unpacking in place adds lies on the paths an
// operation takes only when it passes the fence.
template <bool kWrite>
VANTORELL_ONE_COPY bool Decode(const unsigned char* stream, size_t size, uint32_t u,
                               unsigned char* out, bool* overtaken) {
  const unsigned char* const stream_end = stream + size;
  const unsigned char* const fast_end = size > kFastMargin ? stream_end - kFastMargin : stream;
  const uintptr_t out_start = reinterpret_cast<uintptr_t>(out);
  const uintptr_t out_end = out_start + u;
  const bool in_place = overtaken != nullptr;
  // In place, the first operation finds the fence.
  uintptr_t fence = in_place ? out_start : out_end;
  const unsigned char* p = stream;
  uint32_t bits = 0;
  uintptr_t at = out_start;  // where the next byte goes
  while (at < out_end) {
    p += bits >> 3;
    bits &= 7;
    if (!VANTORELL_RARE(p >= fast_end)) {
      // bits < 8: the 25 bits of the first word hold the 10 of the head, and the two words
      // hold the 32 that follow a head taken from the table.
      const uint32_t low = Load32le(p), high = Load32le(p + 4);
      const uint32_t v = low >> bits;
      const uint32_t head = kHeads.entry[v & ((1u << kHeadBits) - 1)];
      uint32_t taken = bits;  // bits of this operation's fields taken so far, from p
      uint32_t first;
      uint32_t distance;
      if (head != 0) {
        taken += HeadBits(head);
        first = HeadValue(head);
        if (HeadKind(head) != kCopy) goto literal_run;
        if (VANTORELL_RARE(!GammaInWord(ShiftPair(low, high, taken), &taken, kCopyDistanceBase,
                                        kCopyDistanceStep, &distance))) {
          goto general;
        }
        goto copy;
      } else if ((v & 1) == 0) {
        ++taken;
        if (VANTORELL_RARE(!FastGamma(p, &taken, kLiteralCountBase, kLiteralCountStep, &first))) {
          goto general;
        }
        ++first;  // below 2^31: no wrap
        goto literal_run;
      } else if ((v & 2) == 0) {
        taken += 2;
        if (VANTORELL_RARE(!FastGamma(p, &taken, kCopyLengthBase, kCopyLengthStep, &first))) {
          goto general;
        }
        first += kMinCopyLength;  // below 2^31 + 4: no wrap
        if (VANTORELL_RARE(
                !FastGamma(p, &taken, kCopyDistanceBase, kCopyDistanceStep, &distance))) {
          goto general;
        }
        goto copy;
      } else {
        first = (v >> 2) & 0xFF;
        taken += 10;
        uint32_t count;
        if (VANTORELL_RARE(!FastGamma(p, &taken, kRunCountBase, kRunCountStep, &count))) {
          goto general;
        }
        count += kMinRunCount;  // below 2^31 + 3: no wrap
        if (VANTORELL_RARE(PassesFence(at, count, fence))) {
          const Fence room = MoveFence(at, count, out_end, p, in_place, &fence);
          if (room == Fence::kAcross) return false;
          if (room == Fence::kOvertaking) goto general;
        }
        if (kWrite) {
          Fill(reinterpret_cast<unsigned char*>(at), static_cast<unsigned char>(first), count);
        }
        at += count;
        bits = taken;
        continue;
      }
    literal_run: {
      if (VANTORELL_RARE(PassesFence(at, first, fence))) {
        const Fence room = MoveFence(at, first, out_end, p, in_place, &fence);
        if (room == Fence::kAcross) return false;
        if (room == Fence::kOvertaking) goto general;
      }
      const unsigned char* const src = p + (taken >> 3);
      if (VANTORELL_RARE(first + kFastMargin > static_cast<size_t>(stream_end - src))) {
        goto general;
      }
      if (kWrite) FastLiterals(reinterpret_cast<unsigned char*>(at), src, taken & 7, first);
      p = src + first;
      bits = taken & 7;
      at += first;
      continue;
    }
    copy: {
      distance += kMinCopyDistance;  // below 2^31 + 4: no wrap
      if (VANTORELL_RARE(distance > at - out_start || first > distance)) return false;
      if (VANTORELL_RARE(PassesFence(at, first, fence))) {
        const Fence room = MoveFence(at, first, out_end, p, in_place, &fence);
        if (room == Fence::kAcross) return false;
        if (room == Fence::kOvertaking) goto general;
      }
      if (kWrite) FastCopy(reinterpret_cast<unsigned char*>(at), distance, first);
      at += first;
      bits = taken;
      continue;
    }
    }
  general:
    int64_t position = static_cast<int64_t>(p - stream) * 8 + bits;
    uint32_t produced = static_cast<uint32_t>(at - out_start);
    if (!GeneralOperation<kWrite>(stream, size, u, out, &position, &produced, overtaken)) {
      return false;
    }
    at = out_start + produced;
    // In place, the output may now lie beyond the fence: the next operation finds it again.
    if (in_place) fence = at;
    p = stream + (position >> 3);
    bits = static_cast<uint32_t>(position & 7);
  }
  return true;
}

// The stream check for a claimed length the stream may not back: rare, so built for size.
__attribute__((cold, noinline)) bool StreamYields(const unsigned char* stream, size_t size,
                                                  uint32_t u) {
  return Decode<false>(stream, size, u, nullptr, nullptr);
}

}  // namespace

bool Unpack(const char* data, int length, core::String* out) {
  if (data == nullptr || length < kPackedHeadSize) return false;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
  if (Load32(bytes) != kPackedMagic) return false;
  const int32_t u = static_cast<int32_t>(Load32(bytes + 4));
  if (u < 0) return false;
  if (u == 0) {
    out->Clear();
    return true;
  }
  // A String holds at most INT_MAX - 2 bytes (its two zero bytes follow the content).
  if (u > INT_MAX - 2) return false;
  const unsigned char* stream = bytes + kPackedHeadSize;
  const size_t size = static_cast<size_t>(length) - kPackedHeadSize;
  const uint32_t want = static_cast<uint32_t>(u);
  if (want > kPlausibleRatio * uint64_t{size} + kPlausibleExtra &&
      !StreamYields(stream, size, want)) {
    return false;
  }
  unsigned char* block =
      static_cast<unsigned char*>(core::Allocate(static_cast<size_t>(want) + kOutputSlack));
  if (!Decode<true>(stream, size, want, block, nullptr)) {
    core::Free(block);
    return false;
  }
  // The input may lie in *out: it is freed only now, when it is no longer read.
  out->Adopt(reinterpret_cast<char*>(block), u);
  return true;
}

bool Unpack(core::String* block) { return Unpack(block->Data(), block->Length(), block); }

int InPlaceRoom(const char* head, int length) {
  if (head == nullptr || length < kPackedHeadSize) return -1;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(head);
  if (Load32(bytes) != kPackedMagic) return -1;
  const int32_t u = static_cast<int32_t>(Load32(bytes + 4));
  if (u <= 0) return -1;
  // A claim that the stream may not back goes through Unpack's check before anything is reserved.
  const uint64_t size = static_cast<uint64_t>(length) - kPackedHeadSize;
  if (static_cast<uint64_t>(u) > kPlausibleRatio * size + kPlausibleExtra) return -1;
  const uint64_t output = static_cast<uint64_t>(u) + kOutputSlack;
  const uint64_t room =
      (output > static_cast<uint64_t>(length) ? output : static_cast<uint64_t>(length)) +
      kInPlaceMargin + static_cast<uint64_t>(length) / kInPlaceShare;
  return room <= static_cast<uint64_t>(INT_MAX - 2) ? static_cast<int>(room) : -1;
}

InPlaceResult UnpackInPlace(core::String* room, int length) {
  const int room_size = room->Length();
  if (length < kPackedHeadSize || length > room_size) return InPlaceResult::kFailed;
  const unsigned char* bytes =
      reinterpret_cast<const unsigned char*>(room->Text() + (room_size - length));
  const int need = InPlaceRoom(reinterpret_cast<const char*>(bytes), length);
  if (need < 0 || need > room_size) return InPlaceResult::kFailed;
  const uint32_t u = Load32(bytes + 4);
  bool overtaken = false;
  if (!Decode<true>(bytes + kPackedHeadSize, static_cast<size_t>(length) - kPackedHeadSize, u,
                    reinterpret_cast<unsigned char*>(room->Data()), &overtaken)) {
    return overtaken ? InPlaceResult::kOvertaken : InPlaceResult::kFailed;
  }
  // The stream's bytes behind the output are dropped with the block's tail.
  room->Adopt(room->Data(), static_cast<int>(u));
  return InPlaceResult::kUnpacked;
}

void Unscramble(char* bytes, int length, uint32_t key) {
  if (bytes == nullptr || length <= 0) return;
  // XOR with the little-endian word, group by group, is XOR of byte i with key byte i mod 4; the
  // 1 to 3 bytes behind the last whole group start again at the key's lowest byte, which is the
  // same rule since the groups end at a multiple of 4.
  const unsigned char key_bytes[4] = {
      static_cast<unsigned char>(key), static_cast<unsigned char>(key >> 8),
      static_cast<unsigned char>(key >> 16), static_cast<unsigned char>(key >> 24)};
  unsigned char* p = reinterpret_cast<unsigned char*>(bytes);
  for (int i = 0; i < length; ++i) p[i] ^= key_bytes[i & 3];
}

void Unscramble(core::String* bytes, uint32_t key) {
  Unscramble(bytes->Data(), bytes->Length(), key);
}

}  // namespace payload
