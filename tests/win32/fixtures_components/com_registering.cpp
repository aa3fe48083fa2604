// A "COM server" whose registration only leaves a mark in its process's environment.
#include "core/win32.h"

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
  SetEnvironmentVariableA("VT_COM_REGISTERED", "yes");
  return S_OK;
}
