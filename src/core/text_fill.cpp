// The safe filler of translated texts.
#include "core/text_fill.h"

namespace core {
namespace {

// The kind of value that conversion letter c takes; false for a letter that is no conversion.
bool KindOf(char c, FillValue::Kind* kind) {
  switch (c) {
    case 's':
      *kind = FillValue::Kind::kText;
      return true;
    case 'd':
    case 'i':
    case 'u':
      *kind = FillValue::Kind::kNumber;
      return true;
    case 'c':
      *kind = FillValue::Kind::kChar;
      return true;
    default:
      return false;
  }
}

// A text marked as UTF-16 by its byte-order mark FF FE is read by 16-bit units.
bool IsUtf16(const String& text) {
  return text.Length() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
         static_cast<unsigned char>(text[1]) == 0xFE;
}

// Appends the bytes of an 8-bit text, each widened to a 16-bit unit when wide.
void AppendBytes(String* out, const String& bytes, bool wide) {
  if (!wide) {
    out->Append(bytes);
    return;
  }
  for (int i = 0; i < bytes.Length(); ++i) {
    out->AppendChar(bytes[i]);
    out->AppendChar('\0');
  }
}

void AppendValue(String* out, const FillValue& value, char conversion, bool wide) {
  switch (value.kind()) {
    case FillValue::Kind::kText:
      AppendBytes(out, value.text(), wide);
      break;
    case FillValue::Kind::kNumber:
      // "%u" shows the number as an unsigned 32-bit value, as printf would for an int.
      AppendBytes(out,
                  String::FromInt(conversion == 'u' ? static_cast<uint32_t>(value.number())
                                                    : value.number()),
                  wide);
      break;
    case FillValue::Kind::kChar: {
      const char letter[2] = {static_cast<char>(value.number()), 0};
      AppendBytes(out, String(letter, 1), wide);
      break;
    }
  }
}

// The units of a text: bytes, or 16-bit units of a UTF-16 text (its last odd byte, if any, is
// left to the caller to copy).
struct Units {
  const String& text;
  bool wide;
  int step() const { return wide ? 2 : 1; }
  // The unit at byte position at; -1 past the end.
  int At(int at) const {
    if (at + step() > text.Length()) return -1;
    const int low = static_cast<unsigned char>(text[at]);
    return wide ? low | static_cast<unsigned char>(text[at + 1]) << 8 : low;
  }
};

}  // namespace

String FillText(const String& format, std::initializer_list<FillValue> values) {
  String out;
  const FillValue* next = values.begin();
  const Units units{format, IsUtf16(format)};
  const int step = units.step();
  int i = 0;
  while (i < format.Length()) {
    const int c = units.At(i);
    if (c < 0) {  // the odd last byte of a UTF-16 text
      out.Append(format.Text() + i, format.Length() - i);
      break;
    }
    const int conversion = c == '%' ? units.At(i + step) : -1;
    FillValue::Kind kind;
    if (conversion == '%') {
      out.Append(format.Text() + i, step);
      i += 2 * step;
      continue;
    }
    if (conversion > 0 && conversion < 0x80 && KindOf(static_cast<char>(conversion), &kind) &&
        next != values.end() && next->kind() == kind) {
      AppendValue(&out, *next, static_cast<char>(conversion), units.wide);
      ++next;
      i += 2 * step;
      continue;
    }
    out.Append(format.Text() + i, step);
    i += step;
  }
  return out;
}

String ConversionsOf(const String& format) {
  String letters;
  const Units units{format, IsUtf16(format)};
  const int step = units.step();
  for (int i = 0; units.At(i) >= 0; i += step) {
    if (units.At(i) != '%') continue;
    const int conversion = units.At(i + step);
    FillValue::Kind kind;
    if (conversion > 0 && conversion < 0x80 && conversion != '%' &&
        KindOf(static_cast<char>(conversion), &kind)) {
      letters.AppendChar(static_cast<char>(conversion));
    }
    if (conversion >= 0) i += step;
  }
  return letters;
}

}  // namespace core
