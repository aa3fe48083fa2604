// Checksum over pieces: in order (RunningChecksum) and at their places in any order
// (PlacedChecksum) give what one Checksum over the whole gives, whatever the cuts.
#include "payload/running_checksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace payload {
namespace {

std::string Bytes(int n, uint32_t seed) {
  std::string out;
  uint32_t x = seed;
  for (int i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    out.push_back(static_cast<char>(x >> 24));  // half of them negative as signed chars
  }
  return out;
}

// Cuts of the whole into pieces: every length from 1 to 9 in turn, so that cuts fall at every
// offset modulo 4 and inside the unfinished last word.
std::vector<std::pair<int, int>> Pieces(int total) {
  std::vector<std::pair<int, int>> pieces;
  for (int at = 0, k = 0; at < total; ++k) {
    const int n = std::min(1 + k % 9, total - at);
    pieces.emplace_back(at, n);
    at += n;
  }
  return pieces;
}

TEST(RunningChecksumTest, PiecesGiveTheWholesChecksumForEveryTailLength) {
  for (int total : {0, 1, 2, 3, 4, 5, 6, 7, 8, 61, 62, 63, 64, 1000, 4099}) {
    const std::string whole = Bytes(total, 7u + total);
    const uint32_t expected = core::Checksum(whole.data(), total);
    const std::vector<std::pair<int, int>> pieces = Pieces(total);

    RunningChecksum running;
    for (const auto& p : pieces) running.Add(whole.data() + p.first, p.second);
    EXPECT_EQ(running.Value(), expected) << total;
    EXPECT_EQ(running.Length(), total);

    // In reverse order, and with the odd pieces first.
    PlacedChecksum reversed(total);
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
      reversed.Add(it->first, whole.data() + it->first, it->second);
    }
    EXPECT_EQ(reversed.Value(), expected) << total;
    PlacedChecksum shuffled(total);
    for (int pass = 1; pass >= 0; --pass) {
      for (size_t i = 0; i < pieces.size(); ++i) {
        if (static_cast<int>(i % 2) == pass) {
          shuffled.Add(pieces[i].first, whole.data() + pieces[i].first, pieces[i].second);
        }
      }
    }
    EXPECT_EQ(shuffled.Value(), expected) << total;
  }
}

TEST(RunningChecksumTest, PlacedByteCountsAtItsPlace) {
  // The same bytes at other places make another sum: the place is part of the value.
  const std::string whole = Bytes(12, 3);
  PlacedChecksum moved(12);
  moved.Add(0, whole.data() + 1, 11);
  moved.Add(11, whole.data(), 1);
  std::string rotated = whole.substr(1) + whole.substr(0, 1);
  EXPECT_EQ(moved.Value(), core::Checksum(rotated.data(), 12));
  EXPECT_NE(moved.Value(), core::Checksum(whole.data(), 12));
}

}  // namespace
}  // namespace payload
