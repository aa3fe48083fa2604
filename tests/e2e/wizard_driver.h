// What the wizard scenarios share: waiting for a page or a box as a person would see it, answering
// boxes, pressing a page's buttons and keys, reading control texts, and the text-fits check.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine_process.h"
#include "ui_driver.h"

// After the headers above, which bring in <windows.h>.
#include <tlhelp32.h>

namespace install {

constexpr int kWaitMs = 20000;
constexpr int kOk = 1001, kCancel = 1003, kBoxOk = IDOK, kBoxYes = IDYES;

// Waits until this very window is gone (the next page may have the same caption).
inline bool WaitUntilClosed(HWND window) {
  for (int i = 0; i < kWaitMs / 20 && IsWindow(window); ++i) Sleep(20);
  return !IsWindow(window);
}

// The DPI that newly started programs of the prefix take (Wine reads LogPixels at start-up).
inline void SetLogPixels(DWORD dpi) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                 sizeof(dpi));
  RegCloseKey(key);
}

// Waits for a page or box by caption; the test stops when it does not come.
inline ui_driver::Window WaitFor(const EngineRun& run, const std::string& caption) {
  ui_driver::Window window;
  if (ui_driver::WaitForWindow(run.id(), caption, kWaitMs, &window)) return window;
  std::string seen;
  for (const ui_driver::Window& w : ui_driver::ListWindows(run.id())) {
    seen += ui_driver::WindowJson(w) + "\n";
  }
  ADD_FAILURE() << "no window \"" << caption << "\"; visible: \n" << seen;
  return window;
}

// Waits until the window is the foreground window, as a page or box that has just opened must
// be (its caption active, the keys going to it); false when it does not become so in a while.
inline bool BecomesForeground(HWND window) {
  for (int i = 0; i < kWaitMs / 50; ++i) {
    if (GetForegroundWindow() == window) return true;
    Sleep(50);
  }
  return false;
}

// Whether the window's caption is drawn in the active caption's colour (rather than the
// inactive one's), as the screen shows it.
inline bool CaptionDrawnActive(const ui_driver::Window& window) {
  RECT rect;
  if (!GetWindowRect(window.handle, &rect)) return false;
  HDC screen = GetDC(nullptr);
  const COLORREF seen = GetPixel(screen, rect.left + 4, rect.top + 6);
  ReleaseDC(nullptr, screen);
  auto distance = [seen](COLORREF c) {
    return std::abs(GetRValue(seen) - GetRValue(c)) + std::abs(GetGValue(seen) - GetGValue(c)) +
           std::abs(GetBValue(seen) - GetBValue(c));
  };
  return distance(GetSysColor(COLOR_ACTIVECAPTION)) < distance(GetSysColor(COLOR_INACTIVECAPTION));
}

// Waits until the window's caption is drawn active on the screen (its repaint lands a little
// after the activation); false when it stays inactive.
inline bool BecomesDrawnActive(const ui_driver::Window& window) {
  for (int i = 0; i < kWaitMs / 50; ++i) {
    if (CaptionDrawnActive(window)) return true;
    Sleep(50);
  }
  return false;
}

// The name that the pictures of the pages start with: the scenario's family and DPI, say
// ("family2-144-").
inline std::string& ShotPrefix() {
  static std::string prefix;
  return prefix;
}

