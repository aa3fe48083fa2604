// Match candidates for the optimal parse of the packer: a binary tree over the whole block.
//
// Every position starts a tree of the earlier positions whose first four bytes hash alike, sorted
// by the bytes that follow them (up to the nice length). Walking down from the newest position
// meets earlier strings in order of growing distance and shrinking difference, so one walk both
// finds the nearest string for each match length and re-roots the tree at the new position.
#pragma once

#include <cstdint>
#include <vector>

namespace builder {

// A copy the packed format can express from the current position: length bytes from distance
// bytes back, with 4 <= length <= distance (a copy never reads the bytes it writes).
struct Match {
  int length;
  int distance;
};

class MatchFinder {
 public:
  // The most candidates Find stores.
  static constexpr int kMaxMatches = 128;

  // Finds matches in the length bytes at data (which must outlive the finder). Comparisons stop
  // at nice_length bytes; a walk visits at most depth earlier strings.
  MatchFinder(const unsigned char* data, int length, int nice_length, int depth);

  // Adds position pos to the trees and stores in out the useful copies from pos: distances
  // strictly increasing and lengths strictly increasing, so that for every length the nearest
  // distance found that allows it is listed. That is the nearest there is, up to the walk's
  // depth, except where a nearer string as long overlaps its own output: copies at doubled
  // multiples of its distance stand in for the ones it hides. A length of exactly nice_length
  // may be longer in truth (the tree compares no further); longer lengths are exact. Returns
  // their count.
  // Positions must be given in increasing order, each once, to Find or Skip.
  int Find(int pos, Match* out);

  // Adds position pos to the trees without looking for matches.
  void Skip(int pos);

  // Bytes equal at pos and distance bytes before it, at most cap.
  int MatchLength(int pos, int distance, int cap) const;

 private:
  // Hash of the four bytes at pos, which must lie inside the block.
  uint32_t Hash(int pos) const;
  // The shared walk: inserts pos; with out, records candidates and returns their count.
  int Walk(int pos, Match* out);
  // Adds the copies at multiples of period (a distance whose match overlaps the bytes it
  // produces), which the walk does not see because the nearer overlapping string is as long.
  int AddPeriodicMatches(int pos, int period, int count, Match* out) const;

  const unsigned char* const data_;
  const int length_;
  const int nice_length_;
  const int depth_;
  const int hash_shift_;
  std::vector<int32_t> head_;  // newest position per hash, -1 for none
  std::vector<int32_t> tree_;  // per position: smaller subtree, greater subtree (-1 for none)
};

}  // namespace builder
