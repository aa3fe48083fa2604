// The installer window's drawing computations.
#include "ui/window_layout.h"

#include <cmath>

namespace ui {
namespace {

constexpr int kRowsPerBandStep = 224;
constexpr int kMaxBandHeight = 3;
// The share of the proportional estimate that FitPointSize keeps as a margin above it, and the
// points added on top, so that a text whose width grows a little faster than its size at small
// sizes is still measured at every size that could fit.
constexpr double kEstimateMargin = 0.10;
constexpr double kEstimateExtraPoints = 2.0;

// The colour byte that starts at bit shift, as 0 to 255: for 0x00FF8000 and shift 8 it is 0x80.
int Channel(uint32_t color, int shift) { return static_cast<int>((color >> shift) & 0xFF); }

// An odd spare pixel goes to the right or bottom: 50 in a width of 101 leaves 25 on the left and
// 26 on the right. A size larger than the area hangs over on both sides.
Box Centred(const Box& area, int width, int height) {
  Box box;
  box.left = area.left + (area.Width() - width) / 2;
  box.top = area.top + (area.Height() - height) / 2;
  box.right = box.left + width;
  box.bottom = box.top + height;
  return box;
}

Box AspectFit(const Box& area, int pw, int ph) {
  const int64_t aw = area.Width(), ah = area.Height();
  int64_t w, h;
  // Compares the two aspect ratios by cross-multiplying, in 64 bits, so nothing is rounded or
  // overflows. For an area of 800 x 600 and a picture of 400 x 200, 160000 <= 240000, so the width
  // limits and the result is 800 x 400. Callers must have ruled out a zero pw or ph.
  if (aw * ph <= ah * pw) {  // the width limits
    w = aw;
    h = ph * aw / pw;
  } else {
    h = ah;
    w = pw * ah / ph;
  }
  return Centred(area, static_cast<int>(w), static_cast<int>(h));
}

}  // namespace

// Taller windows get thicker bands, within 1 to 3 rows: a height of 200 gives 1, 500 gives 2 and
// 900 gives 3, cut down from 4.
int GradientBandHeight(int height) {
  const int band = height / kRowsPerBandStep;
  if (band < 1) return 1;
  return band > kMaxBandHeight ? kMaxBandHeight : band;
}

core::Vector<ColorBand> GradientBands(uint32_t top_color, uint32_t bottom_color, int height) {
  core::Vector<ColorBand> bands;
  if (height <= 0) return bands;
  const int band_height = GradientBandHeight(height);
  // Rounded up so that the bands cover every row. A height of 673 has bands of 3 rows and a count
  // of 225; the last starts at row 672 and is cut to 1 row.
  const int count = (height + band_height - 1) / band_height;
  for (int k = 0; k < count; ++k) {
    uint32_t color = 0;
    for (const int shift : {0, 8, 16}) {
      const int top = Channel(top_color, shift);
      const int difference = Channel(bottom_color, shift) - top;
      // The difference is signed, so a channel may also fall. As k stays below count, the bottom
      // colour is approached but not reached: from 0 to 255 in 225 bands the last value is 253.
      const int value = top + static_cast<int>(static_cast<int64_t>(difference) * k / count);
      color |= static_cast<uint32_t>(value) << shift;
    }
    ColorBand band;
    band.top = k * band_height;
    band.height = band.top + band_height > height ? height - band.top : band_height;
    band.color = color;
    bands.Append(band);
  }
  return bands;
}

bool DrawsPicture(int picture_width, uint32_t bitmap_size) {
  return picture_width > 0 && bitmap_size > 0;
}

Box PictureTargetArea(const Box& client, uint32_t percent) {
  // Rounds to the nearest pixel: 50 percent of 801 is 400.5 and gives 401.
  const int width = static_cast<int>(std::lround(client.Width() * (percent / 100.0)));
  const int height = static_cast<int>(std::lround(client.Height() * (percent / 100.0)));
  return Centred(client, width, height);
}

Box PlacePicture(const Box& area, int pw, int ph, uint32_t mode) {
  if (pw <= 0 || ph <= 0) return area;
  if (mode == kStretchAspect) return AspectFit(area, pw, ph);
  if (mode == kStretchMultiple) {
    const int across = area.Width() / pw;
    const int down = area.Height() / ph;
    // The largest whole factor that fits both ways: a 300 x 200 picture in 1000 x 700 fits 3 times
    // across and 3 down, so it becomes 900 x 600. A picture larger than the area gives 0 and is
    // shrunk to fit instead.
    const int times = across < down ? across : down;
    if (times < 1) return AspectFit(area, pw, ph);
    return Centred(area, pw * times, ph * times);
  }
  return area;
}

TileGrid TilesFor(const Box& client, int pw, int ph) {
  TileGrid grid;
  if (pw <= 0 || ph <= 0 || client.Width() <= 0 || client.Height() <= 0) return grid;
  // Rounded up, so the last column may be cut off: a width of 1000 with 300-pixel tiles needs 4.
  grid.columns = (client.Width() + pw - 1) / pw;
  grid.rows = (client.Height() + ph - 1) / ph;
  return grid;
}

int HorizontalMargin(const Box& client) { return client.Width() / 200; }
int VerticalMargin(const Box& client) { return client.Height() / 400; }

int FontHeightFor(int pixels_per_inch, double points) {
  return static_cast<int>(std::floor(pixels_per_inch * points / 72.0));
}

// Returns the first size, going down from the start in whole points, whose widest line fits. The
// estimate only skips sizes that are clearly too wide. A start at or below kMinFittedPoints comes
// back unmeasured.
double FitPointSize(double start_points, int client_width, int horizontal_margin, int shadow,
                    TextMeasure& measure) {
  const int room = client_width - horizontal_margin - shadow;  // the widest line must be less
  double points = start_points;
  while (points > kMinFittedPoints) {
    const int width = measure.WidestLine(points);
    if (width < room) return points;
    double next = points - 1;
    if (width > 0 && room > 0) {
      // At this width's rate per point, sizes above the estimate are still too wide.
      const double estimate = points * (room - 1) / width;
      const double guarded = estimate * (1 + kEstimateMargin) + kEstimateExtraPoints;
      // Keep the sizes of the one-point steps from the start.
      const double steps = std::floor(points - guarded);
      // With 40 points, a width of 1000 and a room of 451, the estimate is 18 and the guarded size
      // 21.8; 18 whole steps fit in between, so 22 is measured next.
      if (steps > 1) next = points - steps;
    }
    // Never past the first size of the one-point steps that is taken as it is.
    if (next < kMinFittedPoints) next = points - std::ceil(points - kMinFittedPoints);
    if (next >= points) next = points - 1;
    points = next;
  }
  return points;
}

int TextTop(const TextPlace& place, const Box& client, int text_height, int vertical_margin,
            int shadow) {
  if (!place.bottom) return client.top + vertical_margin;
  // The shadow reaches below the text, so its depth is kept free too.
  return client.bottom - text_height - vertical_margin - shadow;
}

int UsableWidth(const Box& client, int horizontal_margin, int shadow) {
  return client.Width() - 2 * (shadow + horizontal_margin);
}

int LineLeft(TextAlign align, const Box& client, int horizontal_margin, int usable_width,
             int line_width) {
  int offset = 0;
  // A line wider than the usable width gets a negative offset and starts left of the margin.
  if (align == TextAlign::kCentre) offset = (usable_width - line_width) / 2;
  if (align == TextAlign::kRight) offset = usable_width - line_width;
  return client.left + horizontal_margin + offset;
}

core::Vector<LinePoint> PlaceLines(const TextPlace& place, const Box& client, int shadow,
                                   const core::Vector<LineSize>& lines, int font_height) {
  core::Vector<LinePoint> points;
  const int horizontal = HorizontalMargin(client);
  int text_height = 0;
  for (int i = 0; i < lines.Count(); ++i) text_height += lines.At(i).height;
  const int usable = UsableWidth(client, horizontal, shadow);
  int y = TextTop(place, client, text_height, VerticalMargin(client), shadow);
  for (int i = 0; i < lines.Count(); ++i) {
    LinePoint point;
    point.x = LineLeft(place.align, client, horizontal, usable, lines.At(i).width);
    point.y = y;
    points.Append(point);
    // Lines advance by font_height, while the block's top was found from the sum of the measured
    // line heights.
    y += font_height;
  }
  return points;
}

}  // namespace ui
