#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "core/string.h"
#include "payload/pack_writer.h"
#include "payload/packed.h"
#include "unit/test_bytes.h"

namespace payload {
namespace {

using core::String;

std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

String FromBytes(const std::string& s) { return String(s.data(), static_cast<int>(s.size())); }

using test_support::Random;
using test_support::RandomBytes;

std::string Text(size_t n, uint32_t seed) {
  static const char* const kWords[] = {
      "the",      "installer", "copies",  "files",  "into",    "folder", "and",   "registers",
      "shortcut", "uninstall", "product", "Windows", "setting", "value",  "of",    "a",
      "archive",  "block",     "checksum", "volume", "program", "\r\n",   "path",  "system"};
  Random r(seed);
  std::string s;
  while (s.size() < n) {
    s += kWords[r.Next() % (sizeof kWords / sizeof kWords[0])];
    s += ' ';
  }
  s.resize(n);
  return s;
}

// Records of a binary table: small counters, flags and offsets, as in a file of structures.
std::string Table(size_t n) {
  std::string s;
  for (uint32_t i = 0; s.size() < n; ++i) {
    const uint32_t fields[4] = {i, i * 16u + 0x1000u, (i % 7) ? 0u : 0x80000000u, 0x0000FFFFu};
    s.append(reinterpret_cast<const char*>(fields), sizeof fields);
  }
  s.resize(n);
  return s;
}

using test_support::Repeat;

// A packed block made by hand: head with u, then whatever the build function writes.
String HandMade(int32_t u, const std::function<void(PackedStreamWriter&)>& build) {
  PackedStreamWriter w;
  build(w);
  return w.Finish(u);
}

TEST(Unpack, RoundTripsThePackersOutput) {
  const std::string mixed = Text(300000, 1) + RandomBytes(200000, 2) + Table(200000) +
                            std::string(150000, '\0') + Repeat("ab", 50000) +
                            Text(100000, 3) + RandomBytes(48576, 4);
  ASSERT_EQ(mixed.size(), 1048576u);
  struct Case {
    const char* name;
    std::string data;
    double max_ratio;  // packed size / data size that the packer must reach at least
  } cases[] = {
      {"empty", "", 0},
      {"one byte", "x", 0},
      {"three bytes", "abc", 0},
      {"short run", "aaaa", 0},
      {"zeros", std::string(100000, '\0'), 0.001},
      {"period 2", Repeat("xy", 10000), 0.05},
      {"period 3", Repeat("abc", 10000), 0.05},
      {"period 5", Repeat("hello", 10000), 0.05},
      {"text", Text(200000, 7), 0.5},
      {"table", Table(100000), 0.5},
      {"random", RandomBytes(65536, 9), 1.001},
      {"mixed 1 MiB", mixed, 0.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const String packed = Pack(c.data.data(), static_cast<int>(c.data.size()));
    ASSERT_GE(packed.Length(), kPackedHeadSize);
    if (c.max_ratio > 0) {
      EXPECT_LE(packed.Length() - kPackedHeadSize, c.max_ratio * c.data.size() + 16);
    }
    String out("left over");
    ASSERT_TRUE(Unpack(packed.Data(), packed.Length(), &out));
    EXPECT_TRUE(Bytes(out) == c.data) << "size " << out.Length() << " of " << c.data.size();

    String block = packed;
    ASSERT_TRUE(Unpack(&block));
    EXPECT_TRUE(Bytes(block) == c.data);
  }
}

// Fixed bytes, worked out by hand, that pin the bit order and the field order independently of
// the writer (which must produce the same bytes).
TEST(Unpack, ReadsBitsLeastSignificantFirst) {
  struct Case {
    const char* name;
    std::string block;
    std::string expected;
    std::function<void(PackedStreamWriter&)> build;
  } cases[] = {
      // Literal run "A": selector 0, count 0 in 2 bits, 0x41; run: selector 1 1, 0x42, count 0 in
      // 1 bit.
      {"literal and run", std::string("\xA1\x2B\xC7\x9E\x04\x00\x00\x00\x10\xB4\x10", 11), "ABBB",
       [](PackedStreamWriter& w) {
         w.Literal("A", 1);
         w.Run('B', 3);
       }},
      // Literal run "abcd": selector 0, count 3 in 2 bits; copy: selector 1 0, length 0 in 2
      // bits, then distance 0 in 12 bits.
      {"literal and copy",
       std::string("\xA1\x2B\xC7\x9E\x08\x00\x00\x00\x1C\x26\x36\x46\x16\x00\x00", 15),
       "abcdabcd",
       [](PackedStreamWriter& w) {
         w.Literal("abcd", 4);
         w.Copy(4, 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    String out;
    ASSERT_TRUE(Unpack(c.block.data(), static_cast<int>(c.block.size()), &out));
    EXPECT_EQ(Bytes(out), c.expected);
    PackedStreamWriter w;
    c.build(w);
    EXPECT_EQ(Bytes(w.Finish(static_cast<int32_t>(c.expected.size()))), c.block);
  }
}

TEST(Unpack, HandMadeStreams) {
  struct Case {
    const char* name;
    String block;
    bool ok;
    std::string expected;
  } cases[] = {
      {"U = 0 without a stream is the empty result", HandMade(0, [](PackedStreamWriter&) {}), true,
       ""},
      {"U = 1 without a stream fails", HandMade(1, [](PackedStreamWriter&) {}), false, ""},
      {"negative U fails", HandMade(-1, [](PackedStreamWriter& w) { w.Literal("a", 1); }), false,
       ""},
      {"literal run", HandMade(3, [](PackedStreamWriter& w) { w.Literal("abc", 3); }), true, "abc"},
      {"copy from exactly the start",
       HandMade(8, [](PackedStreamWriter& w) {
         w.Literal("abcd", 4);
         w.Copy(4, 4);
       }),
       true, "abcdabcd"},
      {"copy of part of the output",
       HandMade(11, [](PackedStreamWriter& w) {
         w.Literal("0123456", 7);
         w.Copy(4, 6);
       }),
       true, "01234561234"},
      {"copy whose distance reaches before the start fails",
       HandMade(8, [](PackedStreamWriter& w) {
         w.Literal("abcd", 4);
         w.Copy(4, 5);
       }),
       false, ""},
      {"copy that would overlap what it produces fails",
       HandMade(9, [](PackedStreamWriter& w) {
         w.Literal("abcd", 4);
         w.Copy(5, 4);
       }),
       false, ""},
      {"run", HandMade(6, [](PackedStreamWriter& w) { w.Run('z', 6); }), true, "zzzzzz"},
      {"literal run that overshoots U fails",
       HandMade(3, [](PackedStreamWriter& w) { w.Literal("abcd", 4); }), false, ""},
      {"copy that overshoots U fails",
       HandMade(7, [](PackedStreamWriter& w) {
         w.Literal("abcd", 4);
         w.Copy(4, 4);
       }),
       false, ""},
      {"run that overshoots U fails",
       HandMade(4, [](PackedStreamWriter& w) {
         w.Literal("a", 1);
         w.Run('b', 4);
       }),
       false, ""},
      {"stream that ends before U fails",
       HandMade(5, [](PackedStreamWriter& w) { w.Literal("abc", 3); }), false, ""},
      {"literal bytes missing at the end fail",
       HandMade(4,
                [](PackedStreamWriter& w) {
                  w.bits().WriteBit(false);
                  w.bits().WriteGamma(3, kLiteralCountBase, kLiteralCountStep);
                  w.bits().WriteBytes("ab", 2);
                }),
       false, ""},
      // 1 + (6 + 1 + 14) + 16 bits of literal run, then selector 0: one bit is left for the
      // literal count.
      {"a number that starts with only one bit left fails",
       HandMade(3,
                [](PackedStreamWriter& w) {
                  w.bits().WriteBit(false);
                  w.bits().WriteGamma(1, kLiteralCountBase, kLiteralCountStep, 6);
                  w.bits().WriteBytes("ab", 2);
                  w.bits().WriteBit(false);
                }),
       false, ""},
      // 12 + 12 bits: the run's count starts with exactly two bits left and ends the stream.
      {"a number that ends exactly at the stream's end",
       HandMade(4,
                [](PackedStreamWriter& w) {
                  w.Literal("a", 1);
                  w.Run('z', 3);
                }),
       true, "azzz"},
      // 1 + 6 + 32 bits of literal run, then a selector 1 as the last bit: the second selector
      // bit lies past the end and reads as 0 (a copy), whose length then has no bits.
      {"selector cut by the stream's end fails",
       HandMade(5,
                [](PackedStreamWriter& w) {
                  w.bits().WriteBit(false);
                  w.bits().WriteGamma(3, kLiteralCountBase, kLiteralCountStep, 1);
                  w.bits().WriteBytes("abcd", 4);
                  w.bits().WriteBit(true);
                }),
       false, ""},
      {"prefix ones beyond width 32 keep the width at 32",
       HandMade(8,
                [](PackedStreamWriter& w) {
                  w.bits().WriteBit(true);
                  w.bits().WriteBit(true);
                  w.bits().WriteBits('q', 8);
                  w.bits().WriteGamma(5, kRunCountBase, kRunCountStep, 40);
                }),
       true, "qqqqqqqq"},
      {"a copy distance with prefix ones beyond width 32",
       HandMade(8,
                [](PackedStreamWriter& w) {
                  w.Literal("abcd", 4);
                  w.bits().WriteBit(true);
                  w.bits().WriteBit(false);
                  w.bits().WriteGamma(0, kCopyLengthBase, kCopyLengthStep);
                  w.bits().WriteGamma(0, kCopyDistanceBase, kCopyDistanceStep, 11);
                }),
       true, "abcdabcd"},
      {"a literal count with prefix ones beyond width 32",
       HandMade(2,
                [](PackedStreamWriter& w) {
                  w.bits().WriteBit(false);
                  w.bits().WriteGamma(1, kLiteralCountBase, kLiteralCountStep, 16);
                  w.bits().WriteBytes("xy", 2);
                }),
       true, "xy"},
      // The missing bits would read as 0: a distance of 4, or a run count of 3, that the stream
      // does not hold. 1 + 6 + 64 + 2 + 3 = 76 bits leave 4 bits for the 13 of the distance.
      {"a copy distance cut by the stream's end fails",
       HandMade(12,
                [](PackedStreamWriter& w) {
                  w.Literal("abcdefgh", 8);
                  w.bits().WriteBit(true);
                  w.bits().WriteBit(false);
                  w.bits().WriteGamma(0, kCopyLengthBase, kCopyLengthStep);
                }),
       false, ""},
      // 1 + (6 + 1 + 14) + 8 + 2 + 8 = 40 bits: the run's count has no bits at all.
      {"a run count cut by the stream's end fails",
       HandMade(4,
                [](PackedStreamWriter& w) {
                  w.bits().WriteBit(false);
                  w.bits().WriteGamma(0, kLiteralCountBase, kLiteralCountStep, 6);
                  w.bits().WriteBytes("a", 1);
                  w.bits().WriteBit(true);
                  w.bits().WriteBit(true);
                  w.bits().WriteBits('z', 8);
                }),
       false, ""},
      {"a prefix that never ends fails",
       HandMade(8,
                [](PackedStreamWriter& w) {
                  w.Literal("a", 1);
                  w.bits().WriteBit(false);
                  for (int i = 0; i < 10; ++i) w.bits().WriteBits(0xFFFFFFFFu, 32);
                }),
       false, ""},
      {"a literal count of 2^32 fails without reading",
       HandMade(INT32_MAX - 2,
                [](PackedStreamWriter& w) {
                  w.bits().WriteBit(false);
                  w.bits().WriteGamma(0xFFFFFFFFu, kLiteralCountBase, kLiteralCountStep);
                }),
       false, ""},
      {"bytes behind the last operation are ignored",
       HandMade(3,
                [](PackedStreamWriter& w) {
                  w.Literal("abc", 3);
                  w.bits().WriteBytes("\xFF\xFF\xFF", 3);
                }),
       true, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    String out("previous");
    EXPECT_EQ(Unpack(c.block.Data(), c.block.Length(), &out), c.ok);
    EXPECT_EQ(Bytes(out), c.ok ? c.expected : std::string("previous"));

    String block = c.block;
    EXPECT_EQ(Unpack(&block), c.ok);
    EXPECT_EQ(Bytes(block), c.ok ? c.expected : Bytes(c.block));
  }
}

TEST(Unpack, RejectsABadHead) {
  const String sound = Pack("abc", 3);
  const std::string bytes = Bytes(sound);
  String out("previous");
  EXPECT_FALSE(Unpack(nullptr, 0, &out));
  for (int n = 0; n < kPackedHeadSize; ++n) {
    EXPECT_FALSE(Unpack(bytes.data(), n, &out)) << n;
  }
  for (int i = 0; i < 4; ++i) {
    std::string damaged = bytes;
    damaged[static_cast<size_t>(i)] ^= 0x01;
    EXPECT_FALSE(Unpack(damaged.data(), static_cast<int>(damaged.size()), &out)) << i;
  }
  EXPECT_EQ(Bytes(out), "previous");
  String empty;
  EXPECT_FALSE(Unpack(&empty));
}

// Every operation's last bit lies in the last byte, so a block cut short by any number of bytes
// must fail, however the missing bits would have read.
TEST(Unpack, EveryTruncationOfASoundBlockFails) {
  const std::string data = Text(3000, 11) + std::string(500, 'r') + RandomBytes(500, 12);
  const std::string block = Bytes(Pack(data.data(), static_cast<int>(data.size())));
  String out;
  for (size_t cut = 1; cut <= block.size() - kPackedHeadSize; ++cut) {
    ASSERT_FALSE(Unpack(block.data(), static_cast<int>(block.size() - cut), &out)) << cut;
  }
  ASSERT_TRUE(Unpack(block.data(), static_cast<int>(block.size()), &out));
  EXPECT_TRUE(Bytes(out) == data);
}

// A large claimed length that the stream does not back must fail before any output is
// reserved: under Wine a 2 GiB reservation would end the process out of memory.
TEST(Unpack, AbsurdLengthFailsWithoutReserving) {
  const String literal = HandMade(INT32_MAX - 2, [](PackedStreamWriter& w) { w.Literal("a", 1); });
  String out("previous");
  EXPECT_FALSE(Unpack(literal.Data(), literal.Length(), &out));
  const String runs = HandMade(INT32_MAX - 100, [](PackedStreamWriter& w) {
    for (int i = 0; i < 8; ++i) w.Run('x', 1 << 20);
  });
  EXPECT_FALSE(Unpack(runs.Data(), runs.Length(), &out));
  const String too_long = HandMade(INT32_MAX, [](PackedStreamWriter& w) { w.Run('x', 1 << 20); });
  EXPECT_FALSE(Unpack(too_long.Data(), too_long.Length(), &out));
  EXPECT_EQ(Bytes(out), "previous");
}

// Highly repetitive data claims far more output than its stream size; it is produced in full.
TEST(Unpack, LargeOutputFromATinyStream) {
  const int size = 24 << 20;
  const String block = HandMade(size, [](PackedStreamWriter& w) {
    w.Literal("head", 4);
    w.Run(0xAB, static_cast<uint64_t>(size) - 8);
    w.Copy(4, static_cast<uint64_t>(size) - 4);
  });
  ASSERT_LT(block.Length(), 32);
  String out;
  ASSERT_TRUE(Unpack(block.Data(), block.Length(), &out));
  ASSERT_EQ(out.Length(), size);
  EXPECT_EQ(memcmp(out.Data(), "head", 4), 0);
  EXPECT_EQ(memcmp(out.Data() + size - 4, "head", 4), 0);
  const std::string middle(Bytes(out).substr(4, static_cast<size_t>(size) - 8));
  EXPECT_EQ(middle.find_first_not_of('\xAB'), std::string::npos);

  const String one_short = HandMade(size + 1, [size](PackedStreamWriter& w) {
    w.Literal("head", 4);
    w.Run(0xAB, static_cast<uint64_t>(size) - 4);
  });
  EXPECT_FALSE(Unpack(one_short.Data(), one_short.Length(), &out));
  EXPECT_EQ(out.Length(), size);
}

// A room of exactly InPlaceRoom bytes (so that the sanitizers see a read or write past it) with
// the packed block at its end; -1 when the block is not for unpacking in place.
int PlaceAtEnd(const String& block, String* room) {
  const int size = InPlaceRoom(block.Text(), block.Length());
  if (size < 0) return size;
  room->SetLengthExact(size);
  memcpy(room->Data() + (size - block.Length()), block.Text(), static_cast<size_t>(block.Length()));
  return size;
}

// Unpacked where it lies, a block gives what Unpack gives, or says that it must be unpacked from
// a copy: never other bytes.
TEST(UnpackInPlace, GivesWhatUnpackGives) {
  // Packs well, then much worse (one-byte literal runs whose counts take 48 bits): the output
  // runs far ahead of the stream, and then the stream falls behind it.
  const String catches_up = HandMade((1 << 20) + 20000, [](PackedStreamWriter& w) {
    w.Run(0, 1 << 20);
    for (int i = 0; i < 20000; ++i) {
      w.bits().WriteBit(false);
      w.bits().WriteGamma(0, kLiteralCountBase, kLiteralCountStep, 15);
      w.bits().WriteBits(i % 3 ? 'q' : 'r', 8);
    }
  });
  const std::string mixed = Text(300000, 21) + RandomBytes(300000, 22) + std::string(200000, 'z') +
                            Table(200000) + RandomBytes(100000, 23);
  struct Case {
    const char* name;
    String block;
    bool in_place;  // unpacked in place (else overtaken)
  } cases[] = {
      {"one byte", Pack("x", 1), true},
      {"text", Pack(Text(200000, 7).data(), 200000), true},
      {"random", Pack(RandomBytes(65536, 9).data(), 65536), true},
      {"zeros", Pack(std::string(60000, '\0').data(), 60000), true},
      {"mixed", Pack(mixed.data(), static_cast<int>(mixed.size())), true},
      {"copies reach back to the start", HandMade(40000, [](PackedStreamWriter& w) {
         w.Literal("0123456789abcdef", 16);
         w.Run('-', 19984);
         for (int i = 0; i < 1250; ++i) w.Copy(16, 20000 + i * 16);
       }), true},
      {"catches up", catches_up, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    String expected;
    ASSERT_TRUE(Unpack(c.block.Text(), c.block.Length(), &expected));
    String room;
    ASSERT_GT(PlaceAtEnd(c.block, &room), c.block.Length());
    const InPlaceResult result = UnpackInPlace(&room, c.block.Length());
    if (!c.in_place) {
      EXPECT_EQ(result, InPlaceResult::kOvertaken);
      continue;
    }
    ASSERT_EQ(result, InPlaceResult::kUnpacked);
    EXPECT_TRUE(room == expected) << "size " << room.Length() << " of " << expected.Length();
  }
}

// One-byte literal runs whose counts take 9 prefix ones (30 bits): the operation stays within one
// 32-bit load, so the fast path takes it, and it reads about five stream bytes per output byte.
void CostlyLiterals(PackedStreamWriter& w, int n) {
  for (int i = 0; i < n; ++i) {
    w.bits().WriteBit(false);
    w.bits().WriteGamma(0, kLiteralCountBase, kLiteralCountStep, 9);
    w.bits().WriteBits(i % 5 ? 'k' : 'l', 8);
  }
}

// The output overtakes the stream on the fast path, where the check against the stream is only
// made when an operation passes the point up to which the output was last found clear of it.
TEST(UnpackInPlace, FastOperationsThatWouldReachTheStreamAreOvertaken) {
  struct Case {
    const char* name;
    String block;
  } cases[] = {
      // A run too long for the fast path (its count takes 40 bits) takes the output close to the
      // stream; the runs that follow are the fast path's. Were they run, their zeros would
      // overwrite the stream ahead, which then reads as one-byte literal runs of zeros.
      {"after the general reader",
       HandMade((1 << 20) + 2 * 60000 + 20000, [](PackedStreamWriter& w) {
         w.Run(0, 1 << 20);
         w.Run(0, 60000);
         w.Run(0, 60000);
         CostlyLiterals(w, 20000);
       })},
      // The first operation finds the output clear of the stream far ahead; runs the fast path
      // takes (60,000 bytes from six stream bytes each) then reach it.
      {"after the clear point was found",
       HandMade(1 + 20 * 60000 + 30000, [](PackedStreamWriter& w) {
         w.Literal("f", 1);
         for (int i = 0; i < 20; ++i) w.Run(static_cast<unsigned char>('A' + i), 60000);
         CostlyLiterals(w, 30000);
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    String expected;
    ASSERT_TRUE(Unpack(c.block.Text(), c.block.Length(), &expected));
    String room;
    ASSERT_GT(PlaceAtEnd(c.block, &room), c.block.Length());
    EXPECT_EQ(UnpackInPlace(&room, c.block.Length()), InPlaceResult::kOvertaken);
  }
}

TEST(UnpackInPlace, LeavesToUnpackWhatItMustCheckFirst) {
  const String sound = Pack("abcabcabc", 9);
  String damaged_magic = sound;
  damaged_magic.SetAt(0, static_cast<char>(damaged_magic[0] ^ 1));
  const String empty = Pack("", 0);
  const String absurd = HandMade(INT32_MAX - 2, [](PackedStreamWriter& w) { w.Run('x', 1000); });
  EXPECT_EQ(InPlaceRoom(nullptr, 0), -1);
  EXPECT_EQ(InPlaceRoom(sound.Text(), kPackedHeadSize - 1), -1);
  EXPECT_EQ(InPlaceRoom(damaged_magic.Text(), damaged_magic.Length()), -1);
  EXPECT_EQ(InPlaceRoom(empty.Text(), empty.Length()), -1);
  EXPECT_EQ(InPlaceRoom(absurd.Text(), absurd.Length()), -1);
  // A room too small for the block is refused before anything is written.
  String small = sound;
  EXPECT_EQ(UnpackInPlace(&small, sound.Length()), InPlaceResult::kFailed);
  EXPECT_TRUE(small == sound);
}

// A block that Unpack refuses is never unpacked in place: cut short by any number of bytes, or
// with a copy from before the start.
TEST(UnpackInPlace, FailsWhereUnpackFails) {
  const std::string data = Text(3000, 11) + std::string(500, 'r') + RandomBytes(500, 12);
  const String sound = Pack(data.data(), static_cast<int>(data.size()));
  String out;
  for (int cut = 1; cut <= sound.Length() - kPackedHeadSize; ++cut) {
    const String cut_block(sound.Text(), sound.Length() - cut);
    String room;
    if (PlaceAtEnd(cut_block, &room) < 0) continue;
    ASSERT_NE(UnpackInPlace(&room, cut_block.Length()), InPlaceResult::kUnpacked) << cut;
  }
  const String before_start = HandMade(20, [](PackedStreamWriter& w) {
    w.Literal("abcd", 4);
    w.Copy(16, 20);
  });
  ASSERT_FALSE(Unpack(before_start.Text(), before_start.Length(), &out));
  String room;
  ASSERT_GT(PlaceAtEnd(before_start, &room), 0);
  EXPECT_EQ(UnpackInPlace(&room, before_start.Length()), InPlaceResult::kFailed);
}

TEST(Unscramble, XorsWordsThenLeftoverBytesFromTheLowKeyByte) {
  const uint32_t key = 0x11223344u;
  struct Case {
    int length;
    const char* expected;  // scrambled zeros
  } cases[] = {
      {0, ""},
      {1, "\x44"},
      {3, "\x44\x33\x22"},
      {4, "\x44\x33\x22\x11"},
      {7, "\x44\x33\x22\x11\x44\x33\x22"},
      {9, "\x44\x33\x22\x11\x44\x33\x22\x11\x44"},
  };
  for (const Case& c : cases) {
    std::string zeros(static_cast<size_t>(c.length), '\0');
    String s = FromBytes(zeros);
    Unscramble(&s, key);
    EXPECT_EQ(Bytes(s), std::string(c.expected, static_cast<size_t>(c.length))) << c.length;
  }
  const std::string data = RandomBytes(1001, 5);
  String s = FromBytes(data);
  Unscramble(&s, 0xDEADBEEFu);
  EXPECT_NE(Bytes(s), data);
  Unscramble(&s, 0xDEADBEEFu);
  EXPECT_TRUE(Bytes(s) == data);
}

TEST(BitWriter, GammaTakesTheFewestPrefixOnes) {
  struct Case {
    uint32_t value;
    int base, step;
    int bits;  // prefix ones + terminating 0 + width
  } cases[] = {
      {0, 2, 2, 3},           {3, 2, 2, 3},           {4, 2, 2, 6},          {15, 2, 2, 6},
      {16, 2, 2, 9},          {4095, 12, 2, 13},      {4096, 12, 2, 16},     {0, 1, 1, 2},
      {1, 1, 1, 2},           {2, 1, 1, 4},           {0xFFFFFFFFu, 1, 1, 64},
      {0xFFFFFFFFu, 12, 2, 43}, {0x7FFFFFFFu, 2, 2, 48},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GammaBits(c.value, c.base, c.step), c.bits) << c.value << " " << c.base;
    BitWriter w;
    w.WriteGamma(c.value, c.base, c.step);
    EXPECT_EQ(w.BitCount(), c.bits) << c.value << " " << c.base;
  }
}

}  // namespace
}  // namespace payload
