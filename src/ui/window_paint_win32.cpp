// Drawing the installer window's background, picture, title and subtitle.
#include "ui/window_paint_win32.h"

#include <utility>

#include "core/system_library.h"
#include "core/vector.h"
#include "core/wide_text_win32.h"

namespace ui {
namespace {

// Draws the window in two steps: the erase step lays down a solid colour or gradient with the
// picture over it, and the paint step puts the title and subtitle on top. Each text goes from its
// font list to an installed face, then to a fitted point size, then to line positions, and is
// measured and drawn through a DrawnText. Static state keeps the gradient function, the
// installed-face answers and the last fit of each text between repaints. The functions share it
// without locking, so they must be called from one thread.
constexpr int kTitleWeight = 900;
constexpr char kFallbackFace[] = "Arial";

using GradientFillFn = BOOL(WINAPI*)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);

// msimg32's GradientFill, looked up once; the library stays loaded for the process.
GradientFillFn GradientFillFunction() {
  static bool looked_up = false;
  static GradientFillFn function = nullptr;
  if (!looked_up) {
    // Set before the lookup so that a failure is remembered too: later calls return null at once.
    looked_up = true;
    function = core::FindProc<GradientFillFn>(core::LoadSystemLibrary("msimg32.dll"),
                                              "GradientFill");
  }
  return function;
}

COLOR16 Wide16(uint32_t color, int shift) {
  // TRIVERTEX channels are 16 bits wide with the 8-bit value in the high byte, so 0x7F becomes
  // 0x7F00.
  return static_cast<COLOR16>(((color >> shift) & 0xFF) << 8);
}

void FillSolid(HDC dc, const RECT& rect, uint32_t color) {
  // The top byte of a COLORREF selects how the colour is read, so it is cleared: 0xFFFFFFFF
  // becomes plain white.
  const HBRUSH brush = CreateSolidBrush(color & 0xFFFFFF);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

RECT ToRect(const Box& box) { return RECT{box.left, box.top, box.right, box.bottom}; }

int PictureHeight(const payload::DibImage& picture) {
  // A negative height marks a DIB stored top row first; the layout computations need the plain
  // size.
  return picture.height < 0 ? -picture.height : picture.height;
}

// One stretched copy of a DIB block (the picture, its mask or its drawing copy) into to.
void Blit(HDC dc, const Box& to, const payload::DibImage& picture, const core::String& block,
          int pixel_offset, DWORD rop) {
  StretchDIBits(dc, to.left, to.top, to.Width(), to.Height(), 0, 0, picture.width,
                PictureHeight(picture), block.Text() + pixel_offset,
                reinterpret_cast<const BITMAPINFO*>(block.Text()), DIB_RGB_COLORS, rop);
}

void DrawPictureAt(HDC dc, const Box& to, payload::DibImage* picture) {
  if (payload::BuildTransparency(picture)) {
    // The AND must come first: it blackens the picture's opaque places and keeps the background
    // elsewhere. The OR then adds the picture, whose black transparent pixels change nothing. In
    // the opposite order the mask would black out the opaque pixels just drawn.
    Blit(dc, to, *picture, picture->mask, picture->mask_header_size, SRCAND);
    Blit(dc, to, *picture, picture->drawing, picture->pixel_offset, SRCPAINT);
  } else {
    Blit(dc, to, *picture, picture->block, picture->pixel_offset, SRCCOPY);
  }
}

// A text ready for the drawing calls: its 16-bit form (with the byte-order mark, so that its
// lines count 16-bit units) when it converts, else its bytes; and its lines.
struct DrawnText {
  bool wide = false;
  core::String form;
  core::Vector<TextLine> lines;

  explicit DrawnText(const core::String& text) {
    core::String units;
    if (core::ToWideText(text, &units)) {
      wide = true;
      // The mark makes SplitTextLines read form as 16-bit units.
      form.Assign("\xFF\xFE", 2);
      form.Append(units);
    } else {
      form = text;
    }
    lines = SplitTextLines(form);
  }

  // Line starts count from after the mark, so the wide branch skips its 2 bytes before stepping in
  // characters: start 3 is byte 8. Draw does the same.
  SIZE Measure(HDC dc, const TextLine& line) const {
    SIZE size = {0, 0};
    if (wide) {
      GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(form.Text() + 2) + line.start,
                            line.length, &size);
    } else {
      GetTextExtentPoint32A(dc, form.Text() + line.start, line.length, &size);
    }
    return size;
  }

  void Draw(HDC dc, int x, int y, const TextLine& line) const {
    if (wide) {
      TextOutW(dc, x, y, reinterpret_cast<const wchar_t*>(form.Text() + 2) + line.start,
               line.length);
    } else {
      TextOutA(dc, x, y, form.Text() + line.start, line.length);
    }
  }
};

// Measures with a real font created for each size asked. It holds references to the face and the
// text, so both must outlive it.
class FontMeasure : public TextMeasure {
 public:
  FontMeasure(HDC dc, const core::String& face, const DrawnText& text)
      : dc_(dc), face_(face), text_(text) {}
  int WidestLine(double points) override {
    const HFONT font = CreateTitleFont(dc_, face_, points);
    const HGDIOBJ old = SelectObject(dc_, font);
    int widest = 0;
    for (int i = 0; i < text_.lines.Count(); ++i) {
      const SIZE size = text_.Measure(dc_, text_.lines.At(i));
      if (size.cx > widest) widest = size.cx;
    }
    // The old font goes back first, because a font must not be deleted while it is selected into a
    // device context.
    SelectObject(dc_, old);
    DeleteObject(font);
    return widest;
  }

