// Registering and unregistering a type library file, which the installation and the uninstaller
// both do.
#pragma once

#ifdef _WIN32
#include "core/string.h"

namespace engine {

// LoadTypeLib and RegisterTypeLib of the file; false with the failing result as the last error.
bool RegisterTypeLibraryFile(const core::String& path);
// UnRegisterTypeLib with the identity read from the file; false with the result as last error.
bool UnregisterTypeLibraryFile(const core::String& path);

}  // namespace engine
#endif
