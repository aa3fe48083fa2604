// The 16-bit form of the engine's texts and back.
#include "core/wide_text_win32.h"

namespace core {

// Moves texts between their 8-bit and UTF-16 forms, which share one String type and are told apart
// by a leading FF FE. Both converters rely on this test, while TextFromPointer repeats it on raw
// bytes because it must know the form before it can find the end.
bool HasWideMark(const String& text) {
  return text.Length() >= 2 && static_cast<unsigned char>(text.At(0)) == 0xFF &&
         static_cast<unsigned char>(text.At(1)) == 0xFE;
}

bool ToWideText(const String& text, String* wide) {
  wide->Clear();
  if (HasWideMark(text)) {
    // The division drops an odd last byte: 7 bytes give 2 units.
    const int units = (text.Length() - 2) / 2;
    if (units > 0) wide->Assign(text.Text() + 2, units * 2);
    return true;
  }
  if (text.IsEmpty()) return true;
  const int units = MultiByteToWideChar(kTextCodePage, 0, text.Text(), text.Length(), nullptr, 0);
  if (units <= 0) return false;
  // The length is in bytes, two per unit.
  wide->SetLength(units * 2);
  const int written = MultiByteToWideChar(kTextCodePage, 0, text.Text(), text.Length(),
                                          reinterpret_cast<wchar_t*>(wide->Data()), units);
  if (written != units) {
    wide->Clear();
    return false;
  }
  return true;
}

String ToNarrowText(const String& text) {
  if (!HasWideMark(text)) return text;
  String narrow;
  const int units = (text.Length() - 2) / 2;
  if (units <= 0) return narrow;
  const wchar_t* source = reinterpret_cast<const wchar_t*>(text.Text() + 2);
  const int bytes =
      WideCharToMultiByte(kTextCodePage, 0, source, units, nullptr, 0, "?", nullptr);
  if (bytes <= 0) return narrow;
  narrow.SetLength(bytes);
  WideCharToMultiByte(kTextCodePage, 0, source, units, narrow.Data(), bytes, "?", nullptr);
  return narrow;
}

String TextFromPointer(const char* text) {
  if (text == nullptr) return String();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  // For an empty text the first comparison already decides, so the byte after the terminator is
  // not read.
  if (bytes[0] != 0xFF || bytes[1] != 0xFE) return String(text);
  // Stepping by whole units keeps zero halves of two neighbouring units from passing as the end.
  int length = 2;
  while (bytes[length] != 0 || bytes[length + 1] != 0) length += 2;
  return String(text, length);
}

}  // namespace core
