// The installer window under Wine: made over the work area (or maximised), its caption, its look
// taken from the settings and drawn (solid colour, gradient with and without GradientFill, the
// picture in each stretch mode with its transparency, the title and the subtitle where their
// codes put them, fitted into the width), its repaint on a resize and on a new title fallback,
// and the background picture file written and read back.
#include "ui/installer_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/file.h"
#include "core/path.h"
#include "engine/message_box.h"
#include "engine/process_state_win32.h"
#include "engine/state.h"
#include "payload/language.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"
#include "support/scoped_state_reset.h"
#include "ui/window_layout.h"
#include "ui/window_paint_win32.h"

namespace ui {
namespace {

constexpr uint32_t kRed = 0x0000FF;    // COLORREF
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kMagenta = 0xFF00FF;

Box ClientOf(int width, int height) {
  Box box;
  box.right = width;
  box.bottom = height;
  return box;
}

// A 32-bit top-down memory bitmap to draw into, read back pixel by pixel as COLORREFs.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_),
                               nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  Box client() const { return ClientOf(width_, height_); }
  uint32_t At(int x, int y) const {
    GdiFlush();
    const uint32_t bgrx = bits_[y * width_ + x];
    return ((bgrx >> 16) & 0xFF) | (bgrx & 0xFF00) | ((bgrx & 0xFF) << 16);
  }
  void Fill(uint32_t color) {
    RECT r = {0, 0, width_, height_};
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc_, &r, brush);
    DeleteObject(brush);
  }
  // The smallest box holding every pixel of the colour (empty when none).
  Box Bounds(uint32_t color) const {
    GdiFlush();
    Box b;
    b.left = width_;
    b.top = height_;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        if (At(x, y) != color) continue;
        if (x < b.left) b.left = x;
        if (y < b.top) b.top = y;
        if (x + 1 > b.right) b.right = x + 1;
        if (y + 1 > b.bottom) b.bottom = y + 1;
      }
    }
    if (b.right == 0) b = Box();
    return b;
  }

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  uint32_t* bits_ = nullptr;
};

void Put16(std::string* b, uint32_t v) {
  b->push_back(static_cast<char>(v & 0xFF));
  b->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 24-bit bottom-up packed DIB whose pixel (x, y counted from the top) has color(x, y).
template <typename ColorOf>
core::String Picture(int width, int height, ColorOf color) {
  std::string b;
  Put32(&b, 40);
  Put32(&b, static_cast<uint32_t>(width));
  Put32(&b, static_cast<uint32_t>(height));
  Put16(&b, 1);
  Put16(&b, 24);
  for (int i = 0; i < 6; ++i) Put32(&b, 0);
  for (int row = height - 1; row >= 0; --row) {
    std::string line;
    for (int x = 0; x < width; ++x) {
      const uint32_t c = color(x, row);
      line.push_back(static_cast<char>((c >> 16) & 0xFF));  // blue
      line.push_back(static_cast<char>((c >> 8) & 0xFF));
      line.push_back(static_cast<char>(c & 0xFF));
    }
    while (line.size() % 4 != 0) line.push_back('\0');
    b += line;
  }
  return core::String(b.data(), static_cast<int>(b.size()));
}

core::String SolidPicture(int width, int height, uint32_t color) {
  return Picture(width, height, [color](int, int) { return color; });
}

class InstallerWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    const HWND window = InstallerWindowHandle();
    if (window != nullptr) DestroyWindow(window);
    engine::SetInstallerWindow(nullptr);
  }
  engine::ScopedStateReset reset_;
};

