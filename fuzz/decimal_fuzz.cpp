// Fuzz target: the engine's decimal reading and fixed-point digits against the C library's
// strtod and printf, which are correctly rounded. The fuzzer's bytes become a "digits.digits"
// text (as String::ParseFloat hands it over: digits and at most one point), and, read as the
// bits of a double and a place count, a "%.*f" conversion; any difference aborts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/c_format.h"
#include "core/decimal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text;
  bool point = false;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    if (b == '.' && !point) {
      point = true;
      text += '.';
    } else {
      text += static_cast<char>('0' + b % 10);
    }
  }
  if (text.find_first_of("0123456789") != std::string::npos) {
    const double expected = std::strtod(text.c_str(), nullptr);
    const double got = core::ParseDecimal(text.data(), static_cast<int>(text.size()));
    if (std::memcmp(&expected, &got, sizeof got) != 0) std::abort();
  }
  if (size >= 9) {
    double x;
    std::memcpy(&x, data, sizeof x);
    const int places = data[8] % 64;
    if (std::isfinite(x) && (std::fabs(x) < 1e200 || places < 8)) {
      char expected[512];
      char got[512];
      std::snprintf(expected, sizeof expected, "%.*f", places, x);
      core::FormatInto(got, sizeof got, "%.*f", places, x);
      if (std::strcmp(expected, got) != 0) std::abort();
    }
  }
  return 0;
}
