// The installer window seen from outside: an installer started without /a shows its full-screen
// window (class, caption, size, colour), owns its message boxes, leaves its picture for the
// uninstaller and the look in the uninstall key; the uninstaller shows the same window from the
// key and the picture file, and owns its questions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"

namespace install {
namespace {

constexpr int kTimeoutMs = 60000;
constexpr char kWindowClass[] = "ZOV Window Class";
constexpr char kUninstallFolder[] = "C:\\VT\\Window Look\\Uninstall";

void Put16(std::string* b, uint32_t v) {
  b->push_back(static_cast<char>(v & 0xFF));
  b->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A Windows 3 BMP file: 4 × 2 pixels of 24 bits, one colour (blue, green, red bytes).
std::string BmpFile() {
  std::string dib;
  Put32(&dib, 40);
  Put32(&dib, 4);
  Put32(&dib, 2);
  Put16(&dib, 1);
  Put16(&dib, 24);
  for (int i = 0; i < 6; ++i) Put32(&dib, 0);
  for (int i = 0; i < 8; ++i) dib += std::string("\x20\x40\xC0", 3);
  std::string file = "BM";
  Put32(&file, static_cast<uint32_t>(dib.size() + 14));
  Put32(&file, 0);
  Put32(&file, 54);
  return file + dib;
}

std::string Project() {
  return "[product]\n"
         "name = \"Window Look\"\n"
         "version = \"1.0\"\n"
         "taskbar_text = \"Window Look Setup\"\n"
         "[folders]\n"
         "install_dir = \"C:\\\\VT\\\\Window Look\"\n"
         "[options]\n"
         "keep_background_picture = true\n"
         "start_menu_uninstall_shortcut = false\n"
         // The wizard's pages are the wizard scenarios' subject: here the road goes straight to
         // the completion box.
         "no_greeting = true\n"
         "ask_directory = false\n"
         "start_menu_page = false\n"
         "[window]\n"
         "title = \"Window Look\"\n"
         "title_position = 5\n"
         "title_shadow = 2\n"
         "top_color = \"#336699\"\n"
         "bottom_color = \"#336699\"\n"
         "background = \"back.bmp\"\n"
         "bitmap_size = 10\n"
         "stretch_mode = 1\n"
         "[[file]]\n"
         "source = \"payload/readme.txt\"\n";
}

// The window's own pixel on the display (read back from another process, as a person sees it).
COLORREF PixelOf(HWND window, int x, int y) {
  const HDC dc = GetDC(window);
  const COLORREF color = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return color;
}

// Checks the window of the run: the class, the caption, the work area, visible and behind the
// box, which it owns; returns it.
HWND ExpectTheWindow(DWORD pid, const std::string& caption, const ui_driver::Window& box) {
  ui_driver::Window window;
  EXPECT_TRUE(ui_driver::WaitForWindow(pid, kWindowClass, kTimeoutMs, &window));
  EXPECT_EQ(window.caption, caption);
  EXPECT_TRUE(window.visible);
  EXPECT_TRUE(window.controls.empty());
  RECT work = {}, rect = {};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(window.handle, &rect);
  EXPECT_EQ(rect.left, work.left);
  EXPECT_EQ(rect.top, work.top);
  EXPECT_EQ(rect.right, work.right);
  EXPECT_EQ(rect.bottom, work.bottom);
  EXPECT_EQ(GetWindow(box.handle, GW_OWNER), window.handle);
  return window.handle;
}

TEST(WindowE2E, TheInstallerAndTheUninstallerShowTheWindowAndItOwnsTheirBoxes) {
  ProjectFolder project("window-look");
  project.Add("payload/readme.txt", "read me\r\n");
  project.Add("back.bmp", BmpFile());
  const std::string installer = project.Build(Project(), "windowlook");
  ASSERT_FALSE(installer.empty());

  {
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(installer, ""));
    std::string text;
    ui_driver::Window box;
    ASSERT_TRUE(WaitForMessageBox(run.id(), "Installation Complete", kTimeoutMs, &text, &box));
    const HWND window = ExpectTheWindow(run.id(), "Window Look Setup", box);
    // Solid #336699 (a COLORREF of 0x996633) at the top-left corner, far from the box, the
    // picture and the title.
    EXPECT_EQ(PixelOf(window, 3, 3), 0x996633u);
    ASSERT_TRUE(AnswerMessageBox(box, IDOK));
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(code, 1u);
    EXPECT_TRUE(ui_driver::ListWindows(run.id()).empty());
  }

  // The picture left for the uninstaller, and the look in the uninstall key.
  std::string picture;
  ASSERT_TRUE(ReadFileBytes(std::string(kUninstallFolder) + "\\Installer Background.BMP", &picture));
  EXPECT_EQ(picture, BmpFile());
  std::vector<RegistryValue> values;
  ASSERT_TRUE(ReadRegistryKey(HKEY_LOCAL_MACHINE, UninstallKey("Window Look"), &values));
  auto number = [&values](const char* name) -> DWORD {
    const RegistryValue* value = FindValue(values, name);
    return value == nullptr ? 0xDEADu : value->Number();
  };
  EXPECT_EQ(number("MonoColor"), 1u);
  EXPECT_EQ(FindValue(values, "BottomColor"), nullptr);  // one colour: not stored
  EXPECT_EQ(number("TopColor"), 0x996633u);
  EXPECT_EQ(number("TitlePosition"), 5u);
  EXPECT_EQ(number("BitmapSize"), 10u);
  EXPECT_EQ(number("StretchMode"), 1u);
  EXPECT_EQ(UninstallValue("Window Look", "TaskbarText"), "Window Look Setup");

  const std::string command = UninstallValue("Window Look", "UninstallString");
  const std::string program = std::string(kUninstallFolder) + "\\Uninstall.exe";
  ASSERT_EQ(command.compare(0, program.size() + 2, "\"" + program + "\""), 0) << command;
  const std::string tail = command.substr(program.size() + 3);
  {
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(program, tail));
    std::string text;
    ui_driver::Window box;
    ASSERT_TRUE(WaitForMessageBox(run.id(), "Uninstalling Window Look", kTimeoutMs, &text, &box));
    const HWND window = ExpectTheWindow(run.id(), "Window Look Setup", box);
    EXPECT_EQ(PixelOf(window, 3, 3), 0x996633u);
    ASSERT_TRUE(AnswerMessageBox(box, IDYES));
    ASSERT_TRUE(
        WaitForMessageBox(run.id(), "Uninstallation Complete", kTimeoutMs, &text, &box));
    ExpectTheWindow(run.id(), "Window Look Setup", box);
    ASSERT_TRUE(AnswerMessageBox(box, IDOK));
    DWORD code = 99;
    ASSERT_TRUE(run.WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(code, 0u);
  }
  EXPECT_FALSE(ProductKeyExists("Window Look"));
  WaitUntilGone("C:\\VT\\Window Look", kTimeoutMs);
}

// Without an installer window (F1 0x20000000) the boxes have no owner and no window shows.
TEST(WindowE2E, NoInstallerWindowShowsOnlyTheBoxes) {
  ProjectFolder project("window-none");
  project.Add("payload/readme.txt", "read me\r\n");
  std::string toml = Project();
  toml.replace(toml.find("keep_background_picture = true\n"),
               std::string("keep_background_picture = true\n").size(),
               "no_installer_window = true\nuninstaller = false\n");
  toml.replace(toml.find("background = \"back.bmp\"\n"), std::string("background = \"back.bmp\"\n").size(), "");
  const std::string installer = project.Build(toml, "windownone");
  ASSERT_FALSE(installer.empty());
  EngineRun run;
  ASSERT_TRUE(run.StartProgram(installer, ""));
  std::string text;
  ui_driver::Window box;
  ASSERT_TRUE(WaitForMessageBox(run.id(), "Installation Complete", kTimeoutMs, &text, &box));
  EXPECT_EQ(GetWindow(box.handle, GW_OWNER), nullptr);
  for (const ui_driver::Window& w : ui_driver::ListWindows(run.id())) {
    EXPECT_NE(w.class_name, kWindowClass);
  }
  ASSERT_TRUE(AnswerMessageBox(box, IDOK));
  DWORD code = 99;
  ASSERT_TRUE(run.WaitForExit(kTimeoutMs, &code));
  EXPECT_EQ(code, 1u);
  RemoveTree("C:\\VT\\Window Look");
}

}  // namespace
}  // namespace install
