// Exact conversions between doubles and decimal digits, done in integers only: the engine's
// fixed-point formats ("%.Nf") and its reading of "digits.digits" texts. The results are C99's
// (the exact binary value rounded once, exact ties to the even neighbour), whatever the
// floating-point unit's precision (the x87 unit of this target computes in extended precision,
// where arithmetic on the way would round twice).
#pragma once

#include <cstdint>

namespace core {

// Places after the point that FixedDigits computes; every place after these is '0' for every
// finite double (the smallest step of a double, 2^-1074, has 1,074 places).
constexpr int kFixedExactPlaces = 1080;
// Room FixedDigits needs: 309 integer digits, the places, and the rest of the last group of
// nine that it writes at a time.
constexpr int kFixedDigitsSize = 309 + kFixedExactPlaces + 9;

// The digits of |x| (finite) rounded to min(places, kFixedExactPlaces) places after the point,
// without sign or point, at least one digit before the point's position: "%.2f" of 1.125 gives
// "112" (1.12). digits has kFixedDigitsSize bytes and is not terminated; the return value is the
// digit count. A negative places counts as 6, as in printf.
int FixedDigits(double x, int places, char* digits);

// The correctly rounded value of text (length bytes): decimal digits with at most one '.', at
// least one digit. A value beyond the largest double is infinity; one below half the smallest
// step is 0. Digits beyond the 800th significant one still decide a rounding, through whether
// any of them is not zero.
double ParseDecimal(const char* text, int length);

}  // namespace core
