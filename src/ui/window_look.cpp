// The window look from the settings, the text positions, lines and font lists.
#include "ui/window_look.h"

#include <utility>

#include "payload/language.h"
#include "payload/settings_flags.h"

namespace ui {
namespace {

// Turns the settings into a WindowLook and breaks the look's strings into what drawing needs: a
// place from a position code, lines from a text, face names from a font list. The text functions
// share one way of reading: payload::IsWideText decides once per text whether its units are bytes
// or 16-bit characters, and the helpers then count and fetch in those units. No state is kept
// between calls.
constexpr int kMaxFaceQueryLength = 31;

// Unit i of a text: a byte, or a 16-bit character after the byte-order mark.
unsigned Unit(const core::String& text, bool wide, int i) {
  // The cast matters where char is signed: a byte of 0x80 or more would otherwise widen to a huge
  // unsigned value.
  if (!wide) return static_cast<unsigned char>(text.At(i));
  // The mark takes bytes 0 and 1 and the low byte comes first, so unit 3 is read from bytes 8 and
  // 9.
  const int at = 2 + 2 * i;
  return static_cast<unsigned char>(text.At(at)) |
         (static_cast<unsigned>(static_cast<unsigned char>(text.At(at + 1))) << 8);
}

int UnitCount(const core::String& text, bool wide) {
  // The division drops an odd last byte: 7 bytes give (7 - 2) / 2 = 2 units.
  return wide ? (text.Length() - 2) / 2 : text.Length();
}

bool IsTrimUnit(unsigned c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

}  // namespace

WindowLook LookFromSettings(const payload::InstallSettings& s,
                            const core::String& fallback_title) {
  WindowLook look;
  look.TitleColor = s.TitleColor;
  look.TopColor = s.TopColor;
  look.BottomColor = s.BottomColor;
  look.MonoColor = s.MonoColor;
  look.BitmapSize = s.BitmapSize;
  look.StretchMode = s.StretchMode;
  look.TitleShadow = s.TitleShadow;
  look.TitlePosition = s.TitlePosition;
  look.maximised = (s.F2 & payload::kF2MaximizedWindow) != 0;
  look.TitleFont = s.TitleFont;
  look.TaskbarText = s.TaskbarText;
  look.title_text = s.title_text;
  look.fallback_title = fallback_title;
  look.TitleSize = s.TitleSize;
  look.side_picture_frame = s.side_picture_frame;
  if (s.subtitle_position != 0) {
    look.SubtitlePosition = s.subtitle_position;
    look.SubtitleText = s.subtitle_text;
    look.SubtitleColor = s.subtitle_color;
    look.SubtitleSize = s.subtitle_size;
    look.SubtitleFont = s.subtitle_font;
  }
  return look;
}

TextPlace TextPlaceOf(uint8_t code) {
  TextPlace place;
  if (code == 0) return place;
  place.drawn = true;
  if (code > 6) return place;
  place.bottom = code >= 4;
  // Codes run left, centre, right within each row: code 5 is at the bottom, and (5 - 1) % 3 = 1
  // centres it.
  const int column = (code - 1) % 3;
  place.align = column == 0 ? TextAlign::kLeft
                            : (column == 1 ? TextAlign::kCentre : TextAlign::kRight);
  return place;
}

bool IsBlankText(const core::String& text) {
  const bool wide = payload::IsWideText(text);
  const int count = UnitCount(text, wide);
  for (int i = 0; i < count; ++i) {
    if (!IsTrimUnit(Unit(text, wide, i))) return false;
  }
  return true;
}

// The result refers into look, so look must outlive its use.
const core::String& DrawnTitle(const WindowLook& look) {
  return IsBlankText(look.title_text) ? look.fallback_title : look.title_text;
}

core::Vector<TextLine> SplitTextLines(const core::String& text) {
  core::Vector<TextLine> lines;
  const bool wide = payload::IsWideText(text);
  const int count = UnitCount(text, wide);
  if (count <= 0) return lines;
  int start = 0;
  int i = 0;
  while (true) {
    // One extra pass at i == count closes the last line, which has no break after it.
    const bool end = i >= count;
    const unsigned c = end ? 0 : Unit(text, wide, i);
    if (end || c == '\r' || c == '\n') {
      TextLine line;
      line.start = start;
      // Units beyond the limit are dropped, not carried over to a further line.
      line.length = i - start > kMaxDrawnLineUnits ? kMaxDrawnLineUnits : i - start;
      lines.Append(line);
      if (end) break;
      // A CR-LF or LF-CR pair is one break.
      if (i + 1 < count) {
        const unsigned d = Unit(text, wide, i + 1);
        // Two equal breaks stay separate, so CR CR leaves an empty line between them.
        if ((d == '\r' || d == '\n') && d != c) ++i;
      }
      start = i + 1;
      // A break at the very end adds no empty line: "A" with CR-LF has 3 units and gives one line,
      // start 0 and length 1.
      if (start >= count) break;
    }
    ++i;
  }
  return lines;
}

core::Array<core::String> SplitFontList(const core::String& list) {
  core::Array<core::String> faces;
  int start = 0;
  while (start <= list.Length()) {
    int comma = list.FindChar(',', start);
    if (comma < 0) comma = list.Length();
    core::String face = list.Mid(start, comma - start);
    face.Trim();
    if (!face.IsEmpty()) faces.Append(std::move(face));
    // Without a further comma this passes the list's length and ends the loop.
    start = comma + 1;
  }
  return faces;
}

core::String FaceQueryName(const core::String& face) {
  core::String name = face.Left(kMaxFaceQueryLength);
  name.ToLower();
  return name;
}

}  // namespace ui
