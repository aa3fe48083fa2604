// Formatting through the C runtime (msvcrt's on Windows, the host's elsewhere), with the
// fixed-point conversions done by the engine's own exact digits.
#include "core/c_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/decimal.h"

#if defined(_WIN32)
// mingw-w64's C99-results wrapper around msvcrt's _vsnprintf (it terminates a cut result and
// then counts the whole length with _vscprintf). Its C++ headers always route vsnprintf to
// mingw-w64's own printf instead, so the wrapper is named here.
extern "C" int __cdecl __ms_vsnprintf(char* buffer, size_t size, const char* format, va_list args);
#endif

namespace core {
namespace {

CORE_C_FORMAT(3, 0) int RuntimeFormatV(char* buffer, size_t size, const char* format,
                                       va_list args) {
#if defined(_WIN32)
  return __ms_vsnprintf(buffer, size, format, args);
#else
  return std::vsnprintf(buffer, size, format, args);
#endif
}

// One conversion without '*' through the run-time library, with its one argument.
CORE_C_FORMAT(3, 4) int RuntimeFormat(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = RuntimeFormatV(buffer, size, format, args);
  va_end(args);
  return n;
}

// True when format has a floating-point conversion (f, F, e, E, g, G, a, A).
bool HasFloatConversion(const char* format) {
  for (const char* p = std::strchr(format, '%'); p != nullptr; p = std::strchr(p, '%')) {
    ++p;
    if (*p == '%') {
      ++p;
      continue;
    }
    p += std::strspn(p, "-+ #0123456789.*hlLqjztI");
    if (*p != '\0' && std::strchr("fFeEgGaA", *p) != nullptr) return true;
  }
  return false;
}

// The result being built: C99's rules for a buffer of size bytes (cut and terminated, the whole
// length counted).
class Output {
 public:
  Output(char* buffer, size_t size) : buffer_(buffer), size_(size) {}
  void Put(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) PutChar(text[i]);
  }
  void PutChar(char c) {
    if (used_ + 1 < size_) buffer_[used_] = c;
    ++used_;
  }
  void PutRepeated(char c, int n) {
    for (int i = 0; i < n; ++i) PutChar(c);
  }
  // Room left for a conversion written in place, and the bytes it wrote.
  char* Cursor() const { return used_ < size_ ? buffer_ + used_ : nullptr; }
  size_t Room() const { return used_ < size_ ? size_ - used_ : 0; }
  void Advance(size_t n) { used_ += n; }
  int Finish() {
    if (size_ > 0) buffer_[used_ < size_ ? used_ : size_ - 1] = '\0';
    return used_ > 0x7FFFFFFF ? -1 : static_cast<int>(used_);
  }

