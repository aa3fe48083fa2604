// Unpack against a plain one-bit-at-a-time reading of the format (support/reference_unpack.h):
// the same outcome and the same bytes for sound blocks, for blocks cut short or with bits
// flipped, and for random streams, so that the fast path and the general reader agree wherever
// an operation falls (at every bit offset, across the point where the fast path hands over near
// the stream's end, with numbers wider than one word).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/packer.h"
#include "core/string.h"
#include "payload/pack_writer.h"
#include "payload/packed.h"
#include "support/reference_unpack.h"
#include "unit/test_bytes.h"

namespace payload {
namespace {

using core::String;
using test_support::Random;
using test_support::RandomBytes;
using test_support::ReferenceUnpack;

std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

// Both readings of block; a failure names the case and what differed.
::testing::AssertionResult SameAsReference(const std::string& block) {
  std::string expected;
  const bool expected_ok = ReferenceUnpack(block.data(), block.size(), &expected);
  String out("sentinel");
  const bool ok = Unpack(block.data(), static_cast<int>(block.size()), &out);
  if (ok != expected_ok) {
    return ::testing::AssertionFailure()
           << "Unpack says " << ok << ", the reference " << expected_ok;
  }
  if (!ok) {
    if (Bytes(out) != "sentinel") return ::testing::AssertionFailure() << "output changed";
    return ::testing::AssertionSuccess();
  }
  if (Bytes(out) != expected) {
    size_t at = 0;
    while (at < expected.size() && at < static_cast<size_t>(out.Length()) &&
           out.Data()[at] == expected[at]) {
      ++at;
    }
    return ::testing::AssertionFailure() << "bytes differ from offset " << at << " ("
                                         << out.Length() << " against " << expected.size() << ")";
  }
  return ::testing::AssertionSuccess();
}

std::string Words(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"setup ", "file ",  "the ",     "folder ", "\r\n",
                                       "key ",   "value ", "install ", "a ",      "of "};
  Random r(seed);
  std::string s;
  while (s.size() < n) s += kWords[r.Next() % 10];
  s.resize(n);
  return s;
}

// Code-like bytes: short repeats at many distances between random stretches.
std::string CodeLike(size_t n, uint32_t seed) {
  Random r(seed);
  std::string s = RandomBytes(64, seed);
  while (s.size() < n) {
    if (r.Next() % 3 == 0) {
      s += RandomBytes(1 + r.Next() % 6, r.Next() | 1);
    } else {
      const size_t length = 4 + r.Next() % 12;
      const size_t distance = 4 + r.Next() % (s.size() - 4);
      const size_t from = s.size() - distance;
      for (size_t i = 0; i < length && from + i < s.size(); ++i) s += s[from + i];
    }
  }
  s.resize(n);
  return s;
}

std::vector<std::string> SoundBlocks() {
  std::vector<std::string> data = {
      "",
      "x",
      "abcd",
      std::string(70, 'z'),
      Words(1000, 1),
      CodeLike(5000, 2),
      RandomBytes(300, 3),
      RandomBytes(20000, 4) + Words(20000, 5),
      test_support::Repeat("0123456789", 3000),
      CodeLike(60000, 6) + std::string(5000, '\0') + RandomBytes(3000, 7),
  };
  std::vector<std::string> blocks;
  for (const std::string& d : data) {
    const int n = static_cast<int>(d.size());
    blocks.push_back(Bytes(Pack(d.data(), n)));
    blocks.push_back(Bytes(builder::PackBlock(d.data(), n, builder::PackLevel::kMaximum)));
    blocks.push_back(Bytes(builder::PackBlock(d.data(), n, builder::PackLevel::kFast)));
  }
  return blocks;
}

TEST(UnpackReference, SoundBlocksCutShortOrWithABitFlipped) {
  Random r(99);
  for (const std::string& block : SoundBlocks()) {
    SCOPED_TRACE(testing::Message() << "block of " << block.size() << " bytes");
    ASSERT_TRUE(SameAsReference(block));
    // Every cut in the last 48 bytes (the fast path hands over near the end) and some others.
    for (size_t cut = 1; cut <= 48 && cut + 8 <= block.size(); ++cut) {
      ASSERT_TRUE(SameAsReference(block.substr(0, block.size() - cut))) << "cut " << cut;
    }
    const int tries = block.size() > 10000 ? 30 : 200;
    for (int i = 0; i < tries && block.size() > 9; ++i) {
      const size_t keep = 8 + r.Next() % (block.size() - 8);
      ASSERT_TRUE(SameAsReference(block.substr(0, keep))) << "kept " << keep;
    }
    // Single flipped bits of the stream, and of the length in the head.
    for (int i = 0; i < tries + 100 && block.size() > 8; ++i) {
      std::string damaged = block;
      const size_t bit = 64 + r.Next() % ((block.size() - 8) * 8);
      damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
      ASSERT_TRUE(SameAsReference(damaged)) << "bit " << bit;
    }
    for (int bit = 32; bit < 56 && block.size() >= 8; ++bit) {
      std::string damaged = block;
      damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
      ASSERT_TRUE(SameAsReference(damaged)) << "head bit " << bit;
    }
  }
}

// Random streams behind a sound head: mostly failures, some successes, and long runs of 1 bits
// (wide numbers) in the middle of the stream.
TEST(UnpackReference, RandomStreams) {
  Random r(7);
  for (int i = 0; i < 3000; ++i) {
    std::string stream = RandomBytes(1 + r.Next() % 400, r.Next() | 1);
    if (i % 3 == 0) {
      const size_t at = r.Next() % stream.size();
      for (size_t k = at; k < stream.size() && k < at + 1 + r.Next() % 12; ++k) stream[k] = '\xFF';
    }
    const uint32_t u = i % 5 == 0 ? r.Next() % 8 : r.Next() % 3000;
    const String block = PackedStreamWriter().Finish(static_cast<int32_t>(u));
    ASSERT_TRUE(SameAsReference(Bytes(block) + stream)) << "case " << i;
  }
}

// Operations the packers do not write but the format allows, each at every bit offset and far
// from the stream's end as well as within its last bytes: numbers with more prefix bits than
// they need (up to the width limit and beyond it), literal runs longer than the fast path's
// margin, copies at the distance and length limits, runs of every short count.
TEST(UnpackReference, WideAndLongOperationsAtEveryOffset) {
  const std::string literals = RandomBytes(5000, 17);
  for (int lead = 0; lead < 8; ++lead) {
    for (int tail : {0, 3, 40, 2000}) {
      PackedStreamWriter w;
      int64_t produced = 0;
      // lead literal bytes, then lead bits of padding through a run of a wide count.
      w.Literal(literals.data(), 4 + lead);
      produced += 4 + lead;
      for (int ones = 0; ones <= 34; ones += 1 + lead) {
        // A copy whose length and distance take ones prefix bits each (clamped widths at 32).
        w.bits().WriteBit(true);
        w.bits().WriteBit(false);
        w.bits().WriteGamma(0, 2, 1, ones);
        w.bits().WriteGamma(static_cast<uint32_t>(std::min<int64_t>(produced, 4096) - 4), 12, 2,
                            std::max(ones, 1));
        produced += 4;
        // A literal run with a wide count, and one longer than any margin.
        w.bits().WriteBit(false);
        w.bits().WriteGamma(2, 2, 2, ones / 2 + 3);
        w.bits().WriteBytes(literals.data() + ones, 3);
        produced += 3;
        w.Literal(literals.data() + 100, 70 + ones);
        produced += 70 + ones;
        w.Run(static_cast<unsigned char>(ones), 3 + ones % 5);
        produced += 3 + ones % 5;
        w.Copy(static_cast<uint64_t>(std::min<int64_t>(produced / 2, 300)),
               static_cast<uint64_t>(produced));
        produced += std::min<int64_t>(produced / 2, 300);
      }
      w.Literal(literals.data() + 1000, tail + 1);
      produced += tail + 1;
      const std::string block = Bytes(w.Finish(static_cast<int32_t>(produced)));
      SCOPED_TRACE(testing::Message() << "lead " << lead << ", tail " << tail);
      std::string expected;
      ASSERT_TRUE(ReferenceUnpack(block.data(), block.size(), &expected));
      ASSERT_TRUE(SameAsReference(block));
      for (size_t cut = 1; cut <= 40; ++cut) {
        ASSERT_TRUE(SameAsReference(block.substr(0, block.size() - cut))) << "cut " << cut;
      }
    }
  }
}

// Long copies and literal runs whose numbers take from 30 to 34 bits with their prefix: the
// widths where one 32-bit word just holds a number or just fails to.
TEST(UnpackReference, NumbersAtTheEdgeOfOneWord) {
  const std::string literals = RandomBytes(140000, 23);
  for (uint32_t length : {16387u, 32771u, 65539u, 65540u, 65541u, 98307u, 131075u, 131076u}) {
    PackedStreamWriter w;
    w.Literal(literals.data(), 70000);
    w.Copy(length > 70000 ? 70000 : length, 70000);
    w.Literal(literals.data(), 70000);
    w.Copy(length, 140000 + (length > 70000 ? 70000 : length) - 8);
    const int64_t produced = 140000 + (length > 70000 ? 70000 : length) + length;
    w.Literal("end", 3);
    const std::string block = Bytes(w.Finish(static_cast<int32_t>(produced + 3)));
    SCOPED_TRACE(testing::Message() << "length " << length);
    std::string expected;
    ASSERT_TRUE(ReferenceUnpack(block.data(), block.size(), &expected));
    ASSERT_TRUE(SameAsReference(block));
  }
}

}  // namespace
}  // namespace payload
