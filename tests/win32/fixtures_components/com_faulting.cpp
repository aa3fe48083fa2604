// A "COM server" whose DllRegisterServer writes into a page that allows no access. (A null
// pointer would not do: 32-bit Wine keeps the lowest pages mapped.)
#include "core/win32.h"

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
  int* volatile page =
      static_cast<int*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
  *page = 1;
  return S_OK;
}
