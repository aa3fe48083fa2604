// A "COM server" that imports from com_helper.dll, which lies in the same folder only.
#include "core/win32.h"

extern "C" __declspec(dllimport) void VtHelperMark();

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
  VtHelperMark();
  return S_OK;
}
