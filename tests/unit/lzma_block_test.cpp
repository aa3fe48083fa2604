// The LZMA block format: blocks the builder packs come back byte for byte, a damaged block
// fails without touching the output, and the stream and the x86 converter are the standard
// ones (checked against liblzma where the host build has it).
#include "payload/lzma_block.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "builder/lzma_packer.h"
#include "builder/word_table_writer.h"
#include "payload/x86_branch.h"
#include "unit/test_bytes.h"

#ifdef VANTORELL_TEST_LIBLZMA
#include <lzma.h>
#endif

namespace payload {
namespace {

using builder::PackLevel;
using builder::PackLzmaBlock;
using test_support::RandomBytes;
using test_support::Random;

std::string Text(size_t n) {
  static const char* kWords[] = {"install ", "folder ", "the ", "registry ", "value\r\n", "of "};
  Random r(7);
  std::string s;
  while (s.size() < n) s += kWords[r.Next() % 6];
  s.resize(n);
  return s;
}

// Something like x86 code: filler with CALLs (E8) and JMPs (E9) to a few functions, their
// relative operands differing at every call site.
std::string Code(size_t n) {
  Random r(99);
  std::string s;
  const uint32_t functions[] = {0x1000, 0x2400, 0x5010, 0x7777, 0x9000};
  while (s.size() + 16 < n) {
    const uint32_t op = r.Next();
    for (uint32_t k = op % 7; k > 0; --k) s.push_back(static_cast<char>(0x50 + k));
    s.push_back(static_cast<char>(op & 0x100 ? 0xE8 : 0xE9));
    const uint32_t relative = functions[op % 5] - static_cast<uint32_t>(s.size() + 4);
    for (int b = 0; b < 4; ++b) s.push_back(static_cast<char>(relative >> (8 * b)));
  }
  s.resize(n, '\x90');
  return s;
}

std::string Unpacked(const core::String& block, bool* ok) {
  core::String out;
  *ok = UnpackLzmaBlock(block.Text(), block.Length(), &out);
  return std::string(out.Text(), out.Length());
}

// The block fed to LzmaBlockStream in pieces of cut bytes (the last one shorter).
std::string UnpackedInPieces(const core::String& block, int cut, bool* ok) {
  LzmaBlockStream stream(block.Length());
  bool fed = true;
  for (int at = 0; at < block.Length() && fed; at += cut) {
    const int n = block.Length() - at < cut ? block.Length() - at : cut;
    fed = stream.Feed(block.Text() + at, n);
  }
  core::String out("kept");
  *ok = fed && stream.Finish(&out);
  return std::string(out.Text(), out.Length());
}

core::String Pack(const std::string& content, uint8_t filter,
                  PackLevel level = PackLevel::kMaximum,
                  uint32_t largest = builder::kLzmaMaxDictionary) {
  return PackLzmaBlock(content.data(), static_cast<int>(content.size()), level, filter, largest);
}

uint32_t Get32(const core::String& s, int at) {
  uint32_t v;
  std::memcpy(&v, s.Text() + at, 4);
  return v;
}

TEST(LzmaBlockTest, EveryKindOfContentComesBack) {
  const std::vector<std::string> contents = {
      "", "a", "abcd", "\xE8\0\0\0\0", Text(100000), RandomBytes(50000, 3), Code(70000),
      std::string(200000, '\0') + Text(3000),
      // Text with every byte value in it: bytes equal to the word table's escape and codes.
      Text(20000) + RandomBytes(4000, 12) + Text(20000)};
  for (const std::string& content : contents) {
    for (uint8_t filter : {kLzmaFilterNone, kLzmaFilterX86, kLzmaFilterWords}) {
      for (PackLevel level : {PackLevel::kMaximum, PackLevel::kFast}) {
        SCOPED_TRACE(testing::Message() << content.size() << " bytes, filter " << +filter
                                        << ", level " << static_cast<int>(level));
        const core::String block = Pack(content, filter, level);
        bool ok = false;
        EXPECT_EQ(Unpacked(block, &ok), content);
        EXPECT_TRUE(ok);
      }
    }
  }
}

TEST(LzmaBlockTest, HeadNamesFilterPropertiesDictionaryAndLength) {
  const core::String small = Pack(Text(1000), true);
  EXPECT_EQ(small.At(0), kLzmaFilterX86);
  EXPECT_EQ(static_cast<unsigned char>(small.At(1)), (2 * 5 + 0) * 9 + 3);  // lc 3, lp 0, pb 2
  EXPECT_EQ(Get32(small, 2), 4096u);  // the smallest dictionary
  EXPECT_EQ(Get32(small, 6), 1000u);
  const core::String large = Pack(Text(300000), false);
  EXPECT_EQ(large.At(0), kLzmaFilterNone);
  EXPECT_EQ(Get32(large, 2), 300000u);  // the block's size, not the coder's rounded 384 KiB
  const core::String bounded = Pack(Text(300000), false, PackLevel::kMaximum, 65536);
  EXPECT_EQ(Get32(bounded, 2), 65536u);
}

TEST(LzmaBlockTest, WordTableHeadCarriesTheCodedLength) {
  const std::string text = Text(100000);
  const core::String block = Pack(text, kLzmaFilterWords);
  ASSERT_EQ(block.At(0), kLzmaFilterWords);
  EXPECT_EQ(Get32(block, 6), 100000u);
  const core::String coded = builder::CodeWords(text.data(), static_cast<int>(text.size()));
  EXPECT_EQ(Get32(block, 10), static_cast<uint32_t>(coded.Length()));
  EXPECT_EQ(Get32(block, 2), static_cast<uint32_t>(coded.Length()));  // the dictionary: C bytes
  // Content without a table is packed without the filter.
  EXPECT_EQ(Pack(RandomBytes(20000, 6), kLzmaFilterWords).At(0), kLzmaFilterNone);
}

TEST(LzmaBlockTest, DictionarySmallerThanTheBlockStillComesBack) {
  // Repeats 10 KB apart: inside a 16 KiB dictionary; 100 KB apart: beyond it.
  const std::string unit = RandomBytes(10000, 5);
  std::string content;
  for (int i = 0; i < 10; ++i) content += unit + RandomBytes(90000, 10 + i) + unit;
  const core::String block = Pack(content, false, PackLevel::kMaximum, 16384);
  EXPECT_EQ(Get32(block, 2), 16384u);
  bool ok = false;
  EXPECT_EQ(Unpacked(block, &ok), content);
  EXPECT_TRUE(ok);
}

TEST(LzmaBlockTest, BranchConverterPaysOnCodeOnly) {
  const std::string code = Code(200000);
  EXPECT_LT(Pack(code, true).Length() * 10, Pack(code, false).Length() * 9);
  const std::string text = Text(200000);
  EXPECT_LE(Pack(text, true).Length(), Pack(text, false).Length() + 16);
}

TEST(LzmaBlockTest, PackLzmaBlocksKeepsTheFilterThatPays) {
  const std::string code = Code(100000), text = Text(100000), noise = RandomBytes(30000, 2);
  const std::vector<builder::LzmaBlockSpan> spans = {
      {code.data(), static_cast<int>(code.size()), true},
      {code.data(), static_cast<int>(code.size()), false},
      {text.data(), static_cast<int>(text.size()), true},
      {noise.data(), static_cast<int>(noise.size()), true}};
  const std::vector<core::String> blocks = builder::PackLzmaBlocks(spans, PackLevel::kMaximum);
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0].At(0), kLzmaFilterX86);
  // The converter is not tried without an executable in the block (the word table may still
  // pay on the code's letters).
  EXPECT_NE(blocks[1].At(0), kLzmaFilterX86);
  EXPECT_EQ(blocks[2].At(0), kLzmaFilterWords);  // the converter tried, but no smaller
  EXPECT_EQ(blocks[3].At(0), kLzmaFilterNone);
  // The word table beats the plain block it was tried against.
  EXPECT_LT(blocks[2].Length() * 10, Pack(text, kLzmaFilterNone).Length() * 9);
  const std::string* contents[] = {&code, &code, &text, &noise};
  for (size_t i = 0; i < 4; ++i) {
    bool ok = false;
    EXPECT_EQ(Unpacked(blocks[i], &ok), *contents[i]) << i;
    EXPECT_TRUE(ok);
  }
}

