// UTF-8 to code page 1252 and to UTF-16.
#include "builder/code_page.h"

#include <cstdio>
#include <vector>

namespace builder {
namespace {

// The characters of code page 1252's bytes 0x80 to 0x9F (0 where the code page has none).
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Text that really contains U+FFFD reports this same value, since code page 1252 has no byte for
// that character.
constexpr uint32_t kNotUtf8 = 0xFFFD;

// The code points of UTF-8 text; false for bytes that are not well-formed UTF-8.
bool Decode(const std::string& text, std::vector<uint32_t>* codes) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      codes->push_back(lead);
      ++i;
      continue;
    }
    int length = 0;
    uint32_t value = 0;
    uint32_t least = 0;
    // C0 and C1 could only start overlong forms, 80 to BF are continuation bytes, and leads above
    // F4 would pass 0x10FFFF, so all of these are refused.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, value = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    // Must come before the loop, which reads up to length - 1 bytes past the lead.
    if (i + length > text.size()) return false;
    for (int k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // E2 82 AC starts with 2, becomes 0x82 and then 0x20AC.
      value = (value << 6) | (next & 0x3F);
    }
    // The lead byte alone does not exclude everything: E0 80 80 is overlong, ED A0 80 is a
    // surrogate and F4 90 80 80 gives 0x110000.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    codes->push_back(value);
    i += length;
  }
  return true;
}

}  // namespace

bool Utf8ToCp1252(const std::string& text, core::String* out, uint32_t* unmapped) {
  std::vector<uint32_t> codes;
  if (!Decode(text, &codes)) {
    *unmapped = kNotUtf8;
    return false;
  }
  std::string bytes;
  bytes.reserve(codes.size());
  for (const uint32_t code : codes) {
    // Codes 0x80 to 0x9F must not pass straight through, because those bytes stand for other
    // characters in code page 1252.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
      bytes.push_back(static_cast<char>(code));
      continue;
    }
    int byte = -1;
    // The index gives the byte: 0x20AC at index 0 becomes 0x80, 0x0178 at index 31 becomes 0x9F.
    for (int k = 0; k < 32 && byte < 0; ++k) {
      if (kHighControls[k] != 0 && kHighControls[k] == code) byte = 0x80 + k;
    }
    if (byte < 0) {
      *unmapped = code;
      // Stops at the first such character and leaves *out as it was.
      return false;
    }
    bytes.push_back(static_cast<char>(byte));
  }
  *out = core::String(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

// Empty text succeeds and gives the mark alone.
bool Utf8ToUtf16WithMark(const std::string& text, core::String* out) {
  std::vector<uint32_t> codes;
  if (!Decode(text, &codes)) return false;
  std::string bytes = "\xFF\xFE";
  auto unit = [&bytes](uint32_t u) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  };
  for (const uint32_t code : codes) {
    if (code >= 0x10000) {
      // Splits the code into a surrogate pair: 0x1F600 leaves 0xF600, which gives 0xD83D and
      // 0xDE00.
      const uint32_t v = code - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      // Decode has refused surrogate codes, so a single unit here cannot be mistaken for half a
      // pair.
      unit(code);
    }
  }
  *out = core::String(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

std::string CodePointName(uint32_t code) {
  // Room enough for any 32-bit value: two characters, up to eight digits and the closing zero.
  // Shorter codes are padded to four digits, so 0xE9 gives U+00E9.
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
  return name;
}

}  // namespace builder
