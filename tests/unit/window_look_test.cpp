// The window look from the settings, the position codes, blank titles, lines and font lists.
#include "ui/window_look.h"

#include <gtest/gtest.h>

#include <string>

#include "payload/settings_flags.h"

namespace ui {
namespace {

// Takes the length from Length() rather than from a terminator, so zero bytes inside a UTF-16 text
// are kept in the comparison.
std::string S(const core::String& s) { return std::string(s.Text(), s.Length()); }

// Puts the byte-order mark FF FE in front and a zero byte after each character, low byte first:
// "x" becomes FF FE 78 00. The input must be plain ASCII, since the high byte is fixed at zero.
core::String Wide(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  // The size has to be passed, because a read up to the first zero byte would stop after one
  // character.
  return core::String(bytes.data(), static_cast<int>(bytes.size()));
}

TEST(WindowLook, TheRecordDefaultsAreThoseOfAnInstallerWithoutSettings) {
  const WindowLook look;
  EXPECT_EQ(look.TitleColor, 0x00FFFEF7u);
  // All 32 bits set is -1 as a signed value, the "no colour" that the gradient code masks down to
  // white.
  EXPECT_EQ(look.TopColor, 0xFFFFFFFFu);
  EXPECT_EQ(look.StretchMode, 2u);
  EXPECT_EQ(look.TitleShadow, 1);
  EXPECT_TRUE(look.maximised);
  EXPECT_EQ(S(look.TitleFont), "Cambria Bold Italic, Times New Roman Bold Italic");
  EXPECT_EQ(look.TitleSize, 1.0);
  EXPECT_EQ(look.SubtitleColor, 0x00FEFCECu);
  EXPECT_EQ(S(look.SubtitleFont), "Calibri Bold Italic, Verdana Bold Italic, Arial Bold Italic");
}

// The values differ from the record's defaults (shadow 2 against 1, stretch mode 3 against 2,
// title size 1.5 against 1.0), so a field that is not copied fails here.
TEST(WindowLook, FromSettingsTakesEveryFieldAndTheSubtitleOnlyWithAPosition) {
  payload::InstallSettings s;
  s.F2 = payload::kF2MaximizedWindow;
  s.TaskbarText = "Demo Setup";
  s.title_text = "Demo\r\nSuite";
  s.TitleSize = 1.5;
  s.BitmapSize = 40;
  s.StretchMode = 3;
  s.TitleColor = 0x123456;
  s.TitleShadow = 2;
  s.TitlePosition = 5;
  s.TitleFont = "Arial Bold";
  s.TopColor = 0x800000;
  s.BottomColor = 0x200000;
  s.MonoColor = false;
  s.side_picture_frame = 2;
  // The position is not set yet, so this text must not reach the look: position 0 and an empty
  // text come back.
  s.subtitle_text = "ignored without a position";
  const WindowLook look = LookFromSettings(s, core::String("Fallback"));
  EXPECT_TRUE(look.maximised);
  EXPECT_EQ(S(look.TaskbarText), "Demo Setup");
  EXPECT_EQ(S(look.title_text), "Demo\r\nSuite");
  EXPECT_EQ(S(look.fallback_title), "Fallback");
  EXPECT_EQ(look.TitleSize, 1.5);
  EXPECT_EQ(look.BitmapSize, 40u);
  EXPECT_EQ(look.StretchMode, 3u);
  EXPECT_EQ(look.TitleColor, 0x123456u);
  EXPECT_EQ(look.TitleShadow, 2);
  EXPECT_EQ(look.TitlePosition, 5);
  EXPECT_EQ(S(look.TitleFont), "Arial Bold");
  EXPECT_EQ(look.TopColor, 0x800000u);
  EXPECT_EQ(look.BottomColor, 0x200000u);
  EXPECT_FALSE(look.MonoColor);
  EXPECT_EQ(look.side_picture_frame, 2);
  EXPECT_EQ(look.SubtitlePosition, 0);
  EXPECT_TRUE(look.SubtitleText.IsEmpty());

  // The same settings are used again. The default look is maximised already, so only this call
  // with the flag cleared proves that F2 is read.
  s.F2 = 0;
  s.subtitle_position = 4;
  s.subtitle_text = "Version 2";
  s.subtitle_color = 0xC0C0C0;
  s.subtitle_size = 0.75;
  s.subtitle_font = "Verdana";
  const WindowLook with_subtitle = LookFromSettings(s, core::String());
  EXPECT_FALSE(with_subtitle.maximised);
  EXPECT_EQ(with_subtitle.SubtitlePosition, 4);
  EXPECT_EQ(S(with_subtitle.SubtitleText), "Version 2");
  EXPECT_EQ(with_subtitle.SubtitleColor, 0xC0C0C0u);
  EXPECT_EQ(with_subtitle.SubtitleSize, 0.75);
  EXPECT_EQ(S(with_subtitle.SubtitleFont), "Verdana");
}

// Codes 1 to 3 are the top row and 4 to 6 the bottom row, each running left, centre, right. Only 0
// suppresses the text; 7 and 255, the largest value the byte holds, fall back to top left.
TEST(WindowLook, PositionCodes) {
  struct Case {
    uint8_t code;
    bool drawn, bottom;
    TextAlign align;
  } cases[] = {
      {0, false, false, TextAlign::kLeft},  {1, true, false, TextAlign::kLeft},
      {2, true, false, TextAlign::kCentre}, {3, true, false, TextAlign::kRight},
      {4, true, true, TextAlign::kLeft},    {5, true, true, TextAlign::kCentre},
      {6, true, true, TextAlign::kRight},   {7, true, false, TextAlign::kLeft},
      {255, true, false, TextAlign::kLeft},
  };
  for (const Case& c : cases) {
    const TextPlace p = TextPlaceOf(c.code);
    // The cast makes a failure print the code as a number; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(p.drawn, c.drawn) << int(c.code);
    EXPECT_EQ(p.bottom, c.bottom) << int(c.code);
    EXPECT_EQ(p.align, c.align) << int(c.code);
  }
}

TEST(WindowLook, ABlankTitleDrawsTheFallbackTitle) {
  WindowLook look;
  look.fallback_title = "Product 2.0";
  for (const char* blank : {"", " ", " \r\n\t "}) {
    look.title_text = blank;
    EXPECT_EQ(S(DrawnTitle(look)), "Product 2.0") << '"' << blank << '"';
  }
  look.title_text = Wide(" \r\n");  // blank in UTF-16 too
  EXPECT_EQ(S(DrawnTitle(look)), "Product 2.0");
  look.title_text = Wide("x");
  // Compared as core::String, so the mark and the 16-bit characters must come back unconverted.
  EXPECT_EQ(DrawnTitle(look), Wide("x"));
  look.title_text = " Own ";
  // Blanks are weighed only to choose between the two titles; the chosen text keeps its own outer
  // blanks.
  EXPECT_EQ(S(DrawnTitle(look)), " Own ");
  // A blank fallback title draws nothing.
  look.title_text = "";
  look.fallback_title = "  ";
  EXPECT_TRUE(IsBlankText(DrawnTitle(look)));
  EXPECT_TRUE(IsBlankText(Wide("")));
  EXPECT_FALSE(IsBlankText(core::String("\xA0")));  // only the trim set is blank
}

// Writes each line as "[start,length]" so that a whole split can be compared as one string; a text
// without lines gives "".
std::string Lines(const core::String& text) {
  std::string out;
  const core::Vector<TextLine> lines = SplitTextLines(text);
  for (int i = 0; i < lines.Count(); ++i) {
    out += "[" + std::to_string(lines.At(i).start) + "," + std::to_string(lines.At(i).length) +
           "]";
  }
  return out;
}

// CR and LF in either order make one break when they stand together, while the same character
// twice makes two. In "ab\r\ncd" the second line therefore starts at 2 + 2 = 4, and in "ab\r\rcd"
// an empty line starts at 3.
TEST(WindowLook, TextsAreCutAtEveryKindOfLineBreak) {
  struct Case {
    const char* text;
    const char* lines;
  } cases[] = {
      {"", ""},
      {"one", "[0,3]"},
      {"ab\r\ncd", "[0,2][4,2]"},
      {"ab\n\rcd", "[0,2][4,2]"},
      {"ab\rcd\nef", "[0,2][3,2][6,2]"},
      {"ab\r\rcd", "[0,2][3,0][4,2]"},  // two breaks: an empty line between
      {"ab\n\ncd", "[0,2][3,0][4,2]"},
      {"\r\nab", "[0,0][2,2]"},
      {"ab\r\n", "[0,2]"},  // a closing break adds no line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(core::String(c.text)), c.lines) << c.text;
  }
  // UTF-16 by 16-bit characters after the byte-order mark.
  EXPECT_EQ(Lines(Wide("ab\r\ncd")), "[0,2][4,2]");
  // Offsets count characters, not bytes, and leave out the mark: x is 0, the break 1 and y 2.
  EXPECT_EQ(Lines(Wide("x\ry")), "[0,1][2,1]");
  // A line is drawn with at most 8,192 characters.
  core::String long_line;
  long_line.AppendRepeated('w', 9000);
  long_line.Append("\r\nend");
  // The 808 characters above the limit are dropped, not carried to a new line, yet the next start
  // still counts them: 9000 + 2 = 9002.
  EXPECT_EQ(Lines(long_line), "[0,8192][9002,3]");
}

TEST(WindowLook, FontListsAreSplitAtCommasAndTrimmed) {
  const core::Array<core::String> faces =
      SplitFontList(core::String(" Cambria Bold Italic ,, Times New Roman Bold Italic,"));
  // The commas cut the list into four pieces; the two empty ones are dropped, and blanks inside a
  // name stay.
  ASSERT_EQ(faces.Count(), 2);
  EXPECT_EQ(S(faces.At(0)), "Cambria Bold Italic");
  EXPECT_EQ(S(faces.At(1)), "Times New Roman Bold Italic");
  EXPECT_EQ(SplitFontList(core::String("")).Count(), 0);
  EXPECT_EQ(SplitFontList(core::String(" , ")).Count(), 0);
  EXPECT_EQ(S(FaceQueryName(core::String("Times New Roman Bold Italic Extra Wide"))),
            "times new roman bold italic ext");  // lower-cased, 31 characters
  EXPECT_EQ(S(FaceQueryName(core::String("Arial"))), "arial");
}

}  // namespace
}  // namespace ui
