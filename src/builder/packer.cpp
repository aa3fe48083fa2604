// The two parses of the packer and the parallel packing of blocks.
//
// Bit costs of the operations (n literal bytes, a copy of l bytes from d back, c repeats of a
// byte), with G the bits of an adaptive-width number:
//   literal run  1 + G(2,2; n - 1) + 8 n
//   copy         2 + G(2,1; l - 4) + G(12,2; d - 4)
//   run          2 + 8 + G(1,1; c - 3)
// Only the literal run's cost is not a sum over its bytes, which is what the optimal parse has
// to take care of.
#include "builder/packer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "builder/match_finder.h"
#include "builder/pack_budget.h"
#include "builder/parallel.h"
#include "core/fatal.h"
#include "payload/pack_writer.h"
#include "payload/packed.h"

namespace builder {
namespace {

using payload::kMinCopyDistance;
using payload::kMinCopyLength;
using payload::kMinRunCount;

// Maximum level: comparisons stop at kNiceLength bytes, and a copy or run at least that long
// is taken at once (the positions it covers are not searched). A tree walk visits at most
// kTreeDepth strings.
constexpr int kNiceLength = 128;
constexpr int kTreeDepth = 48;

// Fast level: kFastWays earlier strings per hash; a match of kFastNice bytes ends the search.
// After 1 << kFastStepShift positions without a match the parse steps over two bytes at a time,
// then three, and so on, until a match is found.
constexpr int kFastWays = 4;
constexpr int kFastNice = 64;
constexpr int kFastMaxHashBits = 16;
constexpr int kFastStepShift = 5;

// Memory that PackBlocks may plan for the maximum level's parses together on a 32-bit host, and
// the bytes one parse needs per block byte (see OptimalParser).
constexpr uint64_t kNarrowHostBudget = uint64_t{1} << 30;
constexpr uint64_t kOptimalBytesPerByte = 26;

constexpr uint32_t kRunFlag = 0x80000000u;

inline int BitLength(uint32_t v) { return v == 0 ? 0 : 32 - __builtin_clz(v); }

// Bits of each adaptive-width field by the bit length of its value (the bits only depend on
// that), and the other fixed parts of the operations.
struct CostTable {
  uint8_t literal_count[33];
  uint8_t copy_length[33];
  uint8_t copy_distance[33];
  uint8_t run_count[33];

  CostTable() {
    for (int b = 0; b <= 32; ++b) {
      const uint32_t v = b == 0 ? 0 : uint32_t{1} << (b - 1);
      literal_count[b] = static_cast<uint8_t>(
          payload::GammaBits(v, payload::kLiteralCountBase, payload::kLiteralCountStep));
      copy_length[b] = static_cast<uint8_t>(
          payload::GammaBits(v, payload::kCopyLengthBase, payload::kCopyLengthStep));
      copy_distance[b] = static_cast<uint8_t>(
          payload::GammaBits(v, payload::kCopyDistanceBase, payload::kCopyDistanceStep));
      run_count[b] = static_cast<uint8_t>(
          payload::GammaBits(v, payload::kRunCountBase, payload::kRunCountStep));
    }
  }

