// The installer window: its class and creation, its window procedure, the title fallback, and
// the background picture taken from the settings or from the file the installer left.
#include "ui/installer_window.h"

#include <utility>

#include "core/fatal.h"
#include "core/file.h"
#include "core/path.h"
#include "core/system_message.h"
#include "core/wide_text_win32.h"
#include "engine/message_box.h"
#include "engine/process_state_win32.h"
#include "engine/progress.h"
#include "engine/state.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "ui/window_paint_win32.h"

namespace ui {
namespace {

constexpr char kClassName[] = "ZOV Window Class";
constexpr wchar_t kWideClassName[] = L"ZOV Window Class";
constexpr char kCreationFailed[] =
    "Failed to create the installer's window.  Please reboot your machine and try again.\r\n\r\n"
    "Error code %d: %s";

// Whether the classes are registered (once per process).
bool g_wide_class = false;
bool g_narrow_class = false;

engine::WindowState& Record() { return engine::CurrentState().window; }

payload::DibImage* CurrentPicture() {
  engine::WindowState& record = Record();
  if (record.file_picture_loaded) return &record.file_picture;
  const payload::InstallSettings& settings = payload::Settings();
  const core::String& bytes = settings.background_bitmap;
  if (bytes.Text() != record.settings_bytes || bytes.Length() != record.settings_length ||
      settings.BitmapTPI != record.settings_transparent) {
    record.settings_bytes = bytes.Text();
    record.settings_length = bytes.Length();
    record.settings_transparent = settings.BitmapTPI;
    record.settings_picture = payload::DibImage();
    record.settings_picture.transparent = settings.BitmapTPI;
    payload::LoadPackedDib(bytes.Text(), bytes.Length(), &record.settings_picture);
  }
  return &record.settings_picture;
}

Box ClientBox(HWND window) {
  RECT rect = {};
  GetClientRect(window, &rect);
  Box box;
  box.left = rect.left;
  box.top = rect.top;
  box.right = rect.right;
  box.bottom = rect.bottom;
  return box;
}

// Posted to the window when it has been activated: the activation goes on to what it owns. (The
// progress calls post the percentage to the window as engine::kProgressMessage.)
constexpr UINT kPassActivation = WM_APP + 4;
static_assert(kPassActivation != engine::kProgressMessage, "the window's messages differ");

// The window has nothing to click or type into, so while it owns a page or a box it passes the
// activation on to the topmost of them that takes input (a box above its page, the page above
// the window), as a click on the owner of a modal dialog does. Wine activates the window now and
// then although a page is open on it (a late focus event, or a click), which left the page drawn
// inactive with the keys going nowhere.
void PassActivation(HWND window) {
  if (GetForegroundWindow() != window) return;
  const DWORD thread = GetCurrentThreadId();
  for (HWND other = GetTopWindow(nullptr); other != nullptr;
       other = GetWindow(other, GW_HWNDNEXT)) {
    if (other == window) return;  // nothing of ours above the window
    if (GetWindowThreadProcessId(other, nullptr) != thread || !IsWindowVisible(other) ||
        !IsWindowEnabled(other) || GetAncestor(other, GA_ROOTOWNER) != window) {
      continue;
    }
    SetForegroundWindow(other);
    return;
  }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) PostMessageW(window, kPassActivation, 0, 0);
      break;
    case kPassActivation:
      PassActivation(window);
      return 0;
    case WM_ERASEBKGND: {
      EraseWindowBackground(reinterpret_cast<HDC>(wparam), ClientBox(window), CurrentWindowLook(),
                            CurrentPicture());
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(window, &paint);
      if (dc != nullptr) {
        PaintWindowTexts(dc, ClientBox(window), CurrentWindowLook());
        EndPaint(window, &paint);
      }
      return 0;
    }
    default:
      break;
  }
  return IsWindowUnicode(window) ? DefWindowProcW(window, message, wparam, lparam)
                                 : DefWindowProcA(window, message, wparam, lparam);
}

[[noreturn]] void CreationFailed() {
  const DWORD error = GetLastError();
  core::Fatal(kCreationFailed, static_cast<int>(error), core::SystemMessage(error).Text());
}

// The class has no icon, cursor or background brush; it redraws on every resize.
bool RegisterWideClass(HINSTANCE instance) {
  WNDCLASSW window_class = {};
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = &WindowProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = kWideClassName;
  return RegisterClassW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool RegisterNarrowClass(HINSTANCE instance) {
  WNDCLASSA window_class = {};
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = &WindowProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = kClassName;
  return RegisterClassA(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

void CreateInstallerWindow() {
  engine::ProcessHandles& process = engine::Process();
  const HINSTANCE instance =
      process.instance != nullptr ? process.instance : GetModuleHandleA(nullptr);
  const WindowLook look = CurrentWindowLook();

  bool maximised = look.maximised;
  RECT target = {0, 0, 2, 2};
  if (!maximised && !SystemParametersInfoA(SPI_GETWORKAREA, 0, &target, 0)) maximised = true;
  if (maximised) target = RECT{0, 0, 2, 2};
  const int width = target.right - target.left;
  const int height = target.bottom - target.top;

  HWND window = nullptr;
  core::String caption;
  if (core::ToWideText(look.TaskbarText, &caption)) {
    if (!g_wide_class) g_wide_class = RegisterWideClass(instance);
    if (g_wide_class) {
      window = CreateWindowExW(0, kWideClassName, caption.Wide(), WS_POPUP, target.left,
                               target.top, width, height, nullptr, nullptr, instance, nullptr);
    }
  }
  if (window == nullptr) {
    if (!g_narrow_class) {
      g_narrow_class = RegisterNarrowClass(instance);
      if (!g_narrow_class) CreationFailed();
    }
    window = CreateWindowExA(0, kClassName, look.TaskbarText.Text(), WS_POPUP, target.left,
                             target.top, width, height, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) CreationFailed();
  }
  engine::SetInstallerWindow(window);

  ShowWindow(window, SW_HIDE);
  ShowWindow(window, maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  SetForegroundWindow(window);
  SetActiveWindow(window);
  InvalidateRect(window, nullptr, TRUE);
}

HWND InstallerWindowHandle() { return engine::Process().installer_window; }

void ShowInstallerWindow() {
  SetFallbackTitle(payload::LanguageString(payload::kStringProductTitle));
}

void SetFallbackTitle(const core::String& title) {
  Record().fallback_title = title;
  const HWND window = InstallerWindowHandle();
  if (window != nullptr) {
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
  }
}

WindowLook CurrentWindowLook() {
  return LookFromSettings(payload::Settings(), Record().fallback_title);
}

HICON InstallerWindowIcon() { return engine::Process().small_icon; }

bool HasBackgroundPicture() { return !CurrentPicture()->IsEmpty(); }

bool SaveBackgroundPictureTo(const core::String& path) {
  const core::String file = payload::BmpFileBytes(*CurrentPicture());
  if (file.IsEmpty()) return false;
  return core::SaveFile(path, file.Text(), file.Length()) == core::FILE_OK;
}

void LoadBackgroundPicture(const core::String& path) {
  engine::WindowState& record = Record();
  record.file_picture = payload::DibImage();
  record.file_picture.transparent = payload::Settings().BitmapTPI;
  record.file_picture_loaded = true;
  core::String name = path;
  core::ChangeExtension(&name, core::String("bmp"));
  core::String file;
  if (core::LoadFile(name, &file) == core::FILE_OK) {
    payload::LoadBmpFileBytes(file, &record.file_picture);
  }
}

const payload::DibImage& BackgroundPicture() { return *CurrentPicture(); }

}  // namespace ui
