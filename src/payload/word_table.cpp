// The word table's expansion.
#include "payload/word_table.h"

#include <cstring>

#include "core/fatal.h"

namespace payload {

char* ExpandWordTable(const unsigned char* coded, size_t size, size_t expected) {
  if (size < 2) return nullptr;
  const unsigned escape = coded[0];
  const unsigned char* word[256] = {};  // null: the byte is no code
  unsigned char length[256];
  size_t at = 2;
  for (unsigned count = coded[1]; count > 0; --count) {
    if (size - at < 2) return nullptr;
    const unsigned code = coded[at];
    const unsigned n = coded[at + 1];
    at += 2;
    if (code == escape || word[code] != nullptr || n == 0 || size - at < n) return nullptr;
    word[code] = coded + at;
    length[code] = static_cast<unsigned char>(n);
    at += n;
  }
  // The first pass checks the body and measures what it gives; the second writes it.
  char* out = nullptr;
  for (;;) {
    size_t made = 0;
    for (size_t i = at; i < size; ++i) {
      // What the byte stands for: itself, the byte behind the escape, or its word.
      const unsigned char* from = coded + i;
      size_t n = 1;
      if (coded[i] == escape) {
        if (++i == size) return nullptr;
        from = coded + i;
      } else if (word[coded[i]] != nullptr) {
        from = word[coded[i]];
        n = length[coded[i]];
      }
      if (expected - made < n) return nullptr;  // more than the block holds
      if (out != nullptr) std::memcpy(out + made, from, n);
      made += n;
    }
    if (made != expected) return nullptr;  // only in the first pass: the second writes the same
    if (out != nullptr) return out;
    out = static_cast<char*>(core::Allocate(expected + 2));
    if (out == nullptr) return nullptr;
  }
}

}  // namespace payload
