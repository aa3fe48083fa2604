// Numbers in Strings: the decimal and hexadecimal parsers with their NUM_ flags, and the decimal,
// floating, hexadecimal and size texts.
#include <cstring>

#include "core/decimal.h"
#include "core/string.h"

namespace core {

namespace {

// ParseFloat returns this under NUM_FAIL_IS_MIN when it reads no digit. It is an ordinary finite
// value, so a caller compares with exactly this number and not with an infinity or the lowest
// double.
constexpr double kFloatFailure = -1.7e308;

// The cursor of the parsers over text[0, length).
class Cursor {
 public:
  // A negative start becomes 0. A start beyond the length is kept as it is, so AtEnd() is true at
  // once and pos() hands the same value back.
  Cursor(const char* text, int length, int start)
      : text_(text), length_(length), pos_(start < 0 ? 0 : start) {}

  int pos() const { return pos_; }
  void set_pos(int pos) { pos_ = pos; }
  bool AtEnd() const { return pos_ >= length_; }
  // Past the end the result is 0, the same as for a NUL byte inside the text, so only AtEnd() or
  // HasAhead() can tell the two apart.
  unsigned char Peek(int ahead = 0) const {
    return pos_ + ahead < length_ ? static_cast<unsigned char>(text_[pos_ + ahead]) : 0;
  }
  bool HasAhead(int ahead) const { return pos_ + ahead < length_; }
  void Skip(int n = 1) { pos_ += n; }
  void SkipSpaces() {
    while (!AtEnd() && IsSpace(Peek())) ++pos_;
  }
  void SkipBlanks() {
    while (!AtEnd() && Peek() == ' ') ++pos_;
  }

  // Reads an optional sign; true when it is '-'.
  bool ReadSign(unsigned flags) {
    // The sign stays unread here, so "-5" then fails in ReadDigits, which stops at the '-' with no
    // digits.
    if (flags & NUM_NO_SIGN) return false;
    if (Peek() == '-' && !AtEnd()) {
      ++pos_;
      return true;
    }
    if (Peek() == '+' && !AtEnd()) ++pos_;
    return false;
  }

  // Reads decimal digits into value (wrapping); commas between digits are passed over under
  // NUM_THOUSANDS_COMMAS. Returns the number of digits.
  int ReadDigits(unsigned flags, uint64_t& value) {
    int digits = 0;
    while (!AtEnd()) {
      const unsigned char c = Peek();
      if (IsDigit(c)) {
        value = value * 10 + static_cast<uint64_t>(c - '0');
        ++digits;
        ++pos_;
      } else if (c == ',' && (flags & NUM_THOUSANDS_COMMAS) && digits > 0 && HasAhead(1) &&
                 IsDigit(Peek(1))) {
        // A comma needs a digit on both sides, but group sizes are not checked: "1,234" gives
        // 1234, "1,2,3" gives 123, and "12," stops before the comma.
        ++pos_;
      } else {
        break;
      }
    }
    return digits;
  }

  // At most one comma is passed. With both flags "5 , 6" leaves the cursor on the 6; with the
  // comma flag alone it stays on the blank after the 5.
  void SkipAfterInteger(unsigned flags) {
    if (flags & NUM_SKIP_TRAILING_SPACE) SkipSpaces();
    if ((flags & NUM_SKIP_COMMA_AFTER) && !AtEnd() && Peek() == ',') {
      ++pos_;
      if (flags & NUM_SKIP_TRAILING_SPACE) SkipSpaces();
    }
  }

