// Numbers, ordinals and years in English words, as the date format codes print them.
#pragma once

#include <cstdint>

#include "core/string.h"

namespace core {

// "Zero" to "Nineteen", "Ninety Nine", "Two Thousand Five", "One Million Twenty"; a negative
// number is prefixed "Negative ".
String NumberInWords(int64_t n);
// "First" to "Ninth", "Tenth", "Twelfth", "Twentieth", "Thirty First"; 0 gives "Zeroth", a
// hundred and more the number's words with the ordinal of the last two digits ("One Hundred
// First", "Two Hundredth"), a negative number "Negative " and the ordinal of its magnitude.
String OrdinalInWords(int64_t n);
// A year read as people say it: for years above 100 and below 10000 whose year mod 1000 is at
// least 10, the hundreds and the rest ("Nineteen Ninety Nine", "Nineteen Oh Five", "Twenty
// Thirteen"); any other year as a plain number ("Two Thousand Five").
String YearInWords(int year);

}  // namespace core
