// The binary-tree match finder of the optimal parse.
#include "builder/match_finder.h"

#include <cstring>

#include "core/fatal.h"
#include "payload/byte_match.h"
#include "payload/packed.h"

namespace builder {
namespace {

constexpr int kMaxHashBits = 20;
constexpr int kMinHashBits = 8;
// Walk depth above which Find could store more candidates than kMaxMatches.
constexpr int kMaxDepth = 64;

using payload::EqualBytes;
using payload::Load32;

int HashBits(int length) {
  int bits = kMinHashBits;
  while (bits < kMaxHashBits && (1 << bits) < length) ++bits;
  return bits;
}

}  // namespace

MatchFinder::MatchFinder(const unsigned char* data, int length, int nice_length, int depth)
    : data_(data),
      length_(length),
      nice_length_(nice_length),
      depth_(depth),
      hash_shift_(32 - HashBits(length)),
      head_(size_t{1} << HashBits(length), -1),
      tree_(2 * static_cast<size_t>(length > 0 ? length : 0), -1) {
  if (nice_length < payload::kMinCopyLength || depth < 1 || depth > kMaxDepth) FATAL_HERE();
}

uint32_t MatchFinder::Hash(int pos) const {
  return (Load32(data_ + pos) * 2654435761u) >> hash_shift_;
}

int MatchFinder::MatchLength(int pos, int distance, int cap) const {
  return EqualBytes(data_ + pos - distance, data_ + pos, cap);
}

int MatchFinder::Find(int pos, Match* out) { return Walk(pos, out); }

void MatchFinder::Skip(int pos) { Walk(pos, nullptr); }

int MatchFinder::Walk(int pos, Match* out) {
  const int left = length_ - pos;
  const int limit = nice_length_ < left ? nice_length_ : left;
  // Fewer than four bytes left: nothing to hash, and no later copy can start here either.
  if (limit < payload::kMinCopyLength) return 0;
  // The walk is a chain of cache misses: fetch the next positions' first steps ahead of time
  // (the head of two positions on, the first node of the next one).
  if (left >= 6) {
    __builtin_prefetch(&head_[Hash(pos + 2)]);
    const int32_t next = head_[Hash(pos + 1)];
    if (next >= 0) {
      __builtin_prefetch(&tree_[2 * static_cast<size_t>(next)]);
      __builtin_prefetch(data_ + next);
    }
  }
  const uint32_t hash = Hash(pos);
  int32_t cur = head_[hash];
  head_[hash] = pos;

  // The slots where the next string smaller (greater) than the new one is hung.
  int32_t* smaller = &tree_[2 * static_cast<size_t>(pos)];
  int32_t* greater = smaller + 1;
  int smaller_length = 0, greater_length = 0;  // bytes known equal on either side
  int count = 0;
  int best = payload::kMinCopyLength - 1;  // longest usable length stored
  int period = 0, period_length = 0;       // longest match that overlaps its own output
  for (int budget = depth_;; --budget) {
    if (cur < 0 || budget == 0) {
      *smaller = -1;
      *greater = -1;
      break;
    }
    const int distance = pos - cur;
    int32_t* pair = &tree_[2 * static_cast<size_t>(cur)];
    int length = smaller_length < greater_length ? smaller_length : greater_length;
    if (data_[cur + length] == data_[pos + length]) {
      length += 1 + EqualBytes(data_ + cur + length + 1, data_ + pos + length + 1,
                               limit - length - 1);
      if (out != nullptr) {
        const int usable = length < distance ? length : distance;
        if (distance >= payload::kMinCopyDistance && usable > best) {
          out[count++] = Match{usable, distance};
          best = usable;
        }
        if (length > distance && length > period_length) {
          period = distance;
          period_length = length;
        }
      }
      if (length == limit) {
        // Equal as far as the tree sorts: the new string takes the old one's place.
        *smaller = pair[0];
        *greater = pair[1];
        break;
      }
    }
    if (data_[cur + length] < data_[pos + length]) {
      *smaller = cur;
      smaller = pair + 1;
      cur = *smaller;
      smaller_length = length;
    } else {
      *greater = cur;
      greater = pair;
      cur = *greater;
      greater_length = length;
    }
  }
  if (out == nullptr || period_length == 0) return count;
  return AddPeriodicMatches(pos, period, count, out);
}

int MatchFinder::AddPeriodicMatches(int pos, int period, int count, Match* out) const {
  // Bytes that repeat with a short period match at every multiple of it, as far back as the
  // repetition goes, but a copy may take no more bytes than its distance. Doubling distances
  // offer copies that double too; the first that does not match in full ends the search. The
  // comparisons go beyond the nice length, so that a long repetition is taken in few copies.
  Match extra[32];
  int extra_count = 0;
  const int left = length_ - pos;
  int64_t distance = period;
  while (distance < payload::kMinCopyDistance) distance *= 2;
  for (; distance <= pos && extra_count < 32; distance *= 2) {
    const int d = static_cast<int>(distance);
    const int cap = d < left ? d : left;
    const int got = MatchLength(pos, d, cap);
    if (got >= payload::kMinCopyLength) extra[extra_count++] = Match{got, d};
    if (got < cap || cap == left) break;
  }
  if (extra_count == 0) return count;

  // Merge both lists, each sorted by distance, keeping an entry only when it allows a longer
  // copy than every nearer one.
  Match merged[kMaxMatches];
  int merged_count = 0, i = 0, j = 0, best = payload::kMinCopyLength - 1;
  while (i < count || j < extra_count) {
    const bool take_tree =
        j == extra_count || (i < count && out[i].distance <= extra[j].distance);
    const Match m = take_tree ? out[i++] : extra[j++];
    if (m.length > best && merged_count < kMaxMatches) {
      merged[merged_count++] = m;
      best = m.length;
    }
  }
  memcpy(out, merged, sizeof(Match) * static_cast<size_t>(merged_count));
  return merged_count;
}

}  // namespace builder