TEST_F(InstallerWindowTest, CoversTheWorkAreaWithTheTaskbarTextAsItsCaption) {
  payload::InstallSettings& s = payload::Settings();
  s.TaskbarText = "Caf\xE9 Setup";  // code page 1252
  EXPECT_EQ(InstallerWindowHandle(), nullptr);
  CreateInstallerWindow();
  const HWND window = InstallerWindowHandle();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(engine::BoxOwner(), window);

  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  EXPECT_EQ(std::wstring(name), L"ZOV Window Class");
  EXPECT_TRUE(IsWindowUnicode(window));
  wchar_t caption[64] = {};
  GetWindowTextW(window, caption, 64);
  EXPECT_EQ(std::wstring(caption), L"Caf\u00E9 Setup");
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  EXPECT_NE(style & WS_POPUP, 0);
  EXPECT_EQ(style & WS_CAPTION, 0);
  EXPECT_EQ(GetWindowLongW(window, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE, 0);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_FALSE(IsZoomed(window));
  EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);

  RECT work = {}, rect = {};
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.left, work.left);
  EXPECT_EQ(rect.top, work.top);
  EXPECT_EQ(rect.right, work.right);
  EXPECT_EQ(rect.bottom, work.bottom);
}

TEST_F(InstallerWindowTest, IsMaximisedFromATinyWindowWithTheMaximisedFlag) {
  payload::Settings().F2 = payload::kF2MaximizedWindow;
  CreateInstallerWindow();
  const HWND window = InstallerWindowHandle();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsZoomed(window));
  // Restored, it goes back to the 2 × 2 rectangle it was made with.
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof(placement);
  ASSERT_TRUE(GetWindowPlacement(window, &placement));
  EXPECT_EQ(placement.rcNormalPosition.left, 0);
  EXPECT_EQ(placement.rcNormalPosition.top, 0);
  EXPECT_EQ(placement.rcNormalPosition.right, 2);
  EXPECT_EQ(placement.rcNormalPosition.bottom, 2);
  RECT rect = {};
  GetClientRect(window, &rect);
  EXPECT_GT(rect.right, 100);
}

TEST_F(InstallerWindowTest, ErasesWithTheSettingsColoursAndPicture) {
  payload::InstallSettings& s = payload::Settings();
  s.TopColor = s.BottomColor = 0x203040;
  s.MonoColor = true;
  CreateInstallerWindow();
  const HWND window = InstallerWindowHandle();
  RECT rect = {};
  GetClientRect(window, &rect);
  Canvas canvas(rect.right, rect.bottom);
  SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0);
  EXPECT_EQ(canvas.At(0, 0), 0x203040u);
  EXPECT_EQ(canvas.At(rect.right / 2, rect.bottom - 1), 0x203040u);

  // The settings change (as they are read after the window was made): the next erase shows them.
  s.MonoColor = false;
  s.TopColor = 0x000000;
  s.BottomColor = 0xFFFFFF;
  s.background_bitmap = SolidPicture(10, 10, kRed);
  s.BitmapSize = 20;
  s.StretchMode = kStretchFill;
  SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0);
  EXPECT_LT(canvas.At(0, 0) & 0xFF, 0x08u);                 // dark at the top
  EXPECT_GT(canvas.At(0, rect.bottom - 1) & 0xFF, 0xF0u);  // light at the bottom
  EXPECT_EQ(canvas.At(rect.right / 2, rect.bottom / 2), kRed);
  const Box area = PictureTargetArea(ClientOf(rect.right, rect.bottom), 20);
  EXPECT_TRUE(canvas.Bounds(kRed) == area);
  EXPECT_TRUE(HasBackgroundPicture());
}