 private:
  const char* text_;
  int length_;
  int pos_;
};

// The common integer parser; the value wraps at 64 bits (the 32-bit form cuts it).
bool ParseInteger(const char* text, int length, int start, unsigned flags, uint64_t* value,
                  int* end) {
  Cursor cursor(text, length, start);
  const int origin = cursor.pos();
  if (flags & NUM_SKIP_LEADING_SPACE) cursor.SkipSpaces();
  const bool negative = cursor.ReadSign(flags);
  uint64_t magnitude = 0;
  if (cursor.ReadDigits(flags, magnitude) == 0) {
    // A failed parse reports the clamped start, taking back any skipped spaces and sign. *value is
    // left untouched, which is why the callers only read it on success.
    if (end != nullptr) *end = origin;
    return false;
  }
  *value = negative ? 0 - magnitude : magnitude;
  cursor.SkipAfterInteger(flags);
  if (end != nullptr) *end = cursor.pos();
  return true;
}

// Index of the first digit, '+', '-' or '.', or -1.
int FirstNumberByte(const char* text, int length) {
  for (int i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsDigit(c) || c == '+' || c == '-' || c == '.') return i;
  }
  return -1;
}

int HexValue(unsigned char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

int String::ParseInt(unsigned flags, int start, int* end) const {
  uint64_t value = 0;
  if (!ParseInteger(data_, used_, start, flags, &value, end)) {
    return (flags & NUM_FAIL_IS_MIN) ? INT_MIN : 0;
  }
  // Only the low 32 bits survive: 4294967297 becomes 1, while "-1", held as 64 one bits, still
  // comes out as -1.
  return static_cast<int>(static_cast<uint32_t>(value));
}

int64_t String::ParseInt64(unsigned flags, int start, int* end) const {
  uint64_t value = 0;
  if (!ParseInteger(data_, used_, start, flags, &value, end)) {
    return (flags & NUM_FAIL_IS_MIN) ? INT_MIN : 0;
  }
  return static_cast<int64_t>(value);
}

// Follows the steps of ParseInteger but gathers text instead of a value. No exponent is read, so
// "1e5" gives 1 with *end on the 'e', and NUM_SKIP_COMMA_AFTER has no effect here.
double String::ParseFloat(unsigned flags, int start, int* end) const {
  Cursor cursor(data_, used_, start);
  const int origin = cursor.pos();
  if (flags & NUM_SKIP_LEADING_SPACE) cursor.SkipSpaces();
  const bool negative = cursor.ReadSign(flags);
  if (flags & NUM_SPACE_AFTER_SIGN) cursor.SkipBlanks();
  // The digits are gathered into a plain "digits.digits" text, so that the conversion rounds
  // correctly; commas and blanks never reach it.
  String digits;
  int count = 0;
  while (!cursor.AtEnd()) {
    const unsigned char c = cursor.Peek();
    if (IsDigit(c)) {
      digits.AppendChar(static_cast<char>(c));
      ++count;
      cursor.Skip();
    } else if (c == ',' && (flags & NUM_THOUSANDS_COMMAS) && count > 0 && cursor.HasAhead(1) &&
               IsDigit(cursor.Peek(1))) {
      cursor.Skip();
    } else {
      break;
    }
  }
  // The point counts only with a digit before or behind it: "5." and ".5" are numbers, a lone "."
  // is left unread and ends in the failure branch below.
  if (!cursor.AtEnd() && cursor.Peek() == '.' &&
      (count > 0 || (cursor.HasAhead(1) && IsDigit(cursor.Peek(1))))) {
    cursor.Skip();
    digits.AppendChar('.');
    while (!cursor.AtEnd() && IsDigit(cursor.Peek())) {
      digits.AppendChar(static_cast<char>(cursor.Peek()));
      ++count;
      cursor.Skip();
    }
  }
  if (count == 0) {
    if (end != nullptr) *end = origin;
    return (flags & NUM_FAIL_IS_MIN) ? kFloatFailure : 0.0;
  }
  const double magnitude = ParseDecimal(digits.Text(), digits.Length());
  if (flags & NUM_SKIP_TRAILING_SPACE) cursor.SkipSpaces();
  if (end != nullptr) *end = cursor.pos();
  return negative ? -magnitude : magnitude;
}

int String::FirstInt() const {
  const int start = FirstNumberByte(data_, used_);
  if (start < 0) return 0;
  // The start may be a sign, which ParseInt then reads itself: "abc -1,234" starts at index 4 and
  // gives -1234.
  return ParseInt(NUM_THOUSANDS_COMMAS, start);
}

double String::FirstFloat() const {
  const int start = FirstNumberByte(data_, used_);
  if (start < 0) return 0.0;
  return ParseFloat(NUM_THOUSANDS_COMMAS | NUM_SPACE_AFTER_SIGN, start);
}

uint64_t String::ParseHex64(int start, int* end) const {
  if (start < 0) start = 0;
  uint64_t value = 0;
  int pos = start;
  while (pos < used_) {
    const int digit = HexValue(static_cast<unsigned char>(data_[pos]));
    if (digit < 0) break;
    // Each digit pushes the earlier ones up four bits, so beyond 16 digits the first ones fall out
    // and the last 16 remain.
    value = value << 4 | static_cast<uint64_t>(digit);
    ++pos;
  }
  if (end != nullptr) *end = pos;
  return value;
}

uint32_t String::ParseHex(int start, int* end) const {
  // Keeps the last eight digits' worth of bits; *end still lies behind the whole run of digits.
  return static_cast<uint32_t>(ParseHex64(start, end));
}

void String::AppendInt(int64_t n) {
  // The longest text is "-9223372036854775808", 20 bytes, so 24 are enough.
  char digits[24];
  int pos = sizeof digits;
  // The magnitude as unsigned, so that the most negative value has one.
  uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  // Digits come out lowest first, so the buffer fills from its end. The test sits at the bottom so
  // that 0 still writes one digit.
  do {
    digits[--pos] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (n < 0) digits[--pos] = '-';
  Append(digits + pos, static_cast<int>(sizeof digits) - pos);
}

String String::FromInt(int64_t n) {
  String result;
  result.AppendInt(n);
  return result;
}

// A negative precision means up to six decimals without trailing zeros: 2.5 goes from "2.500000"
// to "2.5", and 3 from "3.000000" through "3." to "3". A precision of 0 or more keeps its zeros.
String String::FromFloat(double x, int precision) {
  String result;
  if (precision >= 0) {
    result.Format("%.*f", precision, x);
  } else {
    result.Format("%.6f", x);
    if (result.FindChar('.') >= 0) {
      result.TrimRight("0");
      if (result.EndsWith('.')) result.DeleteLast(1);
    }
  }
  // A negative value that prints as zero loses its sign.
  if (result.StartsWith('-') && result.FindNotOf("0.", 1) < 0) result.DeleteFirst(1);
  return result;
}

String String::FromHex64(uint64_t value, int min_digits) {
  static const char kHexDigits[] = "0123456789ABCDEF";
  // 64 bits at four per digit need at most 16 bytes, so the buffer can fill completely but not
  // overrun.
  char digits[16];
  int pos = sizeof digits;
  do {
    digits[--pos] = kHexDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  const int count = static_cast<int>(sizeof digits) - pos;
  String result;
  // min_digits only pads and never cuts: 255 with 4 gives "00FF", with 1 it gives "FF".
  if (min_digits > count) result.AppendRepeated('0', min_digits - count);
  result.Append(digits + pos, count);
  return result;
}

String String::FormatSize(int64_t bytes) {
  // Negative values also end here and print as plain bytes.
  if (bytes < 1024) {
    String result = FromInt(bytes);
    result.Append(" bytes");
    return result;
  }
  const double size = static_cast<double>(bytes);
  // The unit is chosen from the byte count, not from the rounded text, so 1536 prints "1.50 KB"
  // and 1048575 prints "1024.00 KB".
  if (bytes < 1048576) return Formatted("%.2f KB", size / 1024.0);
  if (bytes < 1073741824) return Formatted("%.2f MB", size / 1048576.0);
  // The cast comes before the shift because 1 << 40 does not fit a 32-bit int.
  if (bytes < (static_cast<int64_t>(1) << 40)) return Formatted("%.2f GB", size / 1073741824.0);
  return Formatted("%.2f TB", size / 1099511627776.0);
}

}  // namespace core
