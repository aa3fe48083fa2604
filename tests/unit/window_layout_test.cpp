// The installer window's drawing computations: gradient bands, picture placement, title fitting
// and where the lines of a text go.
#include "ui/window_layout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ui {
namespace {

Box Rect(int left, int top, int right, int bottom) {
  Box b;
  b.left = left;
  b.top = top;
  b.right = right;
  b.bottom = bottom;
  return b;
}

uint32_t Rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) |
         (static_cast<uint32_t>(b) << 16);
}

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

TEST(WindowLayout, GradientBandsAreOneToThreeRowsHighByTheClientHeight) {
  struct Case {
    int height, band, count, last;
  } cases[] = {
      {600, 2, 300, 2},   // 600 / 224 = 2
      {1000, 3, 334, 1},  // 4, clamped to 3; the last band is what is left
      {100, 1, 100, 1},   // 0, clamped to 1
      {224, 1, 224, 1},
      {448, 2, 224, 2},
      {1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GradientBandHeight(c.height), c.band) << c.height;
    const core::Vector<ColorBand> bands = GradientBands(Rgb(0, 0, 0), Rgb(255, 255, 255), c.height);
    ASSERT_EQ(bands.Count(), c.count) << c.height;
    EXPECT_EQ(bands.At(c.count - 1).height, c.last) << c.height;
    // The bands cover every row once, top to bottom.
    int next = 0;
    for (int i = 0; i < bands.Count(); ++i) {
      EXPECT_EQ(bands.At(i).top, next);
      next += bands.At(i).height;
    }
    EXPECT_EQ(next, c.height);
  }
  EXPECT_EQ(GradientBands(0, 0xFFFFFF, 0).Count(), 0);
  EXPECT_EQ(GradientBands(0, 0xFFFFFF, -5).Count(), 0);
}

TEST(WindowLayout, GradientBandColoursStepExactlyPerChannelWithoutDrift) {
  // Rising red, falling green, still blue; a difference that the band count does not divide.
  const uint32_t top = Rgb(10, 250, 77);
  const uint32_t bottom = Rgb(200, 3, 77);
  const core::Vector<ColorBand> bands = GradientBands(top, bottom, 600);  // 300 bands
  ASSERT_EQ(bands.Count(), 300);
  EXPECT_EQ(bands.At(0).color, top);
  for (int k = 0; k < bands.Count(); ++k) {
    const uint32_t c = bands.At(k).color;
    EXPECT_EQ(Channel(c, 0), 10 + 190 * k / 300) << k;
    EXPECT_EQ(Channel(c, 8), 250 - 247 * k / 300) << k;  // truncated towards the top colour
    EXPECT_EQ(Channel(c, 16), 77) << k;
    EXPECT_EQ(c >> 24, 0u);
  }
  // The last band is one step short of the bottom colour, never past it.
  EXPECT_EQ(Channel(bands.At(299).color, 0), 10 + 190 * 299 / 300);
  // The record's "no colour" (-1) draws as white: only the three channels count.
  EXPECT_EQ(GradientBands(0xFFFFFFFFu, 0xFFFFFFFFu, 10).At(5).color, 0xFFFFFFu);
}

TEST(WindowLayout, PicturePlacementPerStretchMode) {
  const Box wide = Rect(0, 0, 450, 220);
  const Box narrow = Rect(0, 0, 90, 220);
  struct Case {
    Box area;
    int pw, ph;
    uint32_t mode;
    Box expected;
  } cases[] = {
      // The largest whole multiple: 4 × (100 × 50) = 400 × 200, centred.
      {wide, 100, 50, kStretchMultiple, Rect(25, 10, 425, 210)},
      // Not even size 1 fits: the aspect fit, 90 × 45, centred.
      {narrow, 100, 50, kStretchMultiple, Rect(0, 87, 90, 132)},
      // Exactly size 1.
      {Rect(0, 0, 100, 50), 100, 50, kStretchMultiple, Rect(0, 0, 100, 50)},
      // Aspect fit limited by the height: 440 × 220.
      {wide, 100, 50, kStretchAspect, Rect(5, 0, 445, 220)},
      {narrow, 100, 50, kStretchAspect, Rect(0, 87, 90, 132)},
      // Stretched, and any unknown code, fill the area.
      {wide, 100, 50, kStretchFill, wide},
      {wide, 100, 50, 9, wide},
      // The area keeps its own origin.
      {Rect(100, 200, 550, 420), 100, 50, kStretchMultiple, Rect(125, 210, 525, 410)},
  };
  for (const Case& c : cases) {
    const Box got = PlacePicture(c.area, c.pw, c.ph, c.mode);
    EXPECT_TRUE(got == c.expected) << "mode " << c.mode << " area " << c.area.Width() << "x"
                                   << c.area.Height() << ": got " << got.left << "," << got.top
                                   << "," << got.right << "," << got.bottom;
  }
}

