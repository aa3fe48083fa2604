// Numbers, ordinals and years in English words.
#include "core/number_words.h"

namespace core {
namespace {

const char* const kUnits[] = {"Zero",    "One",     "Two",       "Three",    "Four",
                              "Five",    "Six",     "Seven",     "Eight",    "Nine",
                              "Ten",     "Eleven",  "Twelve",    "Thirteen", "Fourteen",
                              "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen"};
// Indexed by the tens digit. The first two slots are blank placeholders, since values below 20 are
// handled before this table is read.
const char* const kTens[] = {"",      "",      "Twenty",  "Thirty", "Forty",
                             "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};
const char* const kTensOrdinals[] = {"",          "",         "Twentieth", "Thirtieth",
                                     "Fortieth",  "Fiftieth", "Sixtieth",  "Seventieth",
                                     "Eightieth", "Ninetieth"};
const char* const kUnitOrdinals[] = {"Zeroth", "First", "Second",  "Third",  "Fourth",
                                     "Fifth",  "Sixth", "Seventh", "Eighth", "Ninth"};

// Words of a magnitude (no sign).
void AppendWords(String& out, uint64_t n) {
  if (n < 20) {
    out.Append(kUnits[n]);
    return;
  }
  if (n < 100) {
    out.Append(kTens[n / 10]);
    if (n % 10 != 0) {
      out.AppendChar(' ');
      out.Append(kUnits[n % 10]);
    }
    return;
  }
  // From here the number is split at the largest fitting scale, and both parts recurse. Million is
  // the top scale, so a larger quotient is itself spelled out: 2000000000 gives 2000 and becomes
  // "Two Thousand Million".
  uint64_t scale;
  const char* scale_word;
  if (n < 1000) {
    scale = 100;
    scale_word = " Hundred";
  } else if (n < 1000000) {
    scale = 1000;
    scale_word = " Thousand";
  } else {
    scale = 1000000;
    scale_word = " Million";
  }
  AppendWords(out, n / scale);
  out.Append(scale_word);
  // A zero remainder must be skipped, or 300 would end in "Zero".
  if (n % scale != 0) {
    out.AppendChar(' ');
    AppendWords(out, n % scale);
  }
}

// Ordinal words of a magnitude below 100.
void AppendSmallOrdinal(String& out, uint64_t n) {
  if (n < 10) {
    out.Append(kUnitOrdinals[n]);
  } else if (n == 12) {
    // "Twelve" plus "th" would be misspelled; the other values from 10 to 19 take the plain
    // suffix.
    out.Append("Twelfth");
  } else if (n < 20) {
    out.Append(kUnits[n]);
    out.Append("th");
  } else if (n % 10 == 0) {
    out.Append(kTensOrdinals[n / 10]);
  } else {
    out.Append(kTens[n / 10]);
    out.AppendChar(' ');
    out.Append(kUnitOrdinals[n % 10]);
  }
}

// The magnitude of n without overflow for the smallest 64-bit value.
uint64_t Magnitude(int64_t n) {
  // Negating after the cast wraps modulo 2^64, so the smallest value yields 2^63, where negating
  // the signed value would overflow.
  return n < 0 ? uint64_t{0} - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
}

}  // namespace

String NumberInWords(int64_t n) {
  String out;
  if (n < 0) out.Append("Negative ");
  AppendWords(out, Magnitude(n));
  return out;
}

String OrdinalInWords(int64_t n) {
  String out;
  if (n < 0) out.Append("Negative ");
  uint64_t magnitude = Magnitude(n);
  if (magnitude < 100) {
    AppendSmallOrdinal(out, magnitude);
    return out;
  }
  uint64_t rest = magnitude % 100;
  // The part passed on is a nonzero multiple of 100, so its words end in a scale word that takes
  // "th" directly: 1100 gives "One Thousand One Hundredth", 121 gives "One Hundred Twenty First".
  AppendWords(out, magnitude - rest);
  if (rest == 0) {
    out.Append("th");
  } else {
    out.AppendChar(' ');
    AppendSmallOrdinal(out, rest);
  }
  return out;
}

String YearInWords(int year) {
  // Years read as two pairs, 1984 as "Nineteen Eighty Four" and 1905 as "Nineteen Oh Five". The
  // modulo test sends the first ten years of a millennium to the plain reading: 2005 is "Two
  // Thousand Five", 2010 "Twenty Ten".
  if (year > 100 && year < 10000 && year % 1000 >= 10) {
    String out = NumberInWords(year / 100);
    out.AppendChar(' ');
    if (year % 100 < 10) out.Append("Oh ");
    out.Append(NumberInWords(year % 100));
    return out;
  }
  return NumberInWords(year);
}

}  // namespace core