TEST_F(InstallerWindowTest, GradientBandsAreDrawnAsComputed) {
  for (const int height : {100, 600, 1000}) {
    Canvas canvas(8, height);
    FillGradientBands(canvas.dc(), canvas.client(), 0x102030, 0xF0E0D0);
    const core::Vector<ColorBand> bands = GradientBands(0x102030, 0xF0E0D0, height);
    for (int i = 0; i < bands.Count(); ++i) {
      const ColorBand& band = bands.At(i);
      for (int y = band.top; y < band.top + band.height; ++y) {
        ASSERT_EQ(canvas.At(3, y), band.color) << "height " << height << " row " << y;
      }
    }
  }
  // The system's gradient: the top row has the top colour, the last the bottom colour.
  Canvas canvas(8, 300);
  ASSERT_TRUE(FillGradient(canvas.dc(), canvas.client(), 0x000000, 0xFF00FF));
  EXPECT_EQ(canvas.At(0, 0), 0x000000u);
  EXPECT_GT(canvas.At(0, 299) & 0xFF, 0xF8u);
  EXPECT_EQ(canvas.At(0, 299) & 0xFF00, 0u);
}

TEST_F(InstallerWindowTest, PicturesArePlacedByStretchModeAndMaskedByTheirTransparentValue) {
  WindowLook look;
  look.MonoColor = true;
  look.TopColor = kGreen;
  payload::DibImage picture;
  const core::String bytes = SolidPicture(100, 50, kRed);
  ASSERT_TRUE(payload::LoadPackedDib(bytes.Text(), bytes.Length(), &picture));
  const Box client = ClientOf(500, 300);
  struct Case {
    uint32_t mode, size;
  } cases[] = {{kStretchFill, 90}, {kStretchAspect, 90}, {kStretchMultiple, 90},
               {kStretchMultiple, 20}, {7, 50}};
  for (const Case& c : cases) {
    look.StretchMode = c.mode;
    look.BitmapSize = c.size;
    Canvas canvas(500, 300);
    EraseWindowBackground(canvas.dc(), client, look, &picture);
    const Box expected = PlacePicture(PictureTargetArea(client, c.size), 100, 50, c.mode);
    EXPECT_TRUE(canvas.Bounds(kRed) == expected) << "mode " << c.mode << " size " << c.size;
    EXPECT_EQ(canvas.At(0, 0), kGreen);
  }
  // Tiles from the top-left corner at the picture's own size; BitmapSize 0 draws none.
  look.StretchMode = kStretchTile;
  look.BitmapSize = 1;
  const core::String checks = Picture(100, 50, [](int x, int) { return x < 50 ? kRed : kBlue; });
  payload::DibImage tile;
  ASSERT_TRUE(payload::LoadPackedDib(checks.Text(), checks.Length(), &tile));
  Canvas tiled(500, 300);
  EraseWindowBackground(tiled.dc(), client, look, &tile);
  EXPECT_EQ(tiled.At(0, 0), kRed);
  EXPECT_EQ(tiled.At(99, 49), kBlue);
  EXPECT_EQ(tiled.At(449, 299), kRed);   // the last, cut-off tile
  EXPECT_EQ(tiled.At(499, 299), kBlue);
  look.BitmapSize = 0;
  EraseWindowBackground(tiled.dc(), client, look, &tile);
  EXPECT_TRUE(tiled.Bounds(kRed) == Box());

  // Magenta is transparent: the background shows through there, the rest is drawn.
  const core::String keyed =
      Picture(100, 50, [](int x, int) { return x < 50 ? kMagenta : kBlue; });
  payload::DibImage transparent;
  transparent.transparent = 0xFF00FF;  // blue × 65536 + green × 256 + red
  ASSERT_TRUE(payload::LoadPackedDib(keyed.Text(), keyed.Length(), &transparent));
  look.StretchMode = kStretchFill;
  look.BitmapSize = 100;
  Canvas masked(500, 300);
  EraseWindowBackground(masked.dc(), client, look, &transparent);
  EXPECT_EQ(masked.At(100, 150), kGreen);
  EXPECT_EQ(masked.At(400, 150), kBlue);
  EXPECT_TRUE(masked.Bounds(kMagenta) == Box());
}

