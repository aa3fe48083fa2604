// The word table's coding.
#include "builder/word_table_writer.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "payload/word_table.h"

namespace builder {
namespace {

// Letters of a word beyond this are not counted: such runs are rare in text and common in data.
constexpr size_t kLongestWord = 64;
// The counts are pruned when this many different words are held (data of random letters).
constexpr size_t kMostWords = 1 << 18;

bool IsLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// Calls found(word) for every word of the content, in order, and literal(bytes) for the bytes
// between them, so that counting and coding cut the content the same way.
template <typename Word, typename Literal>
void Cut(std::string_view content, Word found, Literal literal) {
  size_t done = 0;  // bytes handed on so far
  size_t i = 0;
  while (i < content.size()) {
    const unsigned char c = static_cast<unsigned char>(content[i]);
    const bool space = c == ' ' && i + 1 < content.size() &&
                       IsLetter(static_cast<unsigned char>(content[i + 1]));
    if (!space && (!IsLetter(c) || (i > 0 && IsLetter(static_cast<unsigned char>(content[i - 1]))))) {
      ++i;
      continue;
    }
    size_t end = i + (space ? 1 : 0);
    const size_t letters = end;
    while (end < content.size() && IsLetter(static_cast<unsigned char>(content[end]))) ++end;
    if (end - letters >= 2 && end - letters <= kLongestWord) {
      if (i > done) literal(content.substr(done, i - done));
      found(content.substr(i, end - i));
      done = end;
    }
    i = end;
  }
  if (done < content.size()) literal(content.substr(done));
}

}  // namespace

core::String CodeWords(const char* content, int length) {
  if (length <= 0) return core::String();
  const std::string_view text(content, static_cast<size_t>(length));
  std::unordered_map<std::string_view, int64_t> counts;
  size_t pruned_below = 2;
  Cut(
      text,
      [&](std::string_view word) {
        ++counts[word];
        if (counts.size() < kMostWords) return;
        // Lossy counting: words seen fewer times than the bar are forgotten, and the bar rises.
        for (auto it = counts.begin(); it != counts.end();) {
          it = it->second < static_cast<int64_t>(pruned_below) ? counts.erase(it) : std::next(it);
        }
        ++pruned_below;
      },
      [](std::string_view) {});
  int64_t frequency[256] = {};
  for (unsigned char c : text) ++frequency[c];
  std::vector<int> by_rarity(256);
  for (int b = 0; b < 256; ++b) by_rarity[static_cast<size_t>(b)] = b;
  std::stable_sort(by_rarity.begin(), by_rarity.end(),
                   [&](int a, int b) { return frequency[a] < frequency[b]; });

  // Words by the bytes they would save, ties by their bytes (the same table on every build).
  std::vector<std::pair<std::string_view, int64_t>> words(counts.begin(), counts.end());
  std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) {
    const int64_t ga = a.second * static_cast<int64_t>(a.first.size() - 1);
    const int64_t gb = b.second * static_cast<int64_t>(b.first.size() - 1);
    return ga != gb ? ga > gb : a.first < b.first;
  });
  const int escape = by_rarity[0];
  int64_t saved = -frequency[escape];  // every byte equal to the escape gets one in front
  std::unordered_map<std::string_view, unsigned char> codes;
  std::vector<bool> is_code(256, false);
  is_code[static_cast<size_t>(escape)] = true;
  core::String table;
  table.AppendChar(static_cast<char>(escape));
  table.AppendChar('\0');  // the count, set below
  size_t next = 1;
  for (const auto& [word, count] : words) {
    if (next >= by_rarity.size() || codes.size() == 255) break;
    const int code = by_rarity[next];
    const int64_t gain = count * static_cast<int64_t>(word.size() - 1) - frequency[code] -
                         static_cast<int64_t>(word.size()) - 2;
    if (gain <= 0) continue;
    ++next;
    saved += gain;
    codes.emplace(word, static_cast<unsigned char>(code));
    is_code[static_cast<size_t>(code)] = true;
    table.AppendChar(static_cast<char>(code));
    table.AppendChar(static_cast<char>(word.size()));
    table.Append(word.data(), static_cast<int>(word.size()));
  }
  if (codes.empty() || saved < length / 32) return core::String();
  table.SetAt(1, static_cast<char>(codes.size()));

  std::string coded(table.Text(), static_cast<size_t>(table.Length()));
  coded.reserve(static_cast<size_t>(length - saved) + coded.size());
  const auto literal = [&](std::string_view bytes) {
    for (char c : bytes) {
      if (is_code[static_cast<unsigned char>(c)]) coded.push_back(static_cast<char>(escape));
      coded.push_back(c);
    }
  };
  Cut(
      text,
      [&](std::string_view word) {
        const auto found = codes.find(word);
        if (found == codes.end()) {
          literal(word);
        } else {
          coded.push_back(static_cast<char>(found->second));
        }
      },
      literal);
  return core::String(coded.data(), static_cast<int>(coded.size()));
}

}  // namespace builder
