// WindowLook: how the installer window looks (colours, picture size and placement, title and
// subtitle with their fonts, sizes and positions, the taskbar text), filled from the installation
// settings by the installer and from the uninstall key's values by the uninstaller (which reads
// them into the settings with its own defaults); and the texts the window draws.
#pragma once

#include <cstdint>

#include "core/string.h"
#include "core/vector.h"
#include "payload/settings.h"

namespace ui {

// The size of the title and subtitle at a size factor of 1, in points.
constexpr double kTitlePoints = 26.0;
constexpr double kSubtitlePoints = 16.0;

struct WindowLook {
  uint32_t TitleColor = 0x00FFFEF7;    // COLORREF 0x00BBGGRR
  uint32_t TopColor = 0xFFFFFFFFu;     // colour at the top edge
  uint32_t BottomColor = 0xFFFFFFFFu;  // colour at the bottom edge
  bool MonoColor = false;              // solid fill with TopColor
  uint32_t BitmapSize = 0;             // picture area in percent of the client area; 0 = none
  uint32_t StretchMode = 2;            // see StretchMode in window_layout.h
  uint8_t TitleShadow = 1;             // 0 = none, else the shadow's offset in pixels
  uint8_t TitlePosition = 0;           // see TextPlaceOf
  bool maximised = true;               // shown maximised instead of sized to the work area
  core::String TitleFont = "Cambria Bold Italic, Times New Roman Bold Italic";
  core::String TaskbarText;            // the window caption
  core::String title_text;             // blank: the fallback title is drawn
  core::String fallback_title;         // language string 0 of the selected language
  double TitleSize = 1.0;              // drawn at kTitlePoints × TitleSize points
  uint8_t side_picture_frame = 1;      // frame style of the wizard's side picture
  uint8_t SubtitlePosition = 0;
  core::String SubtitleText;
  uint32_t SubtitleColor = 0x00FEFCEC;
  double SubtitleSize = 1.0;           // drawn at kSubtitlePoints × SubtitleSize points
  core::String SubtitleFont = "Calibri Bold Italic, Verdana Bold Italic, Arial Bold Italic";
};

// The look of the settings (fields read so far; the rest as the settings record holds them):
// maximised from F2 0x100, MonoColor as the settings say, the subtitle only when its position is
// not 0 (otherwise the record's defaults with position 0). The fallback title is the caller's.
WindowLook LookFromSettings(const payload::InstallSettings& settings,
                            const core::String& fallback_title);

// Where a title or subtitle stands (codes of TitlePosition and SubtitlePosition).
enum class TextAlign { kLeft, kCentre, kRight };
struct TextPlace {
  bool drawn = false;   // code 0 draws nothing
  bool bottom = false;  // codes 4 to 6
  TextAlign align = TextAlign::kLeft;
};
// 0 not drawn; 1/2/3 top left/centred/right; 4/5/6 bottom left/centred/right; any other code
// top left.
TextPlace TextPlaceOf(uint8_t code);

// True when the text is empty or holds only bytes of the trim set; a UTF-16 text (byte-order
// mark FF FE) is read by its 16-bit units after the mark.
bool IsBlankText(const core::String& text);

// The title that the window draws: the title text, or the fallback title when that is blank
// (which may be blank as well).
const core::String& DrawnTitle(const WindowLook& look);

// A line of a text: its first unit and its length in units (bytes of an 8-bit text, 16-bit
// characters of a UTF-16 text, counted after the byte-order mark).
struct TextLine {
  int start = 0;
  int length = 0;
};
// The most units of one line that are drawn.
constexpr int kMaxDrawnLineUnits = 8192;
// The text cut at each line break (CR, LF, CR-LF or LF-CR), each line cut to kMaxDrawnLineUnits.
// A text without a break is one line; an empty text none.
core::Vector<TextLine> SplitTextLines(const core::String& text);

// The face names of a comma-separated font list, trimmed, in order (empty names left out).
core::Array<core::String> SplitFontList(const core::String& list);
// The name under which a face is looked up among the installed font families: lower-cased and
// cut to 31 characters.
core::String FaceQueryName(const core::String& face);

}  // namespace ui