 private:
  HDC dc_;
  const core::String& face_;
  const DrawnText& text_;
};

// The last fitted size of a text, so that a repaint of the same text in the same width does not
// measure again.
struct FitMemo {
  bool valid = false;
  core::String text;
  core::String face;
  double start = 0;
  int client_width = 0;
  int pixels_per_inch = 0;
  int shadow = 0;
  double points = 0;
};
// Slot 0 is the title's and slot 1 the subtitle's; with a shared slot the two would replace each
// other's result at each paint.
FitMemo g_fit_memo[2];

double FittedPoints(HDC dc, const Box& client, const DrawnText& text, const core::String& face,
                    double start, int shadow, FitMemo* memo) {
  const int ppi = GetDeviceCaps(dc, LOGPIXELSY);
  // Everything the fit depends on is compared. The horizontal margin needs no field because it
  // follows from the client width, and the client height plays no part.
  if (memo->valid && memo->text == text.form && memo->face == face && memo->start == start &&
      memo->client_width == client.Width() && memo->pixels_per_inch == ppi &&
      memo->shadow == shadow) {
    return memo->points;
  }
  FontMeasure measure(dc, face, text);
  memo->points = FitPointSize(start, client.Width(), HorizontalMargin(client), shadow, measure);
  memo->valid = true;
  memo->text = text.form;
  memo->face = face;
  memo->start = start;
  memo->client_width = client.Width();
  memo->pixels_per_inch = ppi;
  memo->shadow = shadow;
  return memo->points;
}

void PaintText(HDC dc, const Box& client, const core::String& text, uint8_t position,
               double start_points, const core::String& font_list, uint32_t color, int shadow,
               FitMemo* memo) {
  const TextPlace place = TextPlaceOf(position);
  if (IsBlankText(text) || !place.drawn) return;
  const DrawnText drawn(text);
  if (drawn.lines.Count() == 0) return;
  const core::String face = FirstInstalledFace(font_list);
  // The face is settled before the size, since the widths must be measured in the face that is
  // drawn.
  const double points = FittedPoints(dc, client, drawn, face, start_points, shadow, memo);

  const HFONT font = CreateTitleFont(dc, face, points);
  const HGDIOBJ old = SelectObject(dc, font);
  // Keeps the background visible between the strokes instead of filling each character cell with
  // the background colour.
  SetBkMode(dc, TRANSPARENT);
  SetTextJustification(dc, 0, 0);
  TEXTMETRICA metrics = {};
  GetTextMetricsA(dc, &metrics);
  core::Vector<LineSize> sizes;
  for (int i = 0; i < drawn.lines.Count(); ++i) {
    const SIZE size = drawn.Measure(dc, drawn.lines.At(i));
    LineSize line;
    line.width = size.cx;
    line.height = size.cy;
    sizes.Append(line);
  }
  const core::Vector<LinePoint> at = PlaceLines(place, client, shadow, sizes, metrics.tmHeight);
  // All shadows are drawn before the coloured text, so the shadow of a later line cannot fall on
  // the characters of an earlier one.
  if (shadow != 0) {
    SetTextColor(dc, RGB(0, 0, 0));
    for (int i = 0; i < at.Count(); ++i) {
      drawn.Draw(dc, at.At(i).x + shadow, at.At(i).y + shadow, drawn.lines.At(i));
    }
  }
  SetTextColor(dc, color & 0xFFFFFF);
  for (int i = 0; i < at.Count(); ++i) drawn.Draw(dc, at.At(i).x, at.At(i).y, drawn.lines.At(i));
  SelectObject(dc, old);
  DeleteObject(font);
}

int CALLBACK FoundFace(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  // Returning 0 stops the enumeration, as one match is enough. Without a match this is not called
  // and the caller's flag stays false.
  return 0;
}

struct FaceAnswer {
  core::String name;
  bool installed = false;
};
// Keyed by the name from FaceQueryName. Entries are not removed, so an answer holds for the life
// of the process.
core::Vector<FaceAnswer>& FaceCache() {
  static core::Vector<FaceAnswer> cache;
  return cache;
}

}  // namespace

