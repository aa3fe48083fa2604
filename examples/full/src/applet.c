/* Demo Settings: the example's control-panel applet. One applet whose dialog is a message box. */
#include <windows.h>
#include <cpl.h>

/* Answers the messages Control Panel sends to an applet DLL: it reports one applet, describes it,
   and opens a message box on a double-click. DllMain saves the module handle when the DLL loads,
   so that CPlApplet can later load the icon from this DLL rather than from the host program. */
static HINSTANCE g_module;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

__declspec(dllexport) LONG APIENTRY CPlApplet(HWND owner, UINT message, LPARAM lparam1,
                                              LPARAM lparam2) {
  (void)lparam1;
  switch (message) {
    case CPL_INIT:
      return TRUE;
    case CPL_GETCOUNT:
      return 1;
    case CPL_NEWINQUIRE: {
      NEWCPLINFOA* info = (NEWCPLINFOA*)lparam2;
      /* Zeroing first leaves the fields not set below, such as the help file name, empty. */
      ZeroMemory(info, sizeof *info);
      info->dwSize = sizeof *info;
      info->hIcon = LoadIconA(g_module, MAKEINTRESOURCEA(1));
      lstrcpynA(info->szName, "Demo Settings", sizeof info->szName);
      lstrcpynA(info->szInfo, "Settings of Demo Suite", sizeof info->szInfo);
      return 0;
    }
    case CPL_DBLCLK:
      MessageBoxA(owner, "Demo Suite has no settings yet.", "Demo Settings", MB_OK | MB_ICONINFORMATION);
      return 0;
  }
  return 0;
}
