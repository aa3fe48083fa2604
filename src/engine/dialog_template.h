// An in-memory dialog template (the DLGTEMPLATE layout that DialogBoxIndirectParam reads): the
// header with caption and font, then one item per control, each item aligned to 4 bytes from the
// template's start. Texts are ASCII here and written as UTF-16. Pure: the bytes are built the
// same way on every platform.
#pragma once

#include <cstdint>

#include "core/string.h"

namespace engine {

// The predefined window classes of a template item, by their atoms.
enum class DialogClass : uint16_t {
  kButton = 0x0080,
  kEdit = 0x0081,
  kStatic = 0x0082,
};

class DialogTemplate {
 public:
  // The header: style (DS_SETFONT is added), position and size in dialog units, caption, and the
  // font's point size and face.
  DialogTemplate(uint32_t style, int16_t x, int16_t y, int16_t cx, int16_t cy, const char* caption,
                 uint16_t point_size, const char* face);

  // Appends a control: id, class, style (WS_CHILD | WS_VISIBLE are the caller's), position, size
  // and initial text.
  void AddControl(uint16_t id, DialogClass kind, uint32_t style, int16_t x, int16_t y, int16_t cx,
                  int16_t cy, const char* text);

  // The template's bytes; the item count in the header is kept up to date.
  const core::String& Bytes() const { return bytes_; }
  int ControlCount() const { return count_; }

 private:
  void Align4();
  void Put16(uint16_t value);
  void Put32(uint32_t value);
  void PutText(const char* text);

  core::String bytes_;
  int count_ = 0;
};

}  // namespace engine