bool FillGradient(HDC dc, const Box& client, uint32_t top_color, uint32_t bottom_color) {
  const GradientFillFn gradient_fill = GradientFillFunction();
  if (gradient_fill == nullptr) return false;
  TRIVERTEX vertices[2] = {};
  vertices[0].x = client.left;
  vertices[0].y = client.top;
  vertices[0].Red = Wide16(top_color, 0);
  vertices[0].Green = Wide16(top_color, 8);
  vertices[0].Blue = Wide16(top_color, 16);
  // The far corner lies one pixel beyond the box: for a client area of 800 × 600 at 0, 0 it is
  // 801, 601.
  vertices[1].x = client.right + 1;
  vertices[1].y = client.bottom + 1;
  vertices[1].Red = Wide16(bottom_color, 0);
  vertices[1].Green = Wide16(bottom_color, 8);
  vertices[1].Blue = Wide16(bottom_color, 16);
  // Indexes into vertices: the upper-left corner is 0, the lower-right 1.
  GRADIENT_RECT rect = {0, 1};
  return gradient_fill(dc, vertices, 2, &rect, 1, GRADIENT_FILL_RECT_V) != FALSE;
}

void FillGradientBands(HDC dc, const Box& client, uint32_t top_color, uint32_t bottom_color) {
  const core::Vector<ColorBand> bands = GradientBands(top_color, bottom_color, client.Height());
  for (int i = 0; i < bands.Count(); ++i) {
    const ColorBand& band = bands.At(i);
    // Band rows count from 0, so the client area's top is added.
    const RECT rect = {client.left, client.top + band.top, client.right,
                       client.top + band.top + band.height};
    FillSolid(dc, rect, band.color);
  }
}