TEST_F(InstallerWindowTest, TitleAndSubtitleStandWhereTheirCodesSay) {
  WindowLook look;
  look.TitleFont = "No Such Face Anywhere, DejaVu Sans";
  look.TitleColor = 0xFFFFFF;
  look.TitleShadow = 2;
  look.title_text = "WWW";
  const Box client = ClientOf(600, 400);
  struct Case {
    uint8_t code;
    bool bottom;
    TextAlign align;
  } cases[] = {{1, false, TextAlign::kLeft},  {2, false, TextAlign::kCentre},
               {3, false, TextAlign::kRight}, {4, true, TextAlign::kLeft},
               {5, true, TextAlign::kCentre}, {6, true, TextAlign::kRight}};
  for (const Case& c : cases) {
    look.TitlePosition = c.code;
    Canvas canvas(600, 400);
    canvas.Fill(0x808080);
    PaintWindowTexts(canvas.dc(), client, look);
    const Box text = canvas.Bounds(0xFFFFFF);
    const Box shadow = canvas.Bounds(0x000000);
    ASSERT_GT(text.Width(), 0) << int(c.code);
    // The black copy is the same text two pixels right and down (its right and bottom edges
    // are the ones the text does not cover).
    EXPECT_EQ(shadow.right, text.right + 2) << int(c.code);
    EXPECT_EQ(shadow.bottom, text.bottom + 2) << int(c.code);
    if (c.bottom) {
      EXPECT_GT(text.top, 300) << int(c.code);
      EXPECT_LE(shadow.bottom, 400 - 1) << int(c.code);
    } else {
      EXPECT_LT(text.bottom, 100) << int(c.code);
    }
    const int middle = (text.left + text.right) / 2;
    if (c.align == TextAlign::kLeft) {
      EXPECT_LT(text.left, 20) << int(c.code);
    } else if (c.align == TextAlign::kCentre) {
      EXPECT_NEAR(middle, 300 - 1, 8) << int(c.code);
    } else if (c.align == TextAlign::kRight) {
      EXPECT_GT(text.right, 580) << int(c.code);
    }
  }

  // Code 0 draws nothing; a blank title draws the fallback title; both blank, nothing.
  Canvas canvas(600, 400);
  look.TitlePosition = 0;
  PaintWindowTexts(canvas.dc(), client, look);
  EXPECT_EQ(canvas.Bounds(0xFFFFFF).Width(), 0);
  look.TitlePosition = 1;
  look.title_text = "  ";
  look.fallback_title = "Fallback";
  PaintWindowTexts(canvas.dc(), client, look);
  EXPECT_GT(canvas.Bounds(0xFFFFFF).Width(), 0);
  Canvas empty(600, 400);
  look.fallback_title = "";
  PaintWindowTexts(empty.dc(), client, look);
  EXPECT_EQ(empty.Bounds(0xFFFFFF).Width(), 0);

  // A UTF-16 fallback title (a language string) is drawn by its characters: the same pixels as
  // the same letters in code page 1252; and letters of another script are drawn too.
  auto drawn_bounds = [&](const core::String& title) {
    Canvas c(600, 400);
    c.Fill(0x808080);
    look.fallback_title = title;
    PaintWindowTexts(c.dc(), client, look);
    return c.Bounds(0xFFFFFF);
  };
  auto wide = [](const std::u16string& text) {
    core::String s("\xFF\xFE", 2);
    s.Append(reinterpret_cast<const char*>(text.data()), static_cast<int>(text.size() * 2));
    return s;
  };
  const Box latin = drawn_bounds(core::String("W\xE9W\xE9"));
  EXPECT_GT(latin.Width(), 40);
  EXPECT_TRUE(drawn_bounds(wide(u"W\u00E9W\u00E9")) == latin);
  EXPECT_GT(drawn_bounds(wide(u"\u0416\u0416\u0416")).Width(), 40);

  // The subtitle in its own colour, without a shadow.
  Canvas subtitle(600, 400);
  subtitle.Fill(0x808080);
  look.TitlePosition = 0;
  look.SubtitlePosition = 4;
  look.SubtitleText = "Subtitle";
  look.SubtitleColor = 0x00FFFF;
  PaintWindowTexts(subtitle.dc(), client, look);
  EXPECT_GT(subtitle.Bounds(0x00FFFF).top, 300);
  EXPECT_EQ(subtitle.Bounds(0x000000).Width(), 0);
}

