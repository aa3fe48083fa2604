// The writer of in-memory dialog templates: a page's layout in dialog units becomes the bytes of
// an extended dialog template (DLGTEMPLATEEX with its DLGITEMTEMPLATEEX items), which the dialog
// calls take as they take a template from the resources. Pure: it builds for every platform.
#pragma once

#include <cstdint>

#include "core/string.h"

namespace ui {

// The window styles the templates use (the system's values, named here so that the writer and
// the page layouts stay free of the system headers).
namespace style {
constexpr uint32_t kPopup = 0x80000000u;
constexpr uint32_t kChild = 0x40000000u;
constexpr uint32_t kVisible = 0x10000000u;
constexpr uint32_t kDisabled = 0x08000000u;
constexpr uint32_t kCaption = 0x00C00000u;
constexpr uint32_t kBorder = 0x00800000u;
constexpr uint32_t kVScroll = 0x00200000u;
constexpr uint32_t kSysMenu = 0x00080000u;
constexpr uint32_t kGroup = 0x00020000u;
constexpr uint32_t kTabStop = 0x00010000u;
// Dialog styles.
constexpr uint32_t kDsSetFont = 0x40;
constexpr uint32_t kDsModalFrame = 0x80;
constexpr uint32_t kDsFixedSys = 0x08;  // with kDsSetFont: the shell font (DS_SHELLFONT)
// Button styles.
constexpr uint32_t kPushButton = 0x0;
constexpr uint32_t kDefPushButton = 0x1;
constexpr uint32_t kAutoCheckBox = 0x3;
// Edit styles.
constexpr uint32_t kEsMultiLine = 0x4;
constexpr uint32_t kEsPassword = 0x20;
constexpr uint32_t kEsAutoVScroll = 0x40;
constexpr uint32_t kEsAutoHScroll = 0x80;
constexpr uint32_t kEsReadOnly = 0x800;
// Static styles.
constexpr uint32_t kSsLeft = 0x0;
constexpr uint32_t kSsOwnerDraw = 0xD;
constexpr uint32_t kSsEtchedHorz = 0x10;
constexpr uint32_t kSsNoPrefix = 0x80;
constexpr uint32_t kSsLeftNoWordWrap = 0xC;
constexpr uint32_t kSsPathEllipsis = 0x8000;
// List-box styles.
constexpr uint32_t kLbsNotify = 0x1;
constexpr uint32_t kLbsNoIntegralHeight = 0x100;
// Extended styles.
constexpr uint32_t kExClientEdge = 0x200;
}  // namespace style

// The predefined control classes, by their atoms; kNamed uses DialogItem::class_name.
enum class ControlClass : uint16_t {
  kNamed = 0,
  kButton = 0x80,
  kEdit = 0x81,
  kStatic = 0x82,
  kListBox = 0x83,
};

// One control: position and size in dialog units, its id, class, styles and initial text (ASCII;
// the pages set their language texts at run time).
struct DialogItem {
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t id = 0;
  ControlClass control_class = ControlClass::kStatic;
  const char* class_name = nullptr;  // with kNamed, such as "msctls_progress32"
  uint32_t style = 0;                // kChild | kVisible are added by the writer
  uint32_t ex_style = 0;
  const char* text = "";
};

// A whole dialog: its styles, size (the position is chosen when the page is shown), caption,
// font and controls in tab order.
struct DialogLayout {
  static constexpr int kMaxItems = 24;
  uint32_t style = 0;
  uint32_t ex_style = 0;
  int16_t cx = 0, cy = 0;
  const char* caption = "";
  const char* font = "MS Shell Dlg";
  uint16_t point_size = 10;
  DialogItem items[kMaxItems];
  int count = 0;

  // Appends an item; false (and nothing added) when the layout is full.
  bool Add(const DialogItem& item);
  // The item with the id, or null.
  const DialogItem* Find(uint32_t id) const;
};

// The bytes of the extended dialog template for the layout: little-endian, each item aligned to
// four bytes from the start (the caller gives the bytes a four-byte aligned home). Texts are
// widened byte for byte (they are ASCII).
core::String WriteDialogTemplate(const DialogLayout& layout);

}  // namespace ui