// Cuts inside the head, inside the coder's first five bytes, at odd places of the stream and
// beyond the block: each filter's block comes back the same from pieces as from one piece.
TEST(LzmaBlockStreamTest, PiecesCutAnywhereGiveTheSameBlock) {
  const std::string code = Code(60000), text = Text(60000);
  const std::string mixed = text.substr(0, 20000) + RandomBytes(3000, 8) + code.substr(0, 20000);
  const struct {
    const std::string* content;
    uint8_t filter;
  } blocks[] = {{&mixed, kLzmaFilterNone}, {&code, kLzmaFilterX86}, {&text, kLzmaFilterWords}};
  for (const auto& b : blocks) {
    const core::String block = Pack(*b.content, b.filter);
    ASSERT_EQ(block.At(0), b.filter);
    for (const int cut : {1, 2, 3, 7, 11, 13, 4096, 65537}) {
      SCOPED_TRACE(std::to_string(b.filter) + " cut " + std::to_string(cut));
      bool ok = false;
      EXPECT_EQ(UnpackedInPieces(block, cut, &ok), *b.content);
      EXPECT_TRUE(ok);
    }
  }
}

TEST(LzmaBlockStreamTest, FinishWithoutEveryByteOrTwiceFails) {
  const core::String block = Pack(Text(5000), kLzmaFilterNone);
  {
    LzmaBlockStream stream(block.Length());
    ASSERT_TRUE(stream.Feed(block.Text(), block.Length() - 1));
    core::String out("kept");
    EXPECT_FALSE(stream.Finish(&out));
    EXPECT_EQ(std::string(out.Text(), out.Length()), "kept");
  }
  {
    // More bytes than the block was said to have are refused.
    LzmaBlockStream stream(block.Length() - 1);
    EXPECT_FALSE(stream.Feed(block.Text(), block.Length()));
  }
  LzmaBlockStream stream(block.Length());
  ASSERT_TRUE(stream.Feed(block.Text(), block.Length()));
  core::String out;
  EXPECT_TRUE(stream.Finish(&out));
  EXPECT_EQ(std::string(out.Text(), out.Length()), Text(5000));
  EXPECT_FALSE(stream.Finish(&out));
}

