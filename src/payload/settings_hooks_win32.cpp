// The Windows directory for the default settings services.
#include "payload/settings_hooks.h"

#include "core/win32.h"

namespace payload {

core::String SystemWindowsDirectory() {
  char buffer[MAX_PATH + 1];
  const UINT length = GetWindowsDirectoryA(buffer, sizeof(buffer));
  core::String path;
  if (length > 0 && length < sizeof(buffer)) path.Assign(buffer, static_cast<int>(length));
  return path;
}

}  // namespace payload
