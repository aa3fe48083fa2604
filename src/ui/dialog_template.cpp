// The extended dialog template writer.
#include "ui/dialog_template.h"

namespace ui {
namespace {

// Turns a DialogLayout into template bytes by appending to one string: the header, the font block
// if there is a font, then the items in the order they were added. The format has no field names
// or offsets, so the order and width of the writes are the format itself. Integers go through
// PutU16, low byte first, which makes the bytes the same on any host.
void PutU16(core::String* out, uint32_t value) {
  out->AppendChar(static_cast<char>(value & 0xFF));
  out->AppendChar(static_cast<char>((value >> 8) & 0xFF));
}

void PutU32(core::String* out, uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

// A zero-terminated UTF-16 text, each byte of the ASCII text one unit.
void PutText(core::String* out, const char* text) {
  if (text != nullptr) {
    // The cast keeps bytes above 0x7F from being sign-extended: 0xE9 becomes the unit 0x00E9, not
    // 0xFFE9.
    for (const char* c = text; *c != 0; ++c) PutU16(out, static_cast<unsigned char>(*c));
  }
  PutU16(out, 0);
}

void AlignTo4(core::String* out) {
  while (out->Length() % 4 != 0) out->AppendChar(0);
}

}  // namespace

bool DialogLayout::Add(const DialogItem& item) {
  if (count >= kMaxItems) return false;
  items[count++] = item;
  return true;
}

// The pointer leads into items, so it lives no longer than the layout; with duplicate ids the
// first one added wins.
const DialogItem* DialogLayout::Find(uint32_t id) const {
  for (int i = 0; i < count; ++i) {
    if (items[i].id == id) return &items[i];
  }
  return nullptr;
}

core::String WriteDialogTemplate(const DialogLayout& layout) {
  core::String out;
  const bool has_font = layout.font != nullptr && layout.font[0] != 0;
  uint32_t dialog_style = layout.style;
  // This bit tells the reader that a font block follows the caption, so it must agree with the
  // has_font test below; otherwise font bytes and items would be mistaken for each other.
  if (has_font) dialog_style |= style::kDsSetFont;
  PutU16(&out, 1);       // dlgVer
  PutU16(&out, 0xFFFF);  // signature of the extended form
  PutU32(&out, 0);       // helpID
  PutU32(&out, layout.ex_style);
  PutU32(&out, dialog_style);
  PutU16(&out, static_cast<uint32_t>(layout.count));
  PutU16(&out, 0);  // x and y: the pages place themselves
  PutU16(&out, 0);
  PutU16(&out, static_cast<uint16_t>(layout.cx));
  PutU16(&out, static_cast<uint16_t>(layout.cy));
  PutU16(&out, 0);  // no menu
  PutU16(&out, 0);  // the standard dialog class
  PutText(&out, layout.caption);
  if (has_font) {
    PutU16(&out, layout.point_size);
    PutU16(&out, 400);  // weight
    out.AppendChar(0);  // not italic
    out.AppendChar(1);  // DEFAULT_CHARSET
    PutText(&out, layout.font);
  }
  for (int i = 0; i < layout.count; ++i) {
    const DialogItem& item = layout.items[i];
    // The texts before an item vary in length: with the caption "A" and no font the header takes
    // 34 bytes, so two zeros bring the first item to 36.
    AlignTo4(&out);
    PutU32(&out, 0);  // helpID
    PutU32(&out, item.ex_style);
    PutU32(&out, item.style | style::kChild | style::kVisible);
    PutU16(&out, static_cast<uint16_t>(item.x));
    PutU16(&out, static_cast<uint16_t>(item.y));
    PutU16(&out, static_cast<uint16_t>(item.cx));
    PutU16(&out, static_cast<uint16_t>(item.cy));
    PutU32(&out, item.id);
    if (item.control_class == ControlClass::kNamed) {
      PutText(&out, item.class_name);
    } else {
      // 0xFFFF in place of a first character says that an atom follows: a button gives FF FF 80
      // 00.
      PutU16(&out, 0xFFFF);
      PutU16(&out, static_cast<uint16_t>(item.control_class));
    }
    PutText(&out, item.text);
    PutU16(&out, 0);  // no creation data
  }
  return out;
}

}  // namespace ui
