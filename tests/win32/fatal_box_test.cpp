// The default fatal message handler shows a real message box: a watcher thread finds it by its
// caption, reads it and presses OK, the way a person would.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/fatal.h"
#include "core/win32.h"

namespace core {
namespace {

struct SeenBox {
  std::string caption;  // the caption to look for
  bool found = false;
  std::string text;
  bool topmost = false;
  bool error_icon = false;
};

bool RunsUnderWine() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// Message box controls: the text is 0xFFFF on every system; the icon is 0x14 on Windows and
// 0x440 under Wine.
bool HasErrorIcon(HWND box) {
  HICON expected = LoadIconA(nullptr, IDI_ERROR);
  for (int id : {0x14, 0x440}) {
    HWND icon = GetDlgItem(box, id);
    if (icon != nullptr &&
        reinterpret_cast<HICON>(SendMessageA(icon, STM_GETICON, 0, 0)) == expected) {
      return true;
    }
  }
  return false;
}

DWORD WINAPI WatchForBox(void* parameter) {
  SeenBox* seen = static_cast<SeenBox*>(parameter);
  for (int attempt = 0; attempt < 300; ++attempt) {
    HWND box = FindWindowA("#32770", seen->caption.c_str());
    if (box != nullptr && IsWindowVisible(box)) {
      char text[1024] = {};
      GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
      seen->text = text;
      // The top-most band may be set just after the box shows (Wine never sets it).
      for (int wait = 0; wait < 50 && !seen->topmost && !RunsUnderWine(); ++wait) {
        seen->topmost = (GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        Sleep(20);
      }
      seen->error_icon = HasErrorIcon(box);
      seen->found = true;
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      return 0;
    }
    Sleep(20);
  }
  return 1;
}

HANDLE StartWatcher(SeenBox* seen) {
  return CreateThread(nullptr, 0, &WatchForBox, seen, 0, nullptr);
}

TEST(FatalBox, ShowsTopmostErrorBoxWithApplicationCaption) {
  SetApplicationName("Box Product");
  SeenBox seen;
  seen.caption = "FATAL ERROR - Box Product";
  HANDLE watcher = StartWatcher(&seen);
  ASSERT_NE(watcher, nullptr);
  DefaultFatalHandler("Something impossible\r\nhappened");
  WaitForSingleObject(watcher, 10000);
  CloseHandle(watcher);
  SetApplicationName("Vantorell Setup");

  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.text, "Something impossible\r\nhappened");
  // Wine 8 does not raise a box to the top-most band for MB_TOPMOST; Windows does.
  if (!RunsUnderWine()) {
    EXPECT_TRUE(seen.topmost);
  }
  EXPECT_TRUE(seen.error_icon);
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
}

// The whole default path in a process of its own: the box is shown before the exit with code 1.
void FatalWithDefaultBox() {
  static SeenBox seen;
  seen.caption = "FATAL ERROR - Vantorell Setup";
  HANDLE watcher = StartWatcher(&seen);
  struct Report {
    static void AtExit() {
      std::fprintf(stderr, "box found=%d text=%s\n", seen.found ? 1 : 0, seen.text.c_str());
    }
  };
  std::atexit(&Report::AtExit);
  if (watcher != nullptr) CloseHandle(watcher);
  Fatal("Vector<%s>[%d]", "int", 7);
}

TEST(FatalBoxDeathTest, DefaultHandlerIsInstalledBeforeMain) {
  EXPECT_EXIT(FatalWithDefaultBox(), ::testing::ExitedWithCode(1),
              "box found=1 text=Vector<int>\\[7\\]");
}

}  // namespace
}  // namespace core