 private:
  char* buffer_;
  size_t size_;
  size_t used_ = 0;
};

// Writes the digits of n (>= 0) at out; returns their count (at most 10).
int PutNumber(char* out, int n) {
  char reversed[10];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  for (int i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

struct Directive {
  bool left = false;   // '-'
  bool plus = false;   // '+'
  bool space = false;  // ' '
  bool alt = false;    // '#'
  bool zero = false;   // '0'
  int width = 0;
  int precision = -1;
};

// "%f" / "%F" of x under directive, as C99 prints it: infinities and NaNs as "inf" and "nan" (upper
// case for 'F', a NaN without sign), padded with blanks only.
void PutFixed(Output& out, double x, const Directive& directive, bool upper) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const bool finite = (bits >> 52 & 0x7FF) != 0x7FF;
  const bool nan = !finite && (bits & ((uint64_t{1} << 52) - 1)) != 0;
  const bool negative = (bits >> 63) != 0 && !nan;
  char sign = '\0';
  if (negative) {
    sign = '-';
  } else if (directive.plus) {
    sign = '+';
  } else if (directive.space) {
    sign = ' ';
  }
  char digits[kFixedDigitsSize];
  int count = 0;
  int places = directive.precision < 0 ? 6 : directive.precision;
  int zeros = 0;  // places beyond the exact ones
  const char* body = digits;
  if (finite) {
    count = FixedDigits(x, places, digits);
    if (places > kFixedExactPlaces) {
      zeros = places - kFixedExactPlaces;
      places = kFixedExactPlaces;
    }
  } else {
    body = nan ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    count = 3;
  }
  const bool point = finite && (places + zeros > 0 || directive.alt);
  const int length = (sign != '\0' ? 1 : 0) + count + (point ? 1 : 0) + zeros;
  const int pad = directive.width > length ? directive.width - length : 0;
  const bool zero_pad = finite && directive.zero && !directive.left;
  if (!directive.left && !zero_pad) out.PutRepeated(' ', pad);
  if (sign != '\0') out.PutChar(sign);
  if (zero_pad) out.PutRepeated('0', pad);
  if (finite) {
    out.Put(body, static_cast<size_t>(count - places));
    if (point) out.PutChar('.');
    out.Put(body + count - places, static_cast<size_t>(places));
    out.PutRepeated('0', zeros);
  } else {
    out.Put(body, 3);
  }
  if (directive.left) out.PutRepeated(' ', pad);
}

// The formats with a floating-point conversion: the text and every other conversion go through
// the run-time library one at a time, the fixed-point ones through PutFixed. The exponent and
// hexadecimal forms (e, g, a) and long double are not among the engine's formats and give -1.
int FormatWithFixed(char* buffer, size_t size, const char* format, va_list args) {
  Output out(buffer, size);
  for (const char* p = format; *p != '\0';) {
    if (*p != '%') {
      out.PutChar(*p++);
      continue;
    }
    ++p;
    if (*p == '%') {
      out.PutChar('%');
      ++p;
      continue;
    }
    Directive directive;
    for (;; ++p) {
      if (*p == '-') {
        directive.left = true;
      } else if (*p == '+') {
        directive.plus = true;
      } else if (*p == ' ') {
        directive.space = true;
      } else if (*p == '#') {
        directive.alt = true;
      } else if (*p == '0') {
        directive.zero = true;
      } else {
        break;
      }
    }
    if (*p == '*') {
      directive.width = va_arg(args, int);
      if (directive.width < 0) {
        directive.left = true;
        directive.width = directive.width == INT32_MIN ? 0 : -directive.width;
      }
      ++p;
    } else {
      for (; *p >= '0' && *p <= '9'; ++p) directive.width = directive.width * 10 + (*p - '0');
    }
    if (*p == '.') {
      ++p;
      directive.precision = 0;
      if (*p == '*') {
        directive.precision = va_arg(args, int);
        ++p;
      } else {
        for (; *p >= '0' && *p <= '9'; ++p) directive.precision = directive.precision * 10 + (*p - '0');
      }
    }
    // The size of the argument: 64 bits for "ll", "I64", "q", "j"; the rest are int-sized or
    // pointers here ("h", "hh", "l", "z", "t", "I32", "I" on a 32-bit target).
    bool wide = false;
    bool long_double = false;
    const char* size_start = p;
    while (*p != '\0' && std::strchr("hlLqjztI", *p) != nullptr) {
      if (*p == 'I' && p[1] == '6' && p[2] == '4') {
        wide = true;
        p += 3;
        continue;
      }
      if (*p == 'I' && p[1] == '3' && p[2] == '2') {
        p += 3;
        continue;
      }
      if (*p == 'q' || *p == 'j' || (*p == 'l' && p[1] == 'l')) wide = true;
      if ((*p == 'z' || *p == 't' || *p == 'I') && sizeof(size_t) == 8) wide = true;
      if (*p == 'L') long_double = true;
      if (*p == 'l' && p[1] == 'l') ++p;
      ++p;
    }
    const char conversion = *p;
    if (conversion == 'f' || conversion == 'F') {
      if (long_double) return -1;
      PutFixed(out, va_arg(args, double), directive, conversion == 'F');
      ++p;
      continue;
    }
    if (conversion == '\0' || std::strchr("diouxXcCsSp", conversion) == nullptr) return -1;
    // The conversion again with its width and precision as digits, then its one argument.
    char one[48];
    int n = 0;
    one[n++] = '%';
    if (directive.left) one[n++] = '-';
    if (directive.plus) one[n++] = '+';
    if (directive.space) one[n++] = ' ';
    if (directive.alt) one[n++] = '#';
    if (directive.zero) one[n++] = '0';
    n += PutNumber(one + n, directive.width);
    if (directive.precision >= 0) {
      one[n++] = '.';
      n += PutNumber(one + n, directive.precision);
    }
    const size_t size_length = static_cast<size_t>(p - size_start);
    if (size_length > 4) return -1;
    std::memcpy(one + n, size_start, size_length);
    n += static_cast<int>(size_length);
    one[n++] = conversion;
    one[n] = '\0';
    int written;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (conversion == 's' || conversion == 'S' || conversion == 'p') {
      written = RuntimeFormat(out.Cursor(), out.Room(), one, va_arg(args, void*));
    } else if (wide) {
      written = RuntimeFormat(out.Cursor(), out.Room(), one, va_arg(args, long long));
    } else {
      written = RuntimeFormat(out.Cursor(), out.Room(), one, va_arg(args, int));
    }
#pragma GCC diagnostic pop
    if (written < 0) return -1;
    out.Advance(static_cast<size_t>(written));
    ++p;
  }
  return out.Finish();
}

}  // namespace

int FormatV(char* buffer, size_t size, const char* format, va_list args) {
  if (format == nullptr) format = "";
  if (HasFloatConversion(format)) return FormatWithFixed(buffer, size, format, args);
  // The format is the caller's, checked where it is written (CORE_C_FORMAT).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  return RuntimeFormatV(buffer, size, format, args);
#pragma GCC diagnostic pop
}

int FormatInto(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatV(buffer, size, format, args);
  va_end(args);
  return n;
}

}  // namespace core