TEST(WindowLayout, TargetAreaIsTheScaledClientAreaCentredAndTilesCoverTheClient) {
  EXPECT_TRUE(PictureTargetArea(Rect(0, 0, 1000, 800), 40) == Rect(300, 240, 700, 560));
  EXPECT_TRUE(PictureTargetArea(Rect(0, 0, 1000, 800), 100) == Rect(0, 0, 1000, 800));
  // Rounded to the nearest pixel: 333 × 50% = 166.5 -> 167, 101 × 50% = 50.5 -> 51.
  const Box odd = PictureTargetArea(Rect(0, 0, 333, 101), 50);
  EXPECT_EQ(odd.Width(), 167);
  EXPECT_EQ(odd.Height(), 51);
  EXPECT_EQ(PictureTargetArea(Rect(0, 0, 1000, 800), 0).Width(), 0);

  const TileGrid grid = TilesFor(Rect(0, 0, 1280, 1024), 100, 50);
  EXPECT_EQ(grid.columns, 13);  // 12.8 rounded up
  EXPECT_EQ(grid.rows, 21);     // 20.48 rounded up
  const TileGrid exact = TilesFor(Rect(0, 0, 200, 100), 100, 50);
  EXPECT_EQ(exact.columns, 2);
  EXPECT_EQ(exact.rows, 2);
  EXPECT_EQ(TilesFor(Rect(0, 0, 200, 100), 0, 50).columns, 0);

  // No picture without a size, in any mode (the mode does not enter), nor without a width.
  EXPECT_FALSE(DrawsPicture(100, 0));
  EXPECT_FALSE(DrawsPicture(0, 50));
  EXPECT_TRUE(DrawsPicture(1, 1));
}

// A text whose widest line is width_per_point × points (+ offset) pixels wide; counts the sizes
// it was asked about.
class LinearText : public TextMeasure {
 public:
  LinearText(double per_point, double offset, double power = 1.0)
      : per_point_(per_point), offset_(offset), power_(power) {}
  int WidestLine(double points) override {
    ++calls;
    return static_cast<int>(per_point_ * std::pow(points, power_) + offset_);
  }
  int calls = 0;

 private:
  double per_point_, offset_, power_;
};

// The size that one-point steps down from the start find.
double StepDown(double start, int client, int margin, int shadow, TextMeasure& m) {
  double p = start;
  while (p > kMinFittedPoints && !(m.WidestLine(p) + margin + shadow < client)) p -= 1;
  return p;
}

