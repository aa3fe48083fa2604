// The in-memory dialog template.
#include "engine/dialog_template.h"

namespace engine {
namespace {

constexpr uint32_t kSetFont = 0x40;  // DS_SETFONT
constexpr int kCountOffset = 8;      // style, extended style, then the 16-bit item count

}  // namespace

DialogTemplate::DialogTemplate(uint32_t style, int16_t x, int16_t y, int16_t cx, int16_t cy,
                               const char* caption, uint16_t point_size, const char* face) {
  Put32(style | kSetFont);
  Put32(0);  // extended style
  Put16(0);  // item count, kept by AddControl
  Put16(static_cast<uint16_t>(x));
  Put16(static_cast<uint16_t>(y));
  Put16(static_cast<uint16_t>(cx));
  Put16(static_cast<uint16_t>(cy));
  Put16(0);  // no menu
  Put16(0);  // the standard dialog class
  PutText(caption);
  Put16(point_size);
  PutText(face);
}

void DialogTemplate::AddControl(uint16_t id, DialogClass kind, uint32_t style, int16_t x,
                                int16_t y, int16_t cx, int16_t cy, const char* text) {
  Align4();
  Put32(style);
  Put32(0);  // extended style
  Put16(static_cast<uint16_t>(x));
  Put16(static_cast<uint16_t>(y));
  Put16(static_cast<uint16_t>(cx));
  Put16(static_cast<uint16_t>(cy));
  Put16(id);
  Put16(0xFFFF);  // a predefined class by atom follows
  Put16(static_cast<uint16_t>(kind));
  PutText(text);
  Put16(0);  // no creation data
  ++count_;
  bytes_.SetAt(kCountOffset, static_cast<char>(count_ & 0xFF));
  bytes_.SetAt(kCountOffset + 1, static_cast<char>(count_ >> 8));
}

void DialogTemplate::Align4() {
  while (bytes_.Length() % 4 != 0) bytes_.AppendChar('\0');
}

void DialogTemplate::Put16(uint16_t value) {
  bytes_.AppendChar(static_cast<char>(value & 0xFF));
  bytes_.AppendChar(static_cast<char>(value >> 8));
}

void DialogTemplate::Put32(uint32_t value) {
  Put16(static_cast<uint16_t>(value & 0xFFFF));
  Put16(static_cast<uint16_t>(value >> 16));
}

void DialogTemplate::PutText(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) Put16(static_cast<unsigned char>(*p));
  Put16(0);
}

}  // namespace engine
