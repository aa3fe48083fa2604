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

void AppendValue(String* out, const FillValue& value, char conversion) {
  switch (value.kind()) {
    case FillValue::Kind::kText:
      out->Append(value.text());
      break;
    case FillValue::Kind::kNumber:
      // "%u" shows the number as an unsigned 32-bit value, as printf would for an int.
      out->Append(String::FromInt(conversion == 'u' ? static_cast<uint32_t>(value.number())
                                                    : value.number()));
      break;
    case FillValue::Kind::kChar:
      out->AppendChar(static_cast<char>(value.number()));
      break;
  }
}

}  // namespace

String FillText(const String& format, std::initializer_list<FillValue> values) {
  String out;
  const FillValue* next = values.begin();
  const int length = format.Length();
  for (int i = 0; i < length; ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 >= length) {
      out.AppendChar(c);
      continue;
    }
    const char conversion = format[i + 1];
    if (conversion == '%') {
      out.AppendChar('%');
      ++i;
      continue;
    }
    FillValue::Kind kind;
    if (KindOf(conversion, &kind) && next != values.end() && next->kind() == kind) {
      AppendValue(&out, *next, conversion);
      ++next;
      ++i;
      continue;
    }
    out.AppendChar(c);
  }
  return out;
}

String ConversionsOf(const String& format) {
  String letters;
  const int length = format.Length();
  for (int i = 0; i + 1 < length; ++i) {
    if (format[i] != '%') continue;
    const char conversion = format[i + 1];
    FillValue::Kind kind;
    if (conversion != '%' && KindOf(conversion, &kind)) letters.AppendChar(conversion);
    ++i;
  }
  return letters;
}

}  // namespace core
