// The installer window's drawing computations, given the client area and measured text widths:
// the colour bands of the gradient without the system's gradient fill, where the background
// picture goes in each stretch mode, the title size that fits, and where the lines of a text go.
#pragma once

#include <cstdint>

#include "core/vector.h"
#include "ui/window_look.h"

namespace ui {

struct Box {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const Box& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

// --- the gradient -------------------------------------------------------------------------------

// One band of the banded gradient: rows top to top + height - 1 in one colour (COLORREF).
struct ColorBand {
  int top = 0;
  int height = 0;
  uint32_t color = 0;
};
// The band height for a client area of height pixels: height / 224, clamped to 1 to 3.
int GradientBandHeight(int height);
// The bands that cover rows 0 to height - 1 from top_color to bottom_color: as many bands of
// GradientBandHeight as it takes (the last one cut to what is left); band k has, per channel,
// top + (bottom - top) × k / count (exact integer division, so that no rounding drift adds up).
// None for a height of 0 or less.
core::Vector<ColorBand> GradientBands(uint32_t top_color, uint32_t bottom_color, int height);

// --- the background picture ---------------------------------------------------------------------

enum StretchMode : uint32_t {
  kStretchFill = 0,      // stretched to fill the target area
  kStretchAspect = 1,    // largest size with the picture's aspect ratio, centred
  kStretchMultiple = 2,  // largest whole multiple of its size that fits, centred (else as 1)
  kStretchTile = 3,      // tiled over the client area from its top-left corner
};

// Whether a picture of that width is drawn at all: width > 0 and BitmapSize > 0 (in any mode).
bool DrawsPicture(int picture_width, uint32_t bitmap_size);
// The target area: the client area scaled to percent of its width and height (each rounded to
// the nearest pixel) and centred in it.
Box PictureTargetArea(const Box& client, uint32_t percent);
// Where a picture of picture_width × picture_height goes inside the target area by the stretch
// mode (tile mode, and any code but 1 and 2, fill the area).
Box PlacePicture(const Box& area, int picture_width, int picture_height, uint32_t mode);
// The tiles of tile mode: columns × rows pictures from the client area's top-left corner, enough
// to cover it (each count rounded up).
struct TileGrid {
  int columns = 0;
  int rows = 0;
};
TileGrid TilesFor(const Box& client, int picture_width, int picture_height);

// --- the title and the subtitle -----------------------------------------------------------------

// The margins: horizontal = client width / 200, vertical = client height / 400.
int HorizontalMargin(const Box& client);
int VerticalMargin(const Box& client);

// The font's cell height in pixels for a point size: ⌊pixels per inch × points / 72⌋.
int FontHeightFor(int pixels_per_inch, double points);

// Measures the widest line of the text in the font of a point size, in pixels.
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  virtual int WidestLine(double points) = 0;
};
// The smallest point size that is drawn even when it overflows.
constexpr double kMinFittedPoints = 6.0;
// The point size that the text is drawn at: starting at start_points, the first size in steps of
// one point downwards whose widest line + horizontal margin + shadow is less than the client
// width; a size of kMinFittedPoints or less is taken as it is. Widths grow with the size, so a
// width measured at a size that does not fit rules out the sizes that would still be too wide in
// proportion (with a margin); those are skipped rather than measured.
double FitPointSize(double start_points, int client_width, int horizontal_margin, int shadow,
                    TextMeasure& measure);

// The top of a text's first line: the vertical margin at the top; at the bottom, client bottom
// − text height − vertical margin − shadow.
int TextTop(const TextPlace& place, const Box& client, int text_height, int vertical_margin,
            int shadow);
// The usable width: client width − 2 × (shadow + horizontal margin).
int UsableWidth(const Box& client, int horizontal_margin, int shadow);
// The left edge of a line: horizontal margin + 0, + (usable − line) / 2 or + (usable − line).
int LineLeft(TextAlign align, const Box& client, int horizontal_margin, int usable_width,
             int line_width);

// A measured line of a text, and where it is drawn (its top-left corner, in the text's colour;
// the shadow goes shadow pixels right and down of it).
struct LineSize {
  int width = 0;
  int height = 0;
};
struct LinePoint {
  int x = 0;
  int y = 0;
};
// The lines' corners for a text at place: the first line at TextTop (the text height being the
// sum of the line heights), each next line font_height lower, each line aligned by LineLeft.
core::Vector<LinePoint> PlaceLines(const TextPlace& place, const Box& client, int shadow,
                                   const core::Vector<LineSize>& lines, int font_height);

}  // namespace ui
