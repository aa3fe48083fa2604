// Doubles to fixed-point digits and decimal texts to doubles, through a small fixed-size big
// integer: no floating-point operation takes part, so nothing rounds but the final step.
#include "core/decimal.h"

#include <cstring>

#include "core/fatal.h"

namespace core {
namespace {

constexpr int kMaxSignificantDigits = 800;
// 2^1024 * 10^1080 has 4,613 bits; 10^1124 shifted by 63 for a quotient of 64 bits, 3,798.
constexpr int kLimbs = 150;

// A non-negative integer of up to kLimbs 32-bit limbs, least significant first.
class Big {
 public:
  Big() = default;
  explicit Big(uint64_t value) {
    limbs_[0] = static_cast<uint32_t>(value);
    limbs_[1] = static_cast<uint32_t>(value >> 32);
    used_ = value == 0 ? 0 : (limbs_[1] != 0 ? 2 : 1);
  }

  bool IsZero() const { return used_ == 0; }
  bool IsOdd() const { return used_ > 0 && (limbs_[0] & 1) != 0; }
  int BitLength() const {
    if (used_ == 0) return 0;
    int bits = 32 * (used_ - 1);
    for (uint32_t top = limbs_[used_ - 1]; top != 0; top >>= 1) ++bits;
    return bits;
  }
  bool Bit(int index) const {
    const int limb = index / 32;
    return limb < used_ && ((limbs_[limb] >> (index % 32)) & 1) != 0;
  }
  // True when any of the bits below index is set.
  bool AnyBelow(int index) const {
    const int whole = index / 32;
    for (int i = 0; i < whole && i < used_; ++i) {
      if (limbs_[i] != 0) return true;
    }
    if (whole >= used_ || index % 32 == 0) return false;
    return (limbs_[whole] & ((uint32_t{1} << (index % 32)) - 1)) != 0;
  }
  // The 64 bits from bit index on (the bits above index + 63 must be zero).
  uint64_t BitsFrom(int index) const {
    uint64_t value = 0;
    for (int i = 63; i >= 0; --i) value = value << 1 | (Bit(index + i) ? 1 : 0);
    return value;
  }

  void MulAdd(uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (int i = 0; i < used_; ++i) {
      const uint64_t product = static_cast<uint64_t>(limbs_[i]) * factor + carry;
      limbs_[i] = static_cast<uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) Push(static_cast<uint32_t>(carry));
  }
  void MulPow10(int exponent) {
    for (; exponent >= 9; exponent -= 9) MulAdd(1000000000u, 0);
    static const uint32_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                       100000000};
    if (exponent > 0) MulAdd(kPowers[exponent], 0);
  }
  void AddOne() {
    for (int i = 0; i < used_; ++i) {
      if (++limbs_[i] != 0) return;
    }
    Push(1);
  }
  // Divides by divisor (not 0) and returns the remainder.
  uint32_t DivSmall(uint32_t divisor) {
    uint64_t remainder = 0;
    for (int i = used_ - 1; i >= 0; --i) {
      const uint64_t part = remainder << 32 | limbs_[i];
      limbs_[i] = static_cast<uint32_t>(part / divisor);
      remainder = part % divisor;
    }
    Trim();
    return static_cast<uint32_t>(remainder);
  }
  void ShiftLeft(int bits) {
    if (used_ == 0 || bits == 0) return;
    const int whole = bits / 32;
    const int part = bits % 32;
    const int top = used_ + whole + 1;
    if (top > kLimbs) FATAL_HERE();
    for (int i = top - 1; i >= 0; --i) {
      const int from = i - whole;
      uint32_t value = 0;
      if (from >= 0 && from < used_) value = limbs_[from] << part;
      if (part != 0 && from - 1 >= 0 && from - 1 < used_) value |= limbs_[from - 1] >> (32 - part);
      limbs_[i] = value;
    }
    used_ = top;
    Trim();
  }
  void ShiftRight(int bits) {
    const int whole = bits / 32;
    const int part = bits % 32;
    if (whole >= used_) {
      used_ = 0;
      return;
    }
    for (int i = 0; i < used_ - whole; ++i) {
      uint32_t value = limbs_[i + whole] >> part;
      if (part != 0 && i + whole + 1 < used_) value |= limbs_[i + whole + 1] << (32 - part);
      limbs_[i] = value;
    }
    used_ -= whole;
    Trim();
  }
  int Compare(const Big& other) const {
    if (used_ != other.used_) return used_ < other.used_ ? -1 : 1;
    for (int i = used_ - 1; i >= 0; --i) {
      if (limbs_[i] != other.limbs_[i]) return limbs_[i] < other.limbs_[i] ? -1 : 1;
    }
    return 0;
  }
  // this -= other, for other <= this.
  void Subtract(const Big& other) {
    uint32_t borrow = 0;
    for (int i = 0; i < used_; ++i) {
      const uint64_t take = static_cast<uint64_t>(i < other.used_ ? other.limbs_[i] : 0) + borrow;
      borrow = limbs_[i] < take ? 1 : 0;
      limbs_[i] = static_cast<uint32_t>(limbs_[i] - take);
    }
    Trim();
  }

 private:
  void Push(uint32_t limb) {
    if (used_ == kLimbs) FATAL_HERE();
    limbs_[used_++] = limb;
  }
  void Trim() {
    while (used_ > 0 && limbs_[used_ - 1] == 0) --used_;
  }

