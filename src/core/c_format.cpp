// Formatting through the C runtime: msvcrt's on Windows, the host's elsewhere.
#include "core/c_format.h"

#include <cstdio>
#include <cstring>

#if defined(_WIN32)
// mingw-w64's C99-results wrapper around msvcrt's _vsnprintf (it terminates a cut result and
// then counts the whole length with _vscprintf). Its C++ headers always route vsnprintf to
// mingw-w64's own printf instead, so the wrapper is named here.
extern "C" int __cdecl __ms_vsnprintf(char* buffer, size_t size, const char* format, va_list args);
#endif

namespace core {
namespace {

// True when format has a floating-point conversion (f, F, e, E, g, G, a, A). msvcrt rounds a
// value that lies exactly half-way between two results away from zero ("%.2f" of 1.125 gives
// 1.13), C99 to the even one (1.12): such formats keep the C99 printf.
[[maybe_unused]] bool HasFloatConversion(const char* format) {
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

}  // namespace

int FormatV(char* buffer, size_t size, const char* format, va_list args) {
  if (format == nullptr) format = "";
#if defined(_WIN32)
  if (HasFloatConversion(format)) return __mingw_vsnprintf(buffer, size, format, args);
  return __ms_vsnprintf(buffer, size, format, args);
#else
  return std::vsnprintf(buffer, size, format, args);
#endif
}

int FormatInto(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatV(buffer, size, format, args);
  va_end(args);
  return n;
}

}  // namespace core