TEST_F(InstallerWindowTest, ATitleTooWideShrinksUntilItFits) {
  WindowLook look;
  look.TitleFont = "DejaVu Sans";
  look.TitleColor = 0xFFFFFF;
  look.TitleShadow = 0;
  look.TitlePosition = 1;
  look.TitleSize = 40;  // 1,040 points
  look.title_text = "A long title for a narrow window";
  Canvas canvas(400, 300);
  PaintWindowTexts(canvas.dc(), ClientOf(400, 300), look);
  const Box text = canvas.Bounds(0xFFFFFF);
  EXPECT_GT(text.Width(), 300);  // not much smaller than the room
  EXPECT_LT(text.right, 400);
}

// DejaVu Sans is a face of the host that Wine offers; the prefix has no Microsoft fonts.
TEST_F(InstallerWindowTest, FacesAreTheFirstInstalledOfTheListElseArial) {
  EXPECT_TRUE(IsFaceInstalled(core::String("DejaVu Sans")));
  EXPECT_TRUE(IsFaceInstalled(core::String("DEJAVU SANS")));
  EXPECT_FALSE(IsFaceInstalled(core::String("No Such Face Anywhere")));
  EXPECT_EQ(FirstInstalledFace(core::String(" No Such Face Anywhere ,DejaVu Sans, Courier New")),
            core::String("DejaVu Sans"));
  EXPECT_EQ(FirstInstalledFace(core::String("No Such Face Anywhere")), core::String("Arial"));
  EXPECT_EQ(FirstInstalledFace(core::String("")), core::String("Arial"));
}

// The window's own pixels on the display.
uint32_t ScreenPixel(HWND window, int x, int y) {
  const HDC dc = GetDC(window);
  const COLORREF color = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return color;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

TEST_F(InstallerWindowTest, RepaintsWhenResizedAndWhenTheTitleFallbackChanges) {
  payload::InstallSettings& s = payload::Settings();
  s.TopColor = s.BottomColor = 0x404040;
  s.MonoColor = true;
  s.TitlePosition = 1;
  s.TitleShadow = 0;
  s.TitleColor = 0xFFFFFF;
  s.TitleFont = "DejaVu Sans";
  CreateInstallerWindow();
  const HWND window = InstallerWindowHandle();
  Pump();
  UpdateWindow(window);
  EXPECT_EQ(ScreenPixel(window, 50, 200), 0x404040u);

  // A resize makes the whole client area invalid (the class redraws on both directions).
  ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE));
  RECT update = {};
  ASSERT_TRUE(GetUpdateRect(window, &update, FALSE));
  EXPECT_EQ(update.left, 0);
  EXPECT_EQ(update.top, 0);
  EXPECT_EQ(update.right, 640);
  EXPECT_EQ(update.bottom, 480);
  UpdateWindow(window);
  EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));

  // The language's string 0 becomes the title: the window is repainted with it at once.
  payload::SetLanguageString(0, core::String("WWWWWWWW"));
  ShowInstallerWindow();
  EXPECT_EQ(CurrentWindowLook().fallback_title, core::String("WWWWWWWW"));
  EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
  int white = 0;
  for (int x = 0; x < 200; ++x) {
    for (int y = 0; y < 40; ++y) white += ScreenPixel(window, x, y) == 0xFFFFFF ? 1 : 0;
  }
  EXPECT_GT(white, 100);
}

