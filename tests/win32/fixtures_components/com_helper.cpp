// A library that only the dependent "COM server" imports: it must be found beside that server.
#include "core/win32.h"

extern "C" __declspec(dllexport) void VtHelperMark() {
  SetEnvironmentVariableA("VT_COM_DEPENDENT", "yes");
}
