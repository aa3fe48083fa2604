// A library that looks like a COM server but has no DllRegisterServer entry point.
#include "core/win32.h"

extern "C" __declspec(dllexport) HRESULT WINAPI DllCanUnloadNow() { return S_OK; }