class BackgroundFileTest : public InstallerWindowTest {
 protected:
  void SetUp() override {
    dir_ = core::JoinPath(core::TempDirectory(),
                          core::String::Formatted("vt-window-%lu", GetCurrentProcessId()));
    ASSERT_TRUE(core::CreateDirectories(dir_));
  }
  void TearDown() override {
    core::DeleteTree(dir_, 0);
    InstallerWindowTest::TearDown();
  }
  core::String dir_;
};

TEST_F(BackgroundFileTest, ThePictureIsWrittenAsABmpFileAndReadBackTheSame) {
  payload::InstallSettings& s = payload::Settings();
  EXPECT_FALSE(HasBackgroundPicture());
  const core::String path = core::JoinPath(dir_, core::String("Installer Background.BMP"));
  EXPECT_FALSE(SaveBackgroundPictureTo(path));
  EXPECT_FALSE(core::FileExists(path));

  const core::String picture =
      Picture(7, 5, [](int x, int y) { return static_cast<uint32_t>(x * 30 + y * 0x1100); });
  s.background_bitmap = picture;
  s.BitmapTPI = 0x2211FF;
  ASSERT_TRUE(HasBackgroundPicture());
  ASSERT_TRUE(SaveBackgroundPictureTo(path));
  core::String file;
  ASSERT_EQ(core::LoadFile(path, &file), core::FILE_OK);
  ASSERT_EQ(file.Length(), picture.Length() + 14);
  EXPECT_EQ(file.Left(2), core::String("BM"));
  EXPECT_EQ(file.Mid(14), picture);

  // The uninstaller reads it back (the path's extension becomes "bmp").
  engine::ResetWholeState();
  payload::Settings().BitmapTPI = 0x2211FF;
  EXPECT_FALSE(HasBackgroundPicture());
  LoadBackgroundPicture(core::JoinPath(dir_, core::String("Installer Background.dat")));
  ASSERT_TRUE(HasBackgroundPicture());
  const payload::DibImage& loaded = BackgroundPicture();
  EXPECT_EQ(loaded.block, picture);
  EXPECT_EQ(loaded.width, 7);
  EXPECT_EQ(loaded.height, 5);
  EXPECT_EQ(loaded.transparent, 0x2211FF);

  // Drawn, the two are the same pixels.
  WindowLook look;
  look.MonoColor = true;
  look.TopColor = 0;
  look.BitmapSize = 100;
  look.StretchMode = kStretchMultiple;
  payload::DibImage original;
  ASSERT_TRUE(payload::LoadPackedDib(picture.Text(), picture.Length(), &original));
  payload::DibImage from_file = loaded;
  Canvas a(70, 50), b(70, 50);
  EraseWindowBackground(a.dc(), a.client(), look, &original);
  EraseWindowBackground(b.dc(), b.client(), look, &from_file);
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 70; ++x) ASSERT_EQ(a.At(x, y), b.At(x, y)) << x << "," << y;
  }
  EXPECT_EQ(a.At(35, 25), 3u * 30 + 2 * 0x1100);  // pixel (3, 2) at ten times its size
}

TEST_F(BackgroundFileTest, AFileThatIsNoBmpGivesNoPicture) {
  const core::String path = core::JoinPath(dir_, core::String("Installer Background.bmp"));
  const core::String picture = SolidPicture(4, 4, kRed);
  core::String not_bmp("XX");
  not_bmp.AppendRepeated('\0', 12);
  not_bmp.Append(picture);
  ASSERT_EQ(core::SaveFile(path, not_bmp.Text(), not_bmp.Length()), core::FILE_OK);
  payload::Settings().background_bitmap = picture;  // the uninstaller's file wins over this
  LoadBackgroundPicture(path);
  EXPECT_FALSE(HasBackgroundPicture());
  LoadBackgroundPicture(core::JoinPath(dir_, core::String("missing.bmp")));
  EXPECT_FALSE(HasBackgroundPicture());
}

}  // namespace
}  // namespace ui