// With VANTORELL_PAGE_SHOTS naming a folder, saves what the screen shows of the window there as
// PREFIX + name + ".bmp" (scripts/page_screenshots.sh turns them into PNG files).
inline void SaveShot(const ui_driver::Window& window, const std::string& name) {
  char folder[MAX_PATH] = {};
  if (GetEnvironmentVariableA("VANTORELL_PAGE_SHOTS", folder, sizeof(folder)) == 0) return;
  // The window's last repaints (its caption's activation) reach the screen a little after the
  // window itself; a person sees the settled window.
  Sleep(300);
  RECT rect;
  if (!GetWindowRect(window.handle, &rect)) return;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();
  const DWORD row = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(file) + sizeof(info.bmiHeader);
  file.bfSize = file.bfOffBits + row * height;
  std::string bytes(reinterpret_cast<const char*>(&file), sizeof(file));
  bytes.append(reinterpret_cast<const char*>(&info.bmiHeader), sizeof(info.bmiHeader));
  bytes.append(static_cast<const char*>(bits), row * height);
  WriteFileBytes(std::string(folder) + "\\" + ShotPrefix() + name + ".bmp", bytes);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

// The window's texts all fit their controls in the page font at the DPI. The page is the active
// window and drawn so, and its picture is saved under the name where (blanks made dashes).
inline void ExpectTextsFit(const ui_driver::Window& window, int dpi, const std::string& where) {
  EXPECT_TRUE(BecomesForeground(window.handle)) << where << " at " << dpi
                                                << " DPI is not the active window";
  EXPECT_TRUE(BecomesDrawnActive(window)) << where << " at " << dpi << " DPI is drawn inactive";
  std::string name = where;
  for (char& c : name) {
    if (c == ' ') c = '-';
  }
  SaveShot(window, name);
  ui_driver::FontSpec font;
  font.dpi = dpi;
  font.bold_ids = {1035};
  const std::vector<ui_driver::TextMisfit> misfits = ui_driver::TextsThatDoNotFit(window, font);
  EXPECT_TRUE(misfits.empty()) << where << " at " << dpi << " DPI:\n"
                               << ui_driver::DescribeMisfits(misfits);
}

// A message box with the caption: its text, after pressing the button. With a shot name the
// box must be the active window, and its picture is saved under that name.
inline std::string Answer(const EngineRun& run, const std::string& caption, int button,
                          const std::string& shot = std::string()) {
  std::string text;
  ui_driver::Window box;
  EXPECT_TRUE(WaitForMessageBox(run.id(), caption, kWaitMs, &text, &box))
      << "no box \"" << caption << "\"";
  if (!shot.empty() && box.handle != nullptr) {
    EXPECT_TRUE(BecomesForeground(box.handle)) << "the box " << shot << " is not active";
    SaveShot(box, shot);
  }
  EXPECT_TRUE(ui_driver::PressButton(box, button)) << caption;
  EXPECT_TRUE(WaitUntilClosed(box.handle)) << caption;
  return text;
}

inline std::string TextOf(const ui_driver::Window& window, int id) {
  const ui_driver::Control* control = ui_driver::FindControl(window, id);
  return control != nullptr ? control->text : std::string("<no control " + std::to_string(id) + ">");
}

// Presses a page's button and waits until the page is gone.
inline void Press(const EngineRun& run, const ui_driver::Window& page, int id) {
  ASSERT_TRUE(ui_driver::PressButton(page, id)) << page.caption << " " << id;
  ASSERT_TRUE(WaitUntilClosed(page.handle)) << page.caption;
}

// The page is as wide as its width in dialog units makes in the page font at the DPI: the engine
// runs at the DPI the scenario set.
inline void ExpectPageWidthAt(const ui_driver::Window& page, int dpi, int dialog_units) {
  HDC dc = GetDC(nullptr);
  HFONT font = CreateFontW(-MulDiv(10, dpi, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0,
                           0, 0, 0, L"MS Shell Dlg");
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size;
  GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &size);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  const int base_x = (size.cx / 26 + 1) / 2;
  RECT client;
  GetClientRect(page.handle, &client);
  const int expected = MulDiv(dialog_units, base_x, 4);
  EXPECT_NEAR(client.right, expected, expected / 10) << "page width at " << dpi << " DPI";
}

inline void ExpectEndsWith(EngineRun& run, DWORD code) {
  DWORD exit_code = 99;
  ASSERT_TRUE(run.WaitForExit(60000, &exit_code)) << "the installer did not end";
  EXPECT_EQ(exit_code, code);
}

// A key as a person presses it: posted to the focused control of the page, where the dialog's
// own message loop reads it.
inline void PressKey(const ui_driver::Window& page, WPARAM key) {
  DWORD thread = GetWindowThreadProcessId(page.handle, nullptr);
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  HWND target = GetGUIThreadInfo(thread, &info) && info.hwndFocus != nullptr ? info.hwndFocus
                                                                               : page.handle;
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

// Holds every thread of a process stopped while it exists: SuspendThread, then GetThreadContext,
// which returns only once the thread has really stopped.
class Frozen {
 public:
  explicit Frozen(DWORD pid) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
      if (entry.th32OwnerProcessID != pid) continue;
      HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE,
                                 entry.th32ThreadID);
      if (thread == nullptr) continue;
      if (SuspendThread(thread) == static_cast<DWORD>(-1)) {
        CloseHandle(thread);
        continue;
      }
      CONTEXT context = {};
      context.ContextFlags = CONTEXT_CONTROL;
      GetThreadContext(thread, &context);
      threads_.push_back(thread);
    }
    CloseHandle(snapshot);
  }
  ~Frozen() {
    for (HANDLE thread : threads_) {
      ResumeThread(thread);
      CloseHandle(thread);
    }
  }
  bool ok() const { return !threads_.empty(); }

 private:
  std::vector<HANDLE> threads_;
};

// Does press (posting a click or a key to the installer) in the middle of the file phase: stops
// the installer again and again until, while it stands still, started (a file the phase writes
// early) exists and last (the last file it writes) does not; so the phase is not over and what
// press posts is queued before its end, for the phase's own message dispatch. No timing is
// assumed: the test fails when the phase is never caught in the middle.
inline void PressInTheFilePhase(const EngineRun& run, const std::string& started,
                                const std::string& last, const std::function<void()>& press) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < static_cast<DWORD>(kWaitMs)) {
    Frozen frozen(run.id());
    ASSERT_TRUE(frozen.ok());
    if (!PathExists(started)) continue;
    ASSERT_FALSE(PathExists(last)) << "the file phase was over before the test could press";
    press();
    return;
  }
  FAIL() << "the file phase never began: no " << started;
}

}  // namespace install
