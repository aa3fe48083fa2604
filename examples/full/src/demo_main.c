/* Demo: the example product's program. A small window that names the document it was asked to
   open (the ".demo" association passes it as the first argument) and the product's version. */
#include <windows.h>

/* Turns the command line into one line of text and shows it in a window. WinMain fills this buffer
   before it creates the window, and DemoWindowProc only reads it when painting, so no repaint has
   to be requested. Without an argument the initial text stays. */
static char g_line[MAX_PATH + 64] = "No document open.";

static LRESULT CALLBACK DemoWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      RECT area;
      /* BeginPaint also validates the update region; without it Windows would keep sending
         WM_PAINT. */
      HDC dc = BeginPaint(window, &paint);
      GetClientRect(window, &area);
      SetBkMode(dc, TRANSPARENT);
      DrawTextA(dc, "Demo Suite 2.5.1", -1, &area, DT_CENTER | DT_TOP | DT_SINGLELINE);
      DrawTextA(dc, g_line, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_PATH_ELLIPSIS);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
  WNDCLASSA window_class = {0};
  HWND window;
  MSG message;
  (void)previous;
  if (command_line != NULL && command_line[0] != '\0') {
    const char* document = command_line;
    size_t length;
    if (*document == '"') ++document;
    lstrcpynA(g_line, "Document: ", sizeof g_line);
    /* The prefix is 10 characters, so this copy starts on its terminator. Given "C:\a.demo" in
       quotes, the opening quote was skipped above and the closing one is cut below, leaving
       Document: C:\a.demo. Longer text is truncated to fit. */
    lstrcpynA(g_line + 10, document, sizeof g_line - 10);
    length = (size_t)lstrlenA(g_line);
    if (length > 0 && g_line[length - 1] == '"') g_line[length - 1] = '\0';
  }
  window_class.lpfnWndProc = DemoWindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
  window_class.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
  window_class.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  window_class.lpszClassName = "DemoMainWindow";
  if (!RegisterClassA(&window_class)) return 1;
  window = CreateWindowA("DemoMainWindow", "Demo", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                         CW_USEDEFAULT, 420, 160, NULL, NULL, instance, NULL);
  if (window == NULL) return 1;
  ShowWindow(window, show);
  UpdateWindow(window);
  /* GetMessageA gives 0 for WM_QUIT and -1 on an error; comparing with > 0 ends the loop on both. */
  while (GetMessageA(&message, NULL, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return (int)message.wParam;
}