  uint32_t limbs_[kLimbs] = {};
  int used_ = 0;
};

uint64_t BitsOf(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

double DoubleOf(uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// Q + e with 0 <= e < 1 (e > 0 exactly when inexact), times 2^exponent, rounded to the nearest
// double, ties to even. q is not 0.
double RoundToDouble(uint64_t q, int exponent, bool inexact) {
  int length = 0;
  for (uint64_t rest = q; rest != 0; rest >>= 1) ++length;
  int lsb = length + exponent - 53;  // the exponent of the result's last mantissa bit
  if (lsb < -1074) lsb = -1074;
  const int shift = lsb - exponent;
  uint64_t mantissa;
  if (shift <= 0) {
    mantissa = q << -shift;  // q has fewer than 53 bits and is exact
  } else if (shift > 64) {
    return 0.0;  // below half the smallest step
  } else {
    mantissa = shift == 64 ? 0 : q >> shift;
    const uint64_t rest = shift == 64 ? q : q & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (inexact || (mantissa & 1) != 0))) ++mantissa;
    if (mantissa == uint64_t{1} << 53) {
      mantissa >>= 1;
      ++lsb;
    }
  }
  constexpr uint64_t kHidden = uint64_t{1} << 52;
  if (mantissa < kHidden) return DoubleOf(mantissa);  // subnormal or zero
  const int biased = lsb + 1075;
  if (biased >= 2047) return DoubleOf(uint64_t{2047} << 52);  // infinity
  return DoubleOf(static_cast<uint64_t>(biased) << 52 | (mantissa & (kHidden - 1)));
}

}  // namespace

int FixedDigits(double x, int places, char* digits) {
  if (places < 0) places = 6;
  if (places > kFixedExactPlaces) places = kFixedExactPlaces;
  const uint64_t bits = BitsOf(x);
  const int biased = static_cast<int>(bits >> 52 & 0x7FF);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (biased != 0) {
    mantissa |= uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  // round(|x| * 10^places) = round(mantissa * 2^exponent * 10^places).
  Big value(mantissa);
  value.MulPow10(places);
  if (exponent >= 0) {
    value.ShiftLeft(exponent);
  } else {
    const int drop = -exponent;
    const bool half = value.Bit(drop - 1);
    const bool below_half = value.AnyBelow(drop - 1);
    value.ShiftRight(drop);
    if (half && (below_half || value.IsOdd())) value.AddOne();
  }
  // Nine digits at a time from the lowest, then the rest turned around.
  int count = 0;
  while (!value.IsZero()) {
    uint32_t chunk = value.DivSmall(1000000000u);
    for (int i = 0; i < 9; ++i) {
      digits[count++] = static_cast<char>('0' + chunk % 10);
      chunk /= 10;
    }
  }
  while (count > 0 && digits[count - 1] == '0') --count;
  while (count < places + 1) digits[count++] = '0';
  for (int i = 0, j = count - 1; i < j; ++i, --j) {
    const char held = digits[i];
    digits[i] = digits[j];
    digits[j] = held;
  }
  return count;
}

double ParseDecimal(const char* text, int length) {
  // value = significand * 10^exponent10, from the first kMaxSignificantDigits significant digits;
  // inexact when a dropped digit is not zero.
  Big significand;
  int kept = 0;
  int before_point = 0;  // significant digits kept before the point
  int leading_places = 0;  // zeros after the point before the first significant digit
  bool point = false;
  bool inexact = false;
  uint32_t chunk = 0;
  int chunk_digits = 0;
  for (int i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '.') {
      point = true;
      continue;
    }
    if (kept == 0 && c == '0') {
      if (point) ++leading_places;
      continue;
    }
    if (kept == kMaxSignificantDigits) {
      if (c != '0') inexact = true;
      if (!point) ++before_point;  // a dropped integer digit still scales the value
      continue;
    }
    chunk = chunk * 10 + static_cast<uint32_t>(c - '0');
    if (++chunk_digits == 9) {
      significand.MulAdd(1000000000u, chunk);
      chunk = 0;
      chunk_digits = 0;
    }
    ++kept;
    if (!point) ++before_point;
  }
  if (chunk_digits > 0) {
    static const uint32_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                       100000000};
    significand.MulAdd(kPowers[chunk_digits], chunk);
  }
  if (significand.IsZero()) return 0.0;
  // The value lies in [10^(magnitude - 1), 10^magnitude).
  const int magnitude = before_point > 0 ? before_point : -leading_places;
  if (magnitude > 310) return DoubleOf(uint64_t{2047} << 52);
  if (magnitude < -324) return 0.0;
  const int exponent10 = magnitude - kept;
  if (exponent10 >= 0) {
    significand.MulPow10(exponent10);
    const int bits = significand.BitLength();
    if (bits <= 64) return RoundToDouble(significand.BitsFrom(0), 0, inexact);
    const bool dropped = significand.AnyBelow(bits - 64);
    return RoundToDouble(significand.BitsFrom(bits - 64), bits - 64, inexact || dropped);
  }
  // significand / 10^-exponent10, as a quotient of 63 or 64 bits and a remainder.
  Big divisor(1);
  divisor.MulPow10(-exponent10);
  const int shift = 63 + divisor.BitLength() - significand.BitLength();
  if (shift >= 0) {
    significand.ShiftLeft(shift);
  } else {
    divisor.ShiftLeft(-shift);
  }
  divisor.ShiftLeft(63);
  uint64_t quotient = 0;
  for (int bit = 63; bit >= 0; --bit) {
    if (significand.Compare(divisor) >= 0) {
      significand.Subtract(divisor);
      quotient |= uint64_t{1} << bit;
    }
    divisor.ShiftRight(1);
  }
  return RoundToDouble(quotient, -shift, inexact || !significand.IsZero());
}

}  // namespace core
