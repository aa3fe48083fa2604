// The word table: text coded by the builder comes back byte for byte (bytes equal to the escape
// or to a code included), the coding is skipped where it would not pay, and coded bytes that
// break the format's rules are refused without output.
#include "payload/word_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder/word_table_writer.h"
#include "core/fatal.h"
#include "unit/test_bytes.h"

namespace payload {
namespace {

using test_support::RandomBytes;
using test_support::Random;

// Lines of words drawn from a small vocabulary, capitalised at the line's start.
std::string Prose(size_t n, uint32_t seed) {
  static const char* kWords[] = {"install", "folder", "the", "registry", "value", "of",
                                 "shortcut", "a", "uninstall", "product", "is", "version"};
  Random r(seed);
  std::string s;
  while (s.size() < n) {
    const int count = 3 + static_cast<int>(r.Next() % 9);
    for (int k = 0; k < count; ++k) {
      std::string w = kWords[r.Next() % 12];
      if (k == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
      s += (k == 0 ? "" : " ") + w;
    }
    s += ".\r\n";
  }
  s.resize(n);
  return s;
}

// Expands coded with the decoder; sets *ok and returns the bytes (empty on failure).
std::string Expand(const std::string& coded, size_t expected, bool* ok) {
  char* block = ExpandWordTable(reinterpret_cast<const unsigned char*>(coded.data()),
                                coded.size(), expected);
  *ok = block != nullptr;
  if (block == nullptr) return std::string();
  std::string out(block, expected);
  core::Free(block);
  return out;
}

std::string Coded(const std::string& content) {
  const core::String coded = builder::CodeWords(content.data(), static_cast<int>(content.size()));
  return std::string(coded.Text(), coded.Length());
}

TEST(WordTableTest, CodedTextComesBackWithEveryByteValue) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  const std::vector<std::string> contents = {
      Prose(50000, 1),
      // Bytes of every value among the words: the escape and the codes occur as data too.
      Prose(20000, 2) + every_byte + RandomBytes(3000, 4) + Prose(20000, 3) + every_byte,
      // Runs of letters too long to be words, words at the very start and end, one-letter words.
      "Install " + std::string(300, 'q') + " " + Prose(30000, 5) + " a b c registry",
  };
  for (const std::string& content : contents) {
    SCOPED_TRACE(content.size());
    const std::string coded = Coded(content);
    ASSERT_FALSE(coded.empty());
    EXPECT_LT(coded.size() * 2, content.size());  // a dozen words make up most of the text
    bool ok = false;
    EXPECT_EQ(Expand(coded, content.size(), &ok), content);
    EXPECT_TRUE(ok);
  }
}

TEST(WordTableTest, TableNamesTheFrequentWordsAndCodesAreRareBytes) {
  const std::string content = Prose(40000, 9);
  const std::string coded = Coded(content);
  ASSERT_GE(coded.size(), 2u);
  const unsigned char escape = static_cast<unsigned char>(coded[0]);
  EXPECT_EQ(content.find(static_cast<char>(escape)), std::string::npos);
  std::vector<std::string> words;
  size_t at = 2;
  for (int i = 0; i < static_cast<unsigned char>(coded[1]); ++i) {
    const unsigned char code = static_cast<unsigned char>(coded[at]);
    EXPECT_EQ(content.find(static_cast<char>(code)), std::string::npos) << "code " << +code;
    words.emplace_back(coded, at + 2, static_cast<unsigned char>(coded[at + 1]));
    at += 2 + static_cast<unsigned char>(coded[at + 1]);
  }
  for (const char* w : {" install", " registry", " the", "Install", " uninstall"}) {
    EXPECT_NE(std::find(words.begin(), words.end(), w), words.end()) << w;
  }
  // One-letter words save nothing; the same content gives the same table on every build.
  EXPECT_EQ(std::find(words.begin(), words.end(), " a"), words.end());
  EXPECT_EQ(Coded(content), coded);
}

TEST(WordTableTest, NoTableWhereItDoesNotPay) {
  const std::vector<std::string> contents = {
      "", "the", RandomBytes(100000, 11),
      // Text that is mostly numbers: its words save less than a 32nd.
      [] {
        std::string s;
        for (int i = 0; i < 5000; ++i) s += std::to_string(i * 7919) + " " + (i % 50 ? "" : "ok ");
        return s;
      }(),
  };
  for (const std::string& content : contents) {
    EXPECT_TRUE(Coded(content).empty()) << content.size();
  }
}

// A small sound coding: escape 0xFF, the code 0x80 for "abc"; the body "abc", 'x', an escaped
// 0x80 and "abc" again expand to "abcx\x80abc".
const std::string kSound("\xFF\x01\x80\x03" "abc" "\x80x\xFF\x80\x80", 12);
constexpr size_t kSoundLength = 8;

struct Broken {
  const char* name;
  std::string coded;
  size_t expected;
};

const Broken kBroken[] = {
    {"ExpectedOneMore", kSound, kSoundLength + 1},
    {"ExpectedOneLess", kSound, kSoundLength - 1},
    {"ExpectedZero", kSound, 0},
    {"EscapeAsLastByte", kSound + "\xFF", kSoundLength},
    {"OnlyTheEscape", std::string("\xFF", 1), 0},
    {"CodeIsTheEscape", std::string("\xFF\x01\xFF\x03" "abc" "x", 8), 1},
    {"CodeGivenTwice", std::string("\xFF\x02\x80\x01" "a" "\x80\x01" "b" "x", 9), 1},
    {"EmptyWord", std::string("\xFF\x01\x80\x00" "x", 5), 1},
    {"WordPastTheEnd", std::string("\xFF\x01\x80\x09" "abc", 7), 0},
    {"EntryCutShort", std::string("\xFF\x02\x80\x01" "a" "\x81", 6), 0},
    {"CountWithoutEntries", std::string("\xFF\x05", 2), 0},
};

class WordTableBrokenTest : public testing::TestWithParam<Broken> {};

TEST_P(WordTableBrokenTest, IsRefused) {
  bool ok = true;
  Expand(GetParam().coded, GetParam().expected, &ok);
  EXPECT_FALSE(ok);
}

INSTANTIATE_TEST_SUITE_P(Cases, WordTableBrokenTest, testing::ValuesIn(kBroken),
                         [](const testing::TestParamInfo<Broken>& info) {
                           return std::string(info.param.name);
                         });

TEST(WordTableTest, SoundHandMadeCodingsExpand) {
  bool ok = false;
  EXPECT_EQ(Expand(kSound, kSoundLength, &ok), std::string("abcx\x80" "abc"));
  EXPECT_TRUE(ok);
  // No words: the body is the content, escapes aside.
  EXPECT_EQ(Expand(std::string("\x00\x00" "hi\x00\x00", 6), 3, &ok), std::string("hi\x00", 3));
  EXPECT_TRUE(ok);
  EXPECT_EQ(Expand(std::string("\x07\x00", 2), 0, &ok), "");
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace payload