  // The literal run's selector and count, without its bytes.
  uint32_t LiteralHead(int64_t n) const {
    return 1u + literal_count[BitLength(static_cast<uint32_t>(n - 1))];
  }
  uint32_t CopyDistance(int d) const {
    return 2u + copy_distance[BitLength(static_cast<uint32_t>(d - kMinCopyDistance))];
  }
  uint32_t CopyLength(int l) const {
    return copy_length[BitLength(static_cast<uint32_t>(l - kMinCopyLength))];
  }
  uint32_t Run(int c) const {
    return 10u + run_count[BitLength(static_cast<uint32_t>(c - kMinRunCount))];
  }
};

const CostTable& Costs() {
  static const CostTable table;
  return table;
}

// The optimal parse. For each position i the parse knows the cheapest stream for bytes [0, i)
// in either of two states: ending with a copy or run (cost_[i]), or ending with a literal run.
// A literal run [a, i) follows a copy or run (or the start), so its cheapest form is the
// minimum over a of key(a) + head(i - a) + 8 i, with key(a) = cost_[a] - 8 a. The head's bits
// only change at powers of four, so the run lengths fall into a few windows of equal head
// cost. A start a is worth keeping only while no later start has a key as small: the later one
// lies in the same or a cheaper window for every i. So the kept starts have keys rising with
// their position, the best start of each window is the oldest kept one inside it, and one
// cursor per window finds it: exact, in constant time per window and position. Copies and
// runs from i then lower cost_ further on. Memory: 16 bytes per position here and 8 in the
// match finder.
class OptimalParser {
 public:
  OptimalParser(const unsigned char* s, int n)
      : s_(s),
        n_(n),
        costs_(Costs()),
        finder_(s, n, kNiceLength, kTreeDepth),
        cost_(static_cast<size_t>(n) + 1, UINT32_MAX),
        op_length_(static_cast<size_t>(n) + 1, 0),
        op_distance_(static_cast<size_t>(n) + 1, 0),
        literal_start_(static_cast<size_t>(n) + 1, -1) {
    cost_[0] = 0;
    // Windows of literal-run lengths with the same head cost.
    for (int b = 0; b <= 32;) {
      int e = b;
      while (e < 32 && costs_.literal_count[e + 1] == costs_.literal_count[b]) ++e;
      const int64_t lo = b == 0 ? 1 : (int64_t{1} << (b - 1)) + 1;
      const int64_t hi = int64_t{1} << e;
      if (lo > n) break;
      windows_.push_back(Window{lo, hi, costs_.LiteralHead(lo), 0});
      b = e + 1;
    }
  }

  core::String Run() {
    Match matches[MatchFinder::kMaxMatches];
    int skip_until = 0;
    for (int i = 0; i <= n_; ++i) {
      // The cheapest literal run ending at i. Start i - 1 has just become known.
      if (i > 0 && cost_[static_cast<size_t>(i - 1)] != UINT32_MAX) {
        const int64_t key =
            static_cast<int64_t>(cost_[static_cast<size_t>(i - 1)]) - 8 * static_cast<int64_t>(i - 1);
        while (!starts_.empty() && starts_.back().key >= key) starts_.pop_back();
        // Starts below a cursor are behind its window; the new one is not.
        for (Window& w : windows_) w.cursor = std::min(w.cursor, starts_.size());
        starts_.push_back(Start{key, i - 1});
      }
      int64_t literal = INT64_MAX;
      int32_t start = -1;
      for (Window& w : windows_) {
        if (starts_.empty() || starts_.front().pos > i - w.lo) break;
        size_t c = w.cursor;
        while (c < starts_.size() && starts_[c].pos < i - w.hi) ++c;
        w.cursor = c;
        if (c == starts_.size() || starts_[c].pos > i - w.lo) continue;
        const int64_t v = starts_[c].key + w.head;
        if (v < literal) {
          literal = v;
          start = starts_[c].pos;
        }
      }
      uint32_t here = cost_[static_cast<size_t>(i)];
      if (start >= 0 && literal + 8 * static_cast<int64_t>(i) < here) {
        here = static_cast<uint32_t>(literal + 8 * static_cast<int64_t>(i));
        literal_start_[static_cast<size_t>(i)] = start;
      }
      if (i == n_) break;
      if (i < skip_until) {
        finder_.Skip(i);
        continue;
      }
      const int taken = RelaxFrom(i, here, matches);
      if (taken > 0) skip_until = i + taken;
    }
    return Emit();
  }

 private:
  struct Window {
    int64_t lo, hi;  // literal-run lengths
    uint32_t head;   // bits of the selector and count for these lengths
    size_t cursor;   // index in starts_ of the oldest start not older than i - hi
  };

  // A literal-run start and its key, cost_[pos] - 8 pos.
  struct Start {
    int64_t key;
    int32_t pos;
  };

  void Relax(int j, uint32_t cost, uint32_t length_code, int distance) {
    const size_t k = static_cast<size_t>(j);
    if (cost < cost_[k]) {
      cost_[k] = cost;
      op_length_[k] = length_code;
      op_distance_[k] = static_cast<uint32_t>(distance);
    }
  }

