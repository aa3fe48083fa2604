// The word table's expansion.
#include "payload/word_table.h"

#include <cstring>

#include "core/fatal.h"

namespace payload {

char* ExpandWordTable(const unsigned char* coded, size_t size, size_t expected) {
  if (size < 2) return nullptr;
  const unsigned escape = coded[0];
  const unsigned char* word[256] = {};  // null: the byte is no code
  unsigned char width[256];             // how many bytes a byte of the body stands for
  std::memset(width, 1, sizeof(width));
  size_t at = 2;
  for (unsigned count = coded[1]; count > 0; --count) {
    if (size - at < 2) return nullptr;
    const unsigned code = coded[at];
    const unsigned n = coded[at + 1];
    at += 2;
    if (code == escape || word[code] != nullptr || n == 0 || size - at < n) return nullptr;
    word[code] = coded + at;
    width[code] = static_cast<unsigned char>(n);
    at += n;
  }
  // The body is checked and measured first, and the output allocated only then. The sum cannot
  // overflow: each byte stands for at most 255.
  size_t made = 0;
  for (size_t i = at; i < size; ++i) {
    if (coded[i] == escape) {
      if (++i == size) return nullptr;
      ++made;
    } else {
      made += width[coded[i]];
    }
  }
  if (made != expected) return nullptr;
  char* out = static_cast<char*>(core::Allocate(expected + 2));
  if (out == nullptr) return nullptr;
  char* to = out;
  for (size_t i = at; i < size; ++i) {
    const unsigned char* from = word[coded[i]];
    if (coded[i] == escape) {
      *to++ = static_cast<char>(coded[++i]);
    } else if (from == nullptr) {
      *to++ = static_cast<char>(coded[i]);
    } else {
      // Words are short: a call to memcpy would cost more than the copy.
      for (unsigned k = width[coded[i]]; k > 0; --k) *to++ = static_cast<char>(*from++);
    }
  }
  return out;
}

}  // namespace payload
