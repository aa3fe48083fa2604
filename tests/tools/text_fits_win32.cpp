// The text-fits check: each control's text measured in the window's font against its control.
#include "ui_driver.h"
#include "core/win32.h"

#include <algorithm>
#include <string>

namespace ui_driver {
namespace {

// Converts in two calls: the first returns the number of UTF-16 units, the second fills a string
// of exactly that size. The byte length is passed explicitly, so no terminator is counted. Empty
// text returns early because MultiByteToWideChar fails on a length of 0.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
  return out;
}

bool EqualsNoCase(const std::string& a, const char* b) {
  return lstrcmpiA(a.c_str(), b) == 0;
}

// The extent of a text drawn with flags (DT_CALCRECT is added) in a rectangle width wide.
SIZE Measure(HDC dc, const std::wstring& text, UINT flags, int width) {
  RECT rect = {0, 0, width, 0};
  // DT_CALCRECT draws nothing and only adjusts rect. With DT_WORDBREAK the bottom grows as lines
  // wrap, and the right edge moves out when a single word is wider than the rectangle; with
  // DT_SINGLELINE the right edge becomes the text's full width.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, flags | DT_CALCRECT);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

std::vector<TextMisfit> TextsThatDoNotFit(const Window& window, const FontSpec& font) {
  std::vector<TextMisfit> misfits;
  HDC dc = GetDC(nullptr);
  const int dpi = font.dpi > 0 ? font.dpi : GetDeviceCaps(dc, LOGPIXELSY);
  // A negative height asks for the character height without internal leading, which is what a
  // point size means. Ten points at 96 dpi give MulDiv(10, 96, 72) = 13, so -13 is passed.
  const int pixels = -MulDiv(font.points, dpi, 72);
  const std::wstring face = Wide(font.face);
  HFONT regular = CreateFontW(pixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                              face.c_str());
  HFONT bold = CreateFontW(pixels, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                           face.c_str());
  // The previous font is kept so that it can be selected back at the end; a font must not be
  // deleted while it is still selected in a device context.
  HGDIOBJ old = SelectObject(dc, regular);
  // The metric is taken as a 96 dpi figure and scaled to the target: 16 at 144 dpi gives 24.
  const int check_box = MulDiv(GetSystemMetrics(SM_CXMENUCHECK), dpi, 96);
  for (const Control& control : window.controls) {
    if (!control.visible || control.text.empty()) continue;
    const bool is_static = EqualsNoCase(control.class_name, "Static");
    const bool is_button = EqualsNoCase(control.class_name, "Button");
    if (!is_static && !is_button) continue;
    // The style is read live from the handle, while text, id and visibility come from the earlier
    // snapshot in window, so the target window has to be still open here.
    const LONG style = GetWindowLongW(control.handle, GWL_STYLE);
    RECT client;
    GetClientRect(control.handle, &client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    const bool is_bold =
        std::find(font.bold_ids.begin(), font.bold_ids.end(), control.id) != font.bold_ids.end();
    SelectObject(dc, is_bold ? bold : regular);
    const std::wstring text = Wide(control.text);
    SIZE needed = {0, 0};
    int room_width = width, room_height = height;
    if (is_static) {
      // The type is a number in the low bits of the style, not a set of flags, so it is masked out
      // and compared for equality.
      const int kind = style & SS_TYPEMASK;
      if (kind != SS_LEFT && kind != SS_CENTER && kind != SS_RIGHT &&
          kind != SS_LEFTNOWORDWRAP && kind != SS_OWNERDRAW) {
        continue;  // pictures, frames and lines
      }
      if ((style & SS_ELLIPSISMASK) != 0) continue;
      const UINT prefix = (style & SS_NOPREFIX) != 0 ? DT_NOPREFIX : 0;
      // These three kinds wrap at the control's width; the two others that pass the filter are
      // measured as one line.
      const bool wraps = kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT;
      needed = Measure(dc, text, prefix | (wraps ? DT_WORDBREAK : DT_SINGLELINE), width);
    } else {
      const LONG kind = style & BS_TYPEMASK;
      if (kind == BS_GROUPBOX || kind == BS_OWNERDRAW) continue;
      // Without DT_NOPREFIX a '&' is read as the mnemonic marker and adds no width, so "&Save"
      // measures as "Save".
      needed = Measure(dc, text, DT_SINGLELINE, width);
      if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
          kind == BS_AUTORADIOBUTTON || kind == BS_3STATE || kind == BS_AUTO3STATE) {
        room_width = width - check_box - 4;  // the box and the gap before the text
      } else {
        // With edges of 2 pixels, a button of 75x23 leaves room for 75 - 4 - 4 = 67 by 23 - 4 =
        // 19.
        room_width = width - 2 * GetSystemMetrics(SM_CXEDGE) - 4;  // the frame and the margins
        room_height = height - 2 * GetSystemMetrics(SM_CYEDGE);
      }
    }
    // A text exactly as large as its room fits. The misfit records the reduced room rather than
    // the control's full size, so the reported figures are the ones compared here.
    if (needed.cx > room_width || needed.cy > room_height) {
      TextMisfit misfit;
      misfit.id = control.id;
      misfit.text = control.text;
      misfit.needed_width = needed.cx;
      misfit.needed_height = needed.cy;
      misfit.width = room_width;
      misfit.height = room_height;
      misfits.push_back(misfit);
    }
  }
  SelectObject(dc, old);
  DeleteObject(regular);
  DeleteObject(bold);
  ReleaseDC(nullptr, dc);
  return misfits;
}

// Builds one line per misfit, such as: control 5 "Next" needs 80x13, has 67x19. An empty list
// gives an empty string.
std::string DescribeMisfits(const std::vector<TextMisfit>& misfits) {
  std::string out;
  for (const TextMisfit& m : misfits) {
    out += "control " + std::to_string(m.id) + " \"" + m.text + "\" needs " +
           std::to_string(m.needed_width) + "x" + std::to_string(m.needed_height) + ", has " +
           std::to_string(m.width) + "x" + std::to_string(m.height) + "\n";
  }
  return out;
}

}  // namespace ui_driver