  // Offers every run and copy from i to the positions they reach. Returns the length of a
  // copy or run of at least kNiceLength bytes, which the caller takes without searching the
  // positions it covers, else 0.
  int RelaxFrom(int i, uint32_t base, Match* matches) {
    int taken = 0;
    if (i >= run_end_) {
      run_end_ = i + 1;
      while (run_end_ < n_ && s_[run_end_] == s_[i]) ++run_end_;
    }
    const int run = run_end_ - i;
    if (run >= kMinRunCount) {
      const int top = run < kNiceLength ? run : kNiceLength;
      for (int c = kMinRunCount; c <= top; ++c) {
        Relax(i + c, base + costs_.Run(c), static_cast<uint32_t>(c) | kRunFlag, 0);
      }
      if (run >= kNiceLength) {
        Relax(i + run, base + costs_.Run(run), static_cast<uint32_t>(run) | kRunFlag, 0);
        taken = run;
      }
    }

    const int count = finder_.Find(i, matches);
    int covered = kMinCopyLength - 1;
    for (int m = 0; m < count; ++m) {
      const int d = matches[m].distance;
      const int top = matches[m].length < kNiceLength ? matches[m].length : kNiceLength;
      const uint32_t head = base + costs_.CopyDistance(d);
      for (int l = covered + 1; l <= top; ++l) {
        Relax(i + l, head + costs_.CopyLength(l), static_cast<uint32_t>(l), d);
      }
      covered = top;
    }
    if (count > 0 && covered >= kNiceLength) {
      const Match& longest = matches[count - 1];
      const int left = n_ - i;
      const int cap = longest.distance < left ? longest.distance : left;
      const int full = longest.length > kNiceLength
                           ? longest.length
                           : finder_.MatchLength(i, longest.distance, cap);
      if (full > kNiceLength) {
        Relax(i + full, base + costs_.CopyDistance(longest.distance) + costs_.CopyLength(full),
              static_cast<uint32_t>(full), longest.distance);
      }
      if (full > taken) taken = full;
    }
    return taken;
  }

  struct Op {
    int start;
    int length;
    int distance;  // 0 for a run, -1 for a literal run
  };

  // Follows the choices back from the end and writes the operations in order.
  core::String Emit() {
    std::vector<Op> ops;
    int pos = n_;
    bool literal = literal_start_[static_cast<size_t>(pos)] >= 0;
    while (pos > 0) {
      const size_t k = static_cast<size_t>(pos);
      if (literal) {
        const int a = literal_start_[k];
        ops.push_back(Op{a, pos - a, -1});
        pos = a;
        literal = false;  // a literal run follows a copy, a run or the start
        continue;
      }
      const int length = static_cast<int>(op_length_[k] & ~kRunFlag);
      const int distance = (op_length_[k] & kRunFlag) != 0 ? 0 : static_cast<int>(op_distance_[k]);
      if (length <= 0 || length > pos) FATAL_HERE();
      pos -= length;
      ops.push_back(Op{pos, length, distance});
      literal = literal_start_[static_cast<size_t>(pos)] >= 0;
    }
    payload::PackedStreamWriter writer;
    for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
      if (it->distance < 0) {
        writer.Literal(reinterpret_cast<const char*>(s_) + it->start, it->length);
      } else if (it->distance == 0) {
        writer.Run(s_[it->start], static_cast<uint64_t>(it->length));
      } else {
        writer.Copy(static_cast<uint64_t>(it->length), static_cast<uint64_t>(it->distance));
      }
    }
    return writer.Finish(n_);
  }