void DrawBackgroundPicture(HDC dc, const Box& client, const WindowLook& look, payload::DibImage* picture) {
  if (picture == nullptr || picture->IsEmpty() ||
      !DrawsPicture(picture->width, look.BitmapSize)) {
    return;
  }
  // When shrinking, this mode drops surplus rows and columns instead of combining them, so the
  // mask and the picture, being the same size, lose the same ones and stay aligned.
  SetStretchBltMode(dc, COLORONCOLOR);
  const int width = picture->width;
  const int height = PictureHeight(*picture);
  // Tiles cover the client area at the picture's own size; here BitmapSize only decides whether
  // anything is drawn. With a client width of 800 and a picture width of 300, 3 columns start at
  // 0, 300 and 600, and the last runs past the edge.
  if (look.StretchMode == kStretchTile) {
    const TileGrid grid = TilesFor(client, width, height);
    for (int column = 0; column < grid.columns; ++column) {
      for (int row = 0; row < grid.rows; ++row) {
        Box tile;
        tile.left = client.left + column * width;
        tile.top = client.top + row * height;
        tile.right = tile.left + width;
        tile.bottom = tile.top + height;
        DrawPictureAt(dc, tile, picture);
      }
    }
    return;
  }
  const Box area = PictureTargetArea(client, look.BitmapSize);
  DrawPictureAt(dc, PlacePicture(area, width, height, look.StretchMode), picture);
}

void EraseWindowBackground(HDC dc, const Box& client, const WindowLook& look, payload::DibImage* picture) {
  if (look.MonoColor) {
    FillSolid(dc, ToRect(client), look.TopColor);
  } else if (!FillGradient(dc, client, look.TopColor, look.BottomColor)) {
    FillGradientBands(dc, client, look.TopColor, look.BottomColor);
  }
  DrawBackgroundPicture(dc, client, look, picture);
}

void PaintWindowTexts(HDC dc, const Box& client, const WindowLook& look) {
  // The size passed is only where the fit starts: a factor of 1.5 gives 26 × 1.5 = 39 points,
  // which fitting can lower but not raise.
  PaintText(dc, client, DrawnTitle(look), look.TitlePosition, kTitlePoints * look.TitleSize,
            look.TitleFont, look.TitleColor, look.TitleShadow, &g_fit_memo[0]);
  // A shadow of 0 skips the shadow pass and takes nothing from the width available to the
  // subtitle.
  PaintText(dc, client, look.SubtitleText, look.SubtitlePosition,
            kSubtitlePoints * look.SubtitleSize, look.SubtitleFont, look.SubtitleColor, 0,
            &g_fit_memo[1]);
}

bool IsFaceInstalled(const core::String& face) {
  const core::String name = FaceQueryName(face);
  core::Vector<FaceAnswer>& cache = FaceCache();
  for (int i = 0; i < cache.Count(); ++i) {
    if (cache.At(i).name == name) return cache.At(i).installed;
  }
  LOGFONTA query = {};
  query.lfCharSet = DEFAULT_CHARSET;
  // The query starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the name stays
  // terminated. An empty name would enumerate every family and count as installed; SplitFontList
  // leaves such names out.
  for (int i = 0; i < name.Length() && i < LF_FACESIZE - 1; ++i) query.lfFaceName[i] = name[i];
  bool found = false;
  const HDC dc = GetDC(nullptr);
  // The callback runs before this call returns, so passing the address of a local is sound.
  EnumFontFamiliesExA(dc, &query, &FoundFace, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  FaceAnswer answer;
  answer.name = name;
  answer.installed = found;
  cache.Append(std::move(answer));
  return found;
}

core::String FirstInstalledFace(const core::String& list) {
  const core::Array<core::String> faces = SplitFontList(list);
  for (int i = 0; i < faces.Count(); ++i) {
    // Returns the name as the list spells it, not the lower-cased, cut form used for the lookup.
    if (IsFaceInstalled(faces.At(i))) return faces.At(i);
  }
  return core::String(kFallbackFace);
}

HFONT CreateTitleFont(HDC dc, const core::String& face, double points) {
  const int height = FontHeightFor(GetDeviceCaps(dc, LOGPIXELSY), points);
  // A positive height asks for the cell height, a negative one would mean the character height. At
  // 96 pixels per inch, 26 points give 96 × 26 / 72, cut to 34 pixels.
  return CreateFontA(height, 0, 0, 0, kTitleWeight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH,
                     face.Text());
}

}  // namespace ui