// A sound block with one change; the unpacking must fail and leave the output as it was.
struct Damage {
  const char* name;
  void (*change)(core::String* block);
};

void SetU(core::String* b, uint32_t u) { std::memcpy(b->Data() + 6, &u, 4); }

const Damage kDamages[] = {
    {"HeadCutShort", [](core::String* b) { b->SetLength(kLzmaBlockHeadSize - 1); }},
    {"HeadOnly", [](core::String* b) { b->SetLength(kLzmaBlockHeadSize); }},
    {"UnknownFilter", [](core::String* b) { b->SetAt(0, 3); }},
    {"LiteralBitsAboveFour", [](core::String* b) { b->SetAt(1, (2 * 5 + 2) * 9 + 3); }},
    {"PositionBitsAboveFour", [](core::String* b) { b->SetAt(1, static_cast<char>(225)); }},
    {"NegativeLength", [](core::String* b) { SetU(b, 0x80000000u); }},
    {"LengthOneMore", [](core::String* b) { SetU(b, Get32(*b, 6) + 1); }},
    {"LengthOneLess", [](core::String* b) { SetU(b, Get32(*b, 6) - 1); }},
    {"LengthHuge", [](core::String* b) { SetU(b, INT_MAX - 2); }},
    {"StreamCutShort", [](core::String* b) { b->DeleteLast(1); }},
    {"StreamHalved", [](core::String* b) { b->SetLength(b->Length() / 2); }},
    {"ByteLeftOver", [](core::String* b) { b->AppendChar('\0'); }},
    {"StreamDoesNotStartWithZero", [](core::String* b) { b->SetAt(kLzmaBlockHeadSize, 1); }},
};

class LzmaBlockDamageTest : public testing::TestWithParam<Damage> {};

TEST_P(LzmaBlockDamageTest, FailsAndLeavesTheOutput) {
  core::String block = Pack(Text(20000) + Code(20000), true);
  GetParam().change(&block);
  core::String out("kept");
  EXPECT_FALSE(UnpackLzmaBlock(block.Text(), block.Length(), &out));
  EXPECT_EQ(std::string(out.Text(), out.Length()), "kept");
}

TEST_P(LzmaBlockDamageTest, FailsInPiecesToo) {
  core::String block = Pack(Text(20000) + Code(20000), true);
  GetParam().change(&block);
  for (const int cut : {1, 5, 4096}) {
    bool ok = true;
    EXPECT_EQ(UnpackedInPieces(block, cut, &ok), "kept") << cut;
    EXPECT_FALSE(ok) << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, LzmaBlockDamageTest, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) {
                           return std::string(info.param.name);
                         });

void SetC(core::String* b, uint32_t c) { std::memcpy(b->Data() + 10, &c, 4); }