  const unsigned char* const s_;
  const int n_;
  const CostTable& costs_;
  MatchFinder finder_;
  std::vector<uint32_t> cost_;         // cheapest bits for [0, i) ending in a copy or run
  std::vector<uint32_t> op_length_;    // that copy's or run's length; kRunFlag for a run
  std::vector<uint32_t> op_distance_;  // that copy's distance
  std::vector<int32_t> literal_start_;  // start of the cheaper literal run ending at i, or -1
  std::vector<Window> windows_;
  std::vector<Start> starts_;  // kept literal-run starts: positions and keys both rising
  int run_end_ = 0;  // end of the byte run that the last scanned position starts
};

inline uint32_t Load32(const unsigned char* p) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

// The fast level: a greedy parse with one step of lazy evaluation. Earlier positions are found
// through a table of hash rows, each holding the kFastWays newest positions with that hash of
// their first four bytes, and those bytes, so that only true candidates are compared. Bytes
// that find no match for a while are stepped over ever faster, as they are likely packed
// already. Memory: a fixed table of kFastWays * 8 << kFastHashBits bytes.
class FastPacker {
 public:
  FastPacker(const unsigned char* s, int n)
      : s_(s),
        n_(n),
        costs_(Costs()),
        hash_shift_(32 - HashBits(n)),
        rows_((size_t{1} << HashBits(n)) * kFastWays, Slot{0, -1}) {}

  core::String Run() {
    payload::PackedStreamWriter writer;
    int literal_start = 0;
    int misses = 0;  // positions in a row that found nothing
    int i = 0;
    Choice here = Find(i);
    while (i < n_) {
      if (here.gain <= 0) {
        Insert(i);
        const int step = 1 + (misses++ >> kFastStepShift);
        i = n_ - i > step ? i + step : n_;
        if (i < n_) here = Find(i);
        continue;
      }
      misses = 0;
      if (here.length < kFastNice && i + 1 < n_) {
        // A clearly better operation one byte on is worth a literal byte.
        Insert(i);
        const Choice next = Find(i + 1);
        if (next.gain > here.gain + 9) {
          ++i;
          here = next;
          continue;
        }
        InsertRange(i + 1, i + here.length);
      } else {
        InsertRange(i, i + here.length);
      }
      if (literal_start < i) {
        writer.Literal(reinterpret_cast<const char*>(s_) + literal_start, i - literal_start);
      }
      if (here.distance == 0) {
        writer.Run(s_[i], static_cast<uint64_t>(here.length));
      } else {
        writer.Copy(static_cast<uint64_t>(here.length), static_cast<uint64_t>(here.distance));
      }
      i += here.length;
      literal_start = i;
      if (i < n_) here = Find(i);
    }
    if (literal_start < n_) {
      writer.Literal(reinterpret_cast<const char*>(s_) + literal_start, n_ - literal_start);
    }
    return writer.Finish(n_);
  }

 private:
  // The best operation at a position: a run when distance is 0, else a copy; none when gain
  // (bits saved against literal bytes) is not positive.
  struct Choice {
    int64_t gain = 0;
    int length = 0;
    int distance = 0;
  };

  struct Slot {
    uint32_t prefix;  // the first four bytes at pos
    int32_t pos;      // -1 for none
  };

  static int HashBits(int n) {
    int bits = 10;
    while (bits < kFastMaxHashBits && (1 << (bits + 2)) < n) ++bits;
    return bits;
  }

  Slot* Row(uint32_t prefix) { return &rows_[((prefix * 2654435761u) >> hash_shift_) * kFastWays]; }

  void Insert(int pos) {
    if (pos + 4 > n_) return;
    const uint32_t prefix = Load32(s_ + pos);
    Slot* row = Row(prefix);
    for (int w = kFastWays - 1; w > 0; --w) row[w] = row[w - 1];
    row[0] = Slot{prefix, pos};
  }

  // Inserts the positions of a copy or run: all of a short one, a sample of a long one.
  void InsertRange(int from, int to) {
    const int step = to - from > 2 * kFastNice ? 8 : 1;
    for (int j = from; j < to; j += step) {
      Prefetch(int64_t{j} + 4 * step);
      Insert(j);
    }
  }

  // Asks for the row of the position ahead of time: rows are the parse's cache misses.
  void Prefetch(int64_t pos) {
    if (pos + 4 <= n_) __builtin_prefetch(Row(Load32(s_ + pos)));
  }

  int Equal(int a, int b, int cap) const {
    int k = 0;
    while (k + 8 <= cap) {
      uint64_t x, y;
      memcpy(&x, s_ + a + k, 8);
      memcpy(&y, s_ + b + k, 8);
      if (x != y) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        return k + (__builtin_clzll(x ^ y) >> 3);
#else
        return k + (__builtin_ctzll(x ^ y) >> 3);
#endif
      }
      k += 8;
    }
    while (k < cap && s_[a + k] == s_[b + k]) ++k;
    return k;
  }

