// Version texts compared component by component.
#include "core/version_compare.h"

#include "core/vector.h"

namespace core {

namespace {

// Orders two version texts by parsing each into digit strings plus one suffix byte and comparing
// those in turn. CompareDigits depends on ParseVersion having stripped leading zeros, because it
// takes the longer string as the larger number without converting either. CompareVersions reaches
// the suffix only when both lists match in full.
struct ParsedVersion {
  // Each component as its digits without leading zeros ("" is 0), so that components of any
  // length compare as integers.
  Vector<String> components;
  unsigned char suffix = 0;
};

ParsedVersion ParseVersion(const String& text) {
  ParsedVersion parsed;
  bool seen_digit = false;
  int i = 0;
  const int n = text.Length();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsDigit(c)) {
      while (i < n && text[i] == '0') ++i;
      // A run of zeros alone leaves start at its end, so "0" and "000" both store "" and still
      // count as a component.
      const int start = i;
      while (i < n && IsDigit(static_cast<unsigned char>(text[i]))) ++i;
      parsed.components.Append(text.Mid(start, i - start));
      seen_digit = true;
      continue;
    }
    if (c == '.' && !seen_digit) parsed.components.Append(String());
    if (IsLetter(c)) parsed.suffix = c;
    ++i;
  }
  return parsed;
}

// "10" beats "9" by length; at equal length byte order is numeric order.
int CompareDigits(const String& a, const String& b) {
  if (a.Length() != b.Length()) return a.Length() < b.Length() ? -1 : 1;
  return a.Compare(b);
}

}  // namespace

int CompareVersions(const String& a, const String& b) {
  const ParsedVersion va = ParseVersion(a);
  const ParsedVersion vb = ParseVersion(b);
  const int common =
      va.components.Count() < vb.components.Count() ? va.components.Count() : vb.components.Count();
  for (int i = 0; i < common; ++i) {
    const int by_component = CompareDigits(va.components[i], vb.components[i]);
    if (by_component != 0) return by_component;
  }
  // "1.0" is therefore newer than "1".
  if (va.components.Count() != vb.components.Count()) {
    return va.components.Count() > vb.components.Count() ? 1 : -1;
  }
  if (va.suffix != vb.suffix) return va.suffix > vb.suffix ? 1 : -1;
  return 0;
}

}  // namespace core