const Damage kWordDamages[] = {
    {"HeadWithoutCodedLength", [](core::String* b) { b->SetLength(kLzmaWordsHeadSize - 1); }},
    {"CodedLengthOneMore", [](core::String* b) { SetC(b, Get32(*b, 10) + 1); }},
    {"CodedLengthOneLess", [](core::String* b) { SetC(b, Get32(*b, 10) - 1); }},
    {"CodedLengthNegative", [](core::String* b) { SetC(b, 0x80000000u); }},
    {"LengthOneMore", [](core::String* b) { SetU(b, Get32(*b, 6) + 1); }},
    {"LengthOneLess", [](core::String* b) { SetU(b, Get32(*b, 6) - 1); }},
    {"ReadAsPlainLzma", [](core::String* b) { b->SetAt(0, kLzmaFilterNone); }},
    {"StreamCutShort", [](core::String* b) { b->DeleteLast(1); }},
};

class LzmaWordBlockDamageTest : public testing::TestWithParam<Damage> {};

TEST_P(LzmaWordBlockDamageTest, FailsAndLeavesTheOutput) {
  core::String block = Pack(Text(30000) + RandomBytes(500, 4) + Text(3000), kLzmaFilterWords);
  ASSERT_EQ(block.At(0), kLzmaFilterWords);
  GetParam().change(&block);
  core::String out("kept");
  EXPECT_FALSE(UnpackLzmaBlock(block.Text(), block.Length(), &out));
  EXPECT_EQ(std::string(out.Text(), out.Length()), "kept");
}

TEST_P(LzmaWordBlockDamageTest, FailsInPiecesToo) {
  core::String block = Pack(Text(30000) + RandomBytes(500, 4) + Text(3000), kLzmaFilterWords);
  GetParam().change(&block);
  for (const int cut : {1, 13, 4096}) {
    bool ok = true;
    EXPECT_EQ(UnpackedInPieces(block, cut, &ok), "kept") << cut;
    EXPECT_FALSE(ok) << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, LzmaWordBlockDamageTest, testing::ValuesIn(kWordDamages),
                         [](const testing::TestParamInfo<Damage>& info) {
                           return std::string(info.param.name);
                         });

TEST(LzmaBlockTest, NullOrEmptyInputFails) {
  core::String out;
  EXPECT_FALSE(UnpackLzmaBlock(nullptr, 0, &out));
  EXPECT_FALSE(UnpackLzmaBlock("", 0, &out));
}

TEST(LzmaBlockTest, UnpacksInPlaceOfItsOwnInput) {
  const std::string content = Text(50000);
  for (uint8_t filter : {kLzmaFilterNone, kLzmaFilterWords}) {
    core::String block = Pack(content, filter);
    ASSERT_EQ(block.At(0), filter);
    ASSERT_TRUE(UnpackLzmaBlock(block.Text(), block.Length(), &block));
    EXPECT_EQ(std::string(block.Text(), block.Length()), content);
  }
}

TEST(X86BranchTest, TurnsARelativeCallIntoAnAbsoluteOneAndBack) {
  // A CALL at offset 16 with relative operand 0x100 targets 16 + 5 + 0x100.
  std::string bytes(32, '\x90');
  const char call[] = "\xE8\x00\x01\x00\x00";
  bytes.replace(16, 5, call, 5);
  std::string converted = bytes;
  X86BranchConvert(reinterpret_cast<unsigned char*>(&converted[0]), converted.size(), true);
  EXPECT_EQ(converted.substr(16, 5), std::string("\xE8\x15\x01\x00\x00", 5));
  EXPECT_EQ(converted.substr(0, 16), bytes.substr(0, 16));
  X86BranchConvert(reinterpret_cast<unsigned char*>(&converted[0]), converted.size(), false);
  EXPECT_EQ(converted, bytes);
  // The last four bytes are never converted: a CALL there has no whole operand.
  std::string tail(8, '\x90');
  tail.replace(4, 4, "\xE8\x00\x01\x00", 4);
  const std::string before = tail;
  X86BranchConvert(reinterpret_cast<unsigned char*>(&tail[0]), tail.size(), true);
  EXPECT_EQ(tail, before);
}

TEST(X86BranchTest, DecodingUndoesEncodingOnDenseBranches) {
  for (size_t size : {0, 4, 5, 6, 17, 1000, 65536}) {
    Random r(static_cast<uint32_t>(size) + 1);
    std::string bytes(size, '\0');
    // Mostly E8/E9 and operand top bytes 00/FF: every path of the converter's mask.
    const unsigned char pool[] = {0xE8, 0xE9, 0x00, 0xFF, 0x12, 0x80};
    for (char& c : bytes) c = static_cast<char>(pool[r.Next() % 6]);
    std::string round = bytes;
    unsigned char* data = reinterpret_cast<unsigned char*>(&round[0]);
    X86BranchConvert(data, round.size(), true);
    if (size > 1000) {
      EXPECT_NE(round, bytes);
    }
    X86BranchConvert(data, round.size(), false);
    EXPECT_EQ(round, bytes) << size;
  }
}

#ifdef VANTORELL_TEST_LIBLZMA
// liblzma's raw coder with the given filter chain over in; false when it fails.
bool Liblzma(bool encode, const lzma_filter* filters, const std::string& in, size_t out_size,
             std::string* out) {
  out->assign(out_size, '\0');
  size_t in_pos = 0, out_pos = 0;
  const uint8_t* input = reinterpret_cast<const uint8_t*>(in.data());
  uint8_t* output = reinterpret_cast<uint8_t*>(&(*out)[0]);
  const lzma_ret ret =
      encode ? lzma_raw_buffer_encode(filters, nullptr, input, in.size(), output, &out_pos,
                                      out_size)
             : lzma_raw_buffer_decode(filters, nullptr, input, &in_pos, in.size(), output,
                                      &out_pos, out_size);
  out->resize(out_pos);
  return ret == LZMA_OK || ret == LZMA_STREAM_END;
}

TEST(LzmaBlockLiblzmaTest, ConverterIsLiblzmasX86Filter) {
  // liblzma packs with its x86 filter and unpacks without it: what is left is its conversion.
  const std::string code = Code(100000) + RandomBytes(3000, 8);
  lzma_options_lzma options;
  ASSERT_FALSE(lzma_lzma_preset(&options, 6));
  lzma_filter chain[] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA1, &options},
                         {LZMA_VLI_UNKNOWN, nullptr}};
  std::string packed, converted;
  ASSERT_TRUE(Liblzma(true, chain, code, code.size() * 2 + 1000, &packed));
  ASSERT_TRUE(Liblzma(false, chain + 1, packed, code.size(), &converted));
  std::string ours = code;
  X86BranchConvert(reinterpret_cast<unsigned char*>(&ours[0]), ours.size(), true);
  EXPECT_EQ(ours, converted);
}