  Choice Find(int i) {
    Choice best;
    if (i + 1 < n_ && s_[i + 1] == s_[i]) {
      int run = 2;
      while (i + run < n_ && s_[i + run] == s_[i]) ++run;
      if (run >= kMinRunCount) {
        best.gain = 8 * int64_t{run} - costs_.Run(run);
        best.length = run;
      }
    }
    if (i + 4 > n_ || best.length >= kFastNice) return best;
    Prefetch(i + 1);
    Prefetch(i + 2);
    const uint32_t prefix = Load32(s_ + i);
    const int left = n_ - i;
    const Slot* row = Row(prefix);
    for (int w = 0; w < kFastWays; ++w) {
      const int candidate = row[w].pos;
      if (candidate < 0) break;
      const int distance = i - candidate;
      const int cap = distance < left ? distance : left;
      if (row[w].prefix != prefix || distance < kMinCopyDistance || cap <= best.length) continue;
      int n = Equal(candidate, i, cap < kFastNice ? cap : kFastNice);
      if (n == kFastNice) n += Equal(candidate + n, i + n, cap - n);
      const int64_t gain = 8 * int64_t{n} - costs_.CopyDistance(distance) - costs_.CopyLength(n);
      if (n >= kMinCopyLength && gain > best.gain) {
        best.gain = gain;
        best.length = n;
        best.distance = distance;
        if (n >= kFastNice) break;
      }
    }
    // A copy cut short by its own distance sits in a repetition: twice the distance copies
    // twice as much, as far back as the repetition goes.
    while (best.distance > 0 && best.length == best.distance && best.length < left &&
           best.distance <= i / 2) {
      const int distance = 2 * best.distance;
      const int cap = distance < left ? distance : left;
      const int n = Equal(i - distance, i, cap);
      if (n <= best.length) break;
      best.gain = 8 * int64_t{n} - costs_.CopyDistance(distance) - costs_.CopyLength(n);
      best.length = n;
      best.distance = distance;
    }
    return best;
  }

  const unsigned char* const s_;
  const int n_;
  const CostTable& costs_;
  const int hash_shift_;
  std::vector<Slot> rows_;
};

}  // namespace

core::String PackBlock(const char* bytes, int length, PackLevel level) {
  if (bytes == nullptr || length <= 0) return payload::PackedStreamWriter().Finish(0);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
  if (level == PackLevel::kMaximum && length <= kMaxOptimalBlockSize) {
    return OptimalParser(s, length).Run();
  }
  return FastPacker(s, length).Run();
}

std::vector<core::String> PackBlocks(const std::vector<BlockSpan>& blocks, PackLevel level,
                                     int threads) {
  std::vector<core::String> out(blocks.size());
  size_t workers = threads > 0 ? static_cast<size_t>(threads) : ProcessorCount();
  if (level == PackLevel::kMaximum) {
    // Each parse needs memory in proportion to its block: as many at once as the budget holds
    // (a 32-bit address space holds only a few in any case).
    uint64_t largest = 1;
    for (const BlockSpan& b : blocks) {
      if (b.length > 0) largest = std::max<uint64_t>(largest, static_cast<uint64_t>(b.length));
    }
    uint64_t budget = PackingMemoryBudget();
    if (sizeof(void*) < 8) budget = std::min(budget, kNarrowHostBudget);
    workers = PackingThreads(static_cast<unsigned>(workers), largest * kOptimalBytesPerByte,
                             budget);
  }
  workers = std::min(workers, blocks.size());

  struct Shared {
    const std::vector<BlockSpan>& blocks;
    std::vector<core::String>& out;
    PackLevel level;
    std::atomic<size_t> next{0};
  } shared{blocks, out, level};
  RunOnThreads(static_cast<unsigned>(workers), [](void* context) {
    Shared& s = *static_cast<Shared*>(context);
    for (size_t k = s.next++; k < s.blocks.size(); k = s.next++) {
      s.out[k] = PackBlock(s.blocks[k].bytes, s.blocks[k].length, s.level);
    }
  }, &shared);
  return out;
}

}  // namespace builder
