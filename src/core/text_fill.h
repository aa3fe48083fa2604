// Filling the conversions of a text that may come from a translation, without treating it as a
// printf format: a translated text decides nothing about what is read from the arguments.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/string.h"

namespace core {

// One value for a conversion of FillText: a text ("%s"), a number ("%d", "%i", "%u") or a
// character ("%c"). A text value points at the caller's String, which must outlive the call.
class FillValue {
 public:
  enum class Kind { kText, kNumber, kChar };

  static FillValue Text(const String& text) { return FillValue(Kind::kText, &text, 0); }
  static FillValue Number(int64_t number) { return FillValue(Kind::kNumber, nullptr, number); }
  static FillValue Char(char letter) { return FillValue(Kind::kChar, nullptr, letter); }

  Kind kind() const { return kind_; }
  const String& text() const { return *text_; }
  int64_t number() const { return number_; }

 private:
  FillValue(Kind kind, const String* text, int64_t number)
      : kind_(kind), text_(text), number_(number) {}

  Kind kind_;
  const String* text_;
  int64_t number_;
};

// format with its conversions filled from values in order: each "%s", "%d", "%i", "%u" or "%c"
// takes the next value not yet used when that value is of its kind, and "%%" becomes "%". A
// conversion that finds no value of its kind next stays as it is written (the value then waits
// for the next conversion of its kind), and so does every other '%' sequence, flags and widths
// included. Nothing is read beyond the values given, whatever the text holds. A UTF-16 text
// (one that begins with the byte-order mark FF FE) is read by 16-bit units, and each byte of a
// value becomes one unit, as the text's placeholders are filled.
String FillText(const String& format, std::initializer_list<FillValue> values);

// The conversion letters that FillText recognises in format, in order ("%%" is none): "dc" for
// "disk %d in drive %c:". Translations of a text are compared by it.
String ConversionsOf(const String& format);

}  // namespace core
