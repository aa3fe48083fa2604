// The executable's own file name and the usage message that names it.
#include "engine/command_line.h"

#include "core/path.h"
#include "core/win32.h"

namespace engine {

core::String ProgramFileName() {
  core::String path;
  for (int size = MAX_PATH + 1; size <= 65536; size *= 4) {
    path.SetLength(size);
    const DWORD length = GetModuleFileNameA(nullptr, path.Data(), static_cast<DWORD>(size));
    if (length < static_cast<DWORD>(size)) {
      path.SetLength(static_cast<int>(length));
      break;
    }
  }
  return core::FileNamePart(path);
}

void ShowUsage(const char* message) { ShowUsageFor(message, ProgramFileName()); }

}  // namespace engine
