// The default fatal message handler on Windows: an error box above every other window.
#include "core/c_format.h"
#include "core/fatal.h"
#include "core/win32.h"

namespace core {

void DefaultFatalHandler(const char* message) {
  char caption[512];
  FormatInto(caption, sizeof(caption), "FATAL ERROR - %s", ApplicationName());
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  MessageBoxA(nullptr, message, caption, MB_TOPMOST | MB_TASKMODAL | MB_ICONERROR);
}

}  // namespace core
