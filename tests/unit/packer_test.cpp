/*
 * Tests PackBlock and PackBlocks by packing synthetic inputs in memory and unpacking the blocks
 * with payload::Unpack. Words, Table and Mixed build the contents from fixed seeds, and Inputs
 * gathers them into the named cases that the round-trip and size tests share. Sizes are held
 * against the fast level, against payload::Pack, against fixed limits and against CheapestBits,
 * which works out the smallest possible stream on its own. The last test checks that the number of
 * threads does not change the results.
 */
#include "builder/packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/string.h"
#include "payload/pack_writer.h"
#include "payload/packed.h"
#include "unit/test_bytes.h"

namespace builder {
namespace {

using core::String;

using test_support::Random;
using test_support::RandomBytes;

// Words of a small vocabulary with varied separators: text-like, with repeats at every distance.
std::string Words(size_t n, uint32_t seed) {
  static const char* const kWords[] = {
      "setup",   "folder", "install", "product", "window", "registry", "archive", "shortcut",
      "version", "system", "program", "license", "value",  "uninstall", "files",  "block"};
  static const char* const kSeparators[] = {" ", ", ", ".\r\n", " - ", "\t"};
  Random r(seed);
  std::string s;
  while (s.size() < n) {
    s += kWords[r.Next() % 16];
    s += kSeparators[r.Next() % 5];
  }
  // The loop stops only after passing or reaching n, so the cut gives the exact length and may
  // split the last word or separator.
  s.resize(n);
  return s;
}

// Records of a binary table: counters, flags and offsets, as in a file of structures.
std::string Table(size_t n) {
  std::string s;
  for (uint32_t i = 0; s.size() < n; ++i) {
    // Each record is 16 bytes. For i = 1 the fields are 1, 0x4018, 0 and 0xFFFF; the high flag bit
    // is set for i = 0, 5, 10 and so on.
    const uint32_t fields[4] = {i, i * 24u + 0x4000u, (i % 5) ? 0u : 0x80000000u, 0x0000FFFFu};
    s.append(reinterpret_cast<const char*>(fields), sizeof fields);
  }
  s.resize(n);
  return s;
}

using test_support::Repeat;

// A few hundred KiB of mixed content, with a stretch repeated far back (beyond 64 KiB).
std::string Mixed() {
  // The second copy of this stretch starts more than 210000 bytes after the first, since the whole
  // stretch, the table, the zeros, the random bytes and 40000 bytes of words lie between the two
  // starts.
  const std::string far = RandomBytes(20000, 7);
  std::string s = Words(60000, 1) + far + Table(50000) + std::string(70000, '\0') +
                  RandomBytes(30000, 2) + Repeat("ab", 5000) + Words(40000, 3) + far +
                  Repeat("xyz", 3001) + Table(20000) + std::string(300, '\xFF');
  return s;
}

struct Case {
  const char* name;
  std::string bytes;
};

std::vector<Case> Inputs() {
  std::vector<Case> cases = {
      {"empty", ""},
      {"run of 3", "aaa"},
      {"run then literal", "zzzzzzzzzq"},
      {"period 2", Repeat("ab", 4000)},
      {"period 3", Repeat("abc", 3001)},
      {"period 4 and 5 mixed", Repeat("abcd", 97) + Repeat("vwxyz", 113) + Repeat("abcd", 50)},
      {"long zero run", std::string(300000, '\0')},
      {"runs of every short length", ""},
      {"words", Words(50000, 11)},
      {"random", RandomBytes(40000, 5)},
      {"table", Table(64000)},
      {"mixed", Mixed()},
  };
  // Lengths 1 to 16 cover both sides of the shortest run (3) and the shortest copy (4), where a
  // packer has to fall back to literals.
  for (int n = 1; n <= 16; ++n) {
    cases.push_back({"short random", RandomBytes(static_cast<size_t>(n), 100u + n)});
    cases.push_back({"short run", std::string(static_cast<size_t>(n), 'r')});
    cases.push_back({"short words", Words(static_cast<size_t>(n), 200u + n)});
  }
  // Index 7 is the empty "runs of every short length" entry above, so a case inserted before it
  // must move this number. The reference is taken after the push_back calls because they may
  // reallocate the vector.
  std::string& runs = cases[7].bytes;
  // The letter changes with the length, so neighbouring runs do not merge: one 'B', two 'C', up to
  // 26 'A', then 27 'B'.
  for (int len = 1; len <= 40; ++len) runs += std::string(static_cast<size_t>(len), static_cast<char>('A' + len % 26));
  return cases;
}

// A failed unpack yields a marker text that equals none of the inputs, so callers need only one
// comparison to catch both failure and wrong bytes.
std::string Unpacked(const String& block) {
  String out;
  if (!payload::Unpack(block.Data(), block.Length(), &out)) return "<unpack failed>";
  return std::string(out.Text(), static_cast<size_t>(out.Length()));
}

TEST(PackBlock, BothLevelsRoundTripThroughUnpack) {
  for (const Case& c : Inputs()) {
    for (PackLevel level : {PackLevel::kFast, PackLevel::kMaximum}) {
      SCOPED_TRACE(std::string(c.name) + " (" + std::to_string(c.bytes.size()) + " bytes, " +
                   (level == PackLevel::kFast ? "fast" : "maximum") + ")");
      const String block = PackBlock(c.bytes.data(), static_cast<int>(c.bytes.size()), level);
      ASSERT_GE(block.Length(), payload::kPackedHeadSize);
      // Comparing inside EXPECT_TRUE keeps a failure from printing the whole contents; the trace
      // above names the case instead.
      EXPECT_TRUE(Unpacked(block) == c.bytes);
    }
  }
}

TEST(PackBlock, MaximumIsNeverLargerThanTheFastOrTheGreedyPacker) {
  for (const Case& c : Inputs()) {
    SCOPED_TRACE(std::string(c.name) + " (" + std::to_string(c.bytes.size()) + " bytes)");
    const int n = static_cast<int>(c.bytes.size());
    const int best = PackBlock(c.bytes.data(), n, PackLevel::kMaximum).Length();
    // Equal sizes are accepted, as short or random inputs may leave nothing to gain.
    EXPECT_LE(best, PackBlock(c.bytes.data(), n, PackLevel::kFast).Length());
    EXPECT_LE(best, payload::Pack(c.bytes.data(), n).Length());
  }
}

TEST(PackBlock, EmptyInputIsTheBareHead) {
  // A null pointer is allowed as long as the length is 0.
  const String block = PackBlock(nullptr, 0, PackLevel::kMaximum);
  ASSERT_EQ(block.Length(), payload::kPackedHeadSize);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(block.Data());
  // The magic is stored low byte first. The top byte is widened to unsigned before the shift,
  // because a value of 0x80 or more would not fit a signed int.
  EXPECT_EQ(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24, payload::kPackedMagic);
  EXPECT_EQ(b[4] | b[5] | b[6] | b[7], 0);
}

TEST(PackBlock, RepetitionBelowTheShortestDistancePacksTightly) {
  // Copies may not reach back fewer than four bytes nor take more bytes than their distance, so
  // a period of 1 to 3 needs runs or copies whose distance doubles: a handful of operations.
  const struct {
    std::string bytes;
    // Upper limit for the whole block in bytes, head included.
    int most;
  } cases[] = {
      {std::string(1 << 19, 'q'), 24},
      {Repeat("ab", 1 << 19), 120},
      {Repeat("abc", 1 << 19), 120},
      {Repeat("0123456789", 1 << 19), 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 10));
    const String block = PackBlock(c.bytes.data(), static_cast<int>(c.bytes.size()), PackLevel::kMaximum);
    EXPECT_LE(block.Length(), c.most);
    EXPECT_TRUE(Unpacked(block) == c.bytes);
  }
}

// The cheapest stream in bits over every operation the format allows, by brute force: every
// copy distance, every length up to min(match, distance), every run count, every literal run.
int64_t CheapestBits(const std::string& s) {
  const int n = static_cast<int>(s.size());
  const auto gamma = [](int64_t v, int base, int step) {
    return payload::GammaBits(static_cast<uint32_t>(v), base, step);
  };
  // A quarter of the maximum leaves room to add costs to an unreachable state without overflow.
  const int64_t kInf = INT64_MAX / 4;
  std::vector<int64_t> op(n + 1, kInf), lit(n + 1, kInf);  // ending in a copy/run, a literal run
  op[0] = 0;
  for (int j = 1; j <= n; ++j) {
    for (int a = 0; a < j; ++a) {
      lit[j] = std::min(lit[j], op[a] + 1 + gamma(j - a - 1, 2, 2) + 8 * (j - a));
    }
    for (int i = 0; i + 3 <= j; ++i) {
      const int64_t from = std::min(op[i], lit[i]);
      const int length = j - i;
      if (std::all_of(s.begin() + i, s.begin() + j, [&](char c) { return c == s[i]; })) {
        op[j] = std::min(op[j], from + 10 + gamma(length - 3, 1, 1));
      }
      if (length < 4) continue;
      // Starting at d = length keeps the source from overlapping the target, and d <= i keeps it
      // inside the text. In "abcdabcd" with i = 4 and j = 8, the first distance tried, 4, matches.
      for (int d = length; d <= i; ++d) {
        if (s.compare(i, length, s, i - d, length) == 0) {
          op[j] = std::min(op[j], from + 2 + gamma(length - 4, 2, 1) + gamma(d - 4, 12, 2));
          break;  // the nearest distance is the cheapest
        }
      }
    }
  }
  return std::min(op[n], lit[n]);
}

TEST(PackBlock, MaximumLevelMatchesTheBruteForceOptimum) {
  std::vector<std::string> inputs = {Words(300, 1), Words(257, 2), Table(240),
                                     RandomBytes(60, 3) + Words(200, 4),
                                     Words(90, 5) + std::string(40, ' ') + Words(90, 5)};
  Random r(9);
  std::string small_alphabet;
  for (int i = 0; i < 260; ++i) small_alphabet += static_cast<char>('a' + r.Next() % 3);
  inputs.push_back(small_alphabet);
  for (const std::string& s : inputs) {
    SCOPED_TRACE(s.substr(0, 24));
    const String block = PackBlock(s.data(), static_cast<int>(s.size()), PackLevel::kMaximum);
    // Bits are rounded up to whole bytes, so 17 bits take 3. Equality also fails if the packer
    // beats the model, which would mean the model misses an operation.
    EXPECT_EQ(block.Length(), payload::kPackedHeadSize + (CheapestBits(s) + 7) / 8);
  }
}

TEST(PackBlocks, SameResultsOnAnyNumberOfThreads) {
  std::vector<std::string> data = {Words(70000, 21), "", RandomBytes(5000, 22), Table(30000),
                                   Mixed().substr(0, 90000), "x"};
  std::vector<BlockSpan> spans;
  // The spans only point into the strings of data, so data must stay unchanged while they are in
  // use.
  for (const std::string& d : data) spans.push_back(BlockSpan{d.data(), static_cast<int>(d.size())});
  for (PackLevel level : {PackLevel::kFast, PackLevel::kMaximum}) {
    const std::vector<String> one = PackBlocks(spans, level, 1);
    const std::vector<String> many = PackBlocks(spans, level, 4);
    const std::vector<String> all = PackBlocks(spans, level);
    // The sizes are asserted first because the loop below indexes all three results by the
    // position of the input.
    ASSERT_EQ(one.size(), data.size());
    ASSERT_EQ(many.size(), data.size());
    ASSERT_EQ(all.size(), data.size());
    for (size_t i = 0; i < data.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(one[i] == PackBlock(spans[i].bytes, spans[i].length, level));
      EXPECT_TRUE(many[i] == one[i]);
      EXPECT_TRUE(all[i] == one[i]);
      EXPECT_TRUE(Unpacked(one[i]) == data[i]);
    }
  }
  EXPECT_TRUE(PackBlocks({}, PackLevel::kMaximum).empty());
}

}  // namespace
}  // namespace builder