TEST(LzmaBlockLiblzmaTest, BlockStreamIsRawLzma1) {
  // liblzma reads our stream with the head's properties and its own x86 filter.
  const std::string content = Code(60000) + Text(60000);
  const core::String block = Pack(content, true);
  lzma_options_lzma options;
  ASSERT_FALSE(lzma_lzma_preset(&options, 6));
  options.dict_size = Get32(block, 2);
  options.lc = 3;
  options.lp = 0;
  options.pb = 2;
  options.ext_flags = 0;  // no end marker
  options.ext_size_low = static_cast<uint32_t>(content.size());
  options.ext_size_high = 0;
  lzma_filter chain[] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA1EXT, &options},
                         {LZMA_VLI_UNKNOWN, nullptr}};
  std::string decoded;
  const std::string stream(block.Text() + kLzmaBlockHeadSize,
                           block.Length() - kLzmaBlockHeadSize);
  ASSERT_TRUE(Liblzma(false, chain, stream, content.size(), &decoded));
  EXPECT_EQ(decoded, content);
}

TEST(LzmaBlockLiblzmaTest, StreamWithEndMarkerIsAccepted) {
  // liblzma's raw LZMA1 encoder always ends with the marker.
  const std::string content = Text(40000);
  lzma_options_lzma options;
  ASSERT_FALSE(lzma_lzma_preset(&options, 6));
  options.dict_size = 65536;
  lzma_filter chain[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::string stream;
  ASSERT_TRUE(Liblzma(true, chain, content, content.size() + 1000, &stream));
  core::String block;
  block.AppendChar(kLzmaFilterNone);
  block.AppendChar((2 * 5 + 0) * 9 + 3);
  const uint32_t fields[2] = {65536, static_cast<uint32_t>(content.size())};
  block.Append(reinterpret_cast<const char*>(fields), 8);
  block.Append(stream.data(), static_cast<int>(stream.size()));
  bool ok = false;
  EXPECT_EQ(Unpacked(block, &ok), content);
  EXPECT_TRUE(ok);
  // The marker's bytes split between pieces, and a byte behind the marker.
  for (const int cut : {1, 3}) {
    EXPECT_EQ(UnpackedInPieces(block, cut, &ok), content) << cut;
    EXPECT_TRUE(ok) << cut;
  }
  block.AppendChar('\0');
  for (const int cut : {1, 4096}) {
    UnpackedInPieces(block, cut, &ok);
    EXPECT_FALSE(ok) << cut;
  }
}
#endif

}  // namespace
}  // namespace payload