TEST(WindowLayout, TitleFitsAtTheLargestWholeStepThatFitsNeverBelowSixPoints) {
  struct Case {
    double start;
    int client;
    double per_point, offset, power;
  } cases[] = {
      {26, 1280, 20, 0, 1},       // 26 × 20 = 520: fits at once
      {26, 400, 20, 0, 1},        // steps down to 19 (380 + 6 < 400)
      {1040, 1280, 20, 0, 1},     // a large factor: found without measuring every size
      {1040, 1280, 13.7, 31, 1},  // an offset that does not grow with the size
      {1040, 1280, 17, 0, 1.02},  // widths that grow a little faster than the size
      {1040, 1280, 60, 0, 0.85},  // and slower
      {26.5, 1280, 15, 0, 1},
      {26, 100, 30, 0, 1},  // nothing fits: 6 points, drawn though it overflows
      {26.5, 10, 30, 0, 1},  // the first step at or below 6 is 5.5
      {5, 10, 30, 0, 1},    // a start at or below 6 is taken as it is
  };
  for (const Case& c : cases) {
    LinearText reference(c.per_point, c.offset, c.power);
    LinearText measured(c.per_point, c.offset, c.power);
    const double expected = StepDown(c.start, c.client, 6, 2, reference);
    EXPECT_EQ(FitPointSize(c.start, c.client, 6, 2, measured), expected)
        << "start " << c.start << " client " << c.client << " power " << c.power;
    EXPECT_LE(measured.calls, reference.calls);
  }
  // Widths as the system measures them: each glyph's advance rounded to whole pixels at the size.
  class GlyphText : public TextMeasure {
   public:
    int WidestLine(double points) override {
      ++calls;
      const double advances[] = {0.61, 0.55, 0.83, 0.27, 0.58, 0.31, 0.61, 0.56, 0.72, 0.5, 0.44};
      int width = 0;
      for (double a : advances) width += static_cast<int>(std::lround(a * points * 144 / 72));
      return width;
    }
    int calls = 0;
  };
  for (const int client : {200, 640, 1280, 1920}) {
    GlyphText reference, measured;
    EXPECT_EQ(FitPointSize(1040, client, client / 200, 1, measured),
              StepDown(1040, client, client / 200, 1, reference))
        << client;
    EXPECT_LT(measured.calls, 30) << client;
  }
  // A factor of 40 (1,040 points) in a 1,280-pixel window is settled in a few measurements.
  LinearText big(20, 0);
  EXPECT_EQ(FitPointSize(1040, 1280, 6, 2, big), 63);  // 63 × 20 = 1260 < 1272
  EXPECT_LT(big.calls, 12);
  // The font's cell height.
  EXPECT_EQ(FontHeightFor(96, 26), 34);   // 34.67
  EXPECT_EQ(FontHeightFor(144, 26), 52);
  EXPECT_EQ(FontHeightFor(96, 16), 21);   // 21.33
}

core::Vector<LineSize> Sizes(std::initializer_list<LineSize> list) {
  core::Vector<LineSize> v;
  for (const LineSize& s : list) v.Append(s);
  return v;
}

TEST(WindowLayout, LinesStandByPositionCodeWithMarginsAndShadow) {
  const Box client = Rect(0, 0, 1280, 1024);  // margins 6 and 2
  const core::Vector<LineSize> one = Sizes({{300, 40}});
  struct Case {
    uint8_t code;
    int shadow;
    int x, y;
  } cases[] = {
      // Bottom centred with a shadow of 2: usable 1280 - 2 × (2 + 6) = 1264; the line at
      // 6 + (1264 - 300) / 2 = 488 and 1024 - 40 - 2 - 2 = 980 (the black copy at 490, 982).
      {5, 2, 488, 980},
      {1, 0, 6, 2},
      {2, 0, 6 + (1268 - 300) / 2, 2},
      {3, 1, 6 + 1266 - 300, 2},
      {4, 0, 6, 1024 - 40 - 2},
      {6, 3, 6 + 1262 - 300, 1024 - 40 - 2 - 3},
      {9, 0, 6, 2},  // unknown codes: top left
  };
  for (const Case& c : cases) {
    const core::Vector<LinePoint> at = PlaceLines(TextPlaceOf(c.code), client, c.shadow, one, 40);
    ASSERT_EQ(at.Count(), 1);
    EXPECT_EQ(at.At(0).x, c.x) << "code " << int(c.code);
    EXPECT_EQ(at.At(0).y, c.y) << "code " << int(c.code);
  }
  // Two lines at the bottom: the text height is the sum, each next line one font height lower,
  // each centred on its own width.
  const core::Vector<LinePoint> two =
      PlaceLines(TextPlaceOf(5), client, 0, Sizes({{300, 40}, {100, 40}}), 40);
  ASSERT_EQ(two.Count(), 2);
  EXPECT_EQ(two.At(0).y, 1024 - 80 - 2);
  EXPECT_EQ(two.At(1).y, 1024 - 40 - 2);
  EXPECT_EQ(two.At(0).x, 6 + (1268 - 300) / 2);
  EXPECT_EQ(two.At(1).x, 6 + (1268 - 100) / 2);
}

}  // namespace
}  // namespace ui
