// A "COM server" that registers, but whose DllUnregisterServer writes into a page that allows no
// access.
#include "core/win32.h"

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() { return S_OK; }

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() {
  int* volatile page =
      static_cast<int*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
  *page = 1;
  return S_OK;
}
