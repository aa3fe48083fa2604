// The version resource of a file on disk, read with the system's version functions (version.dll,
// loaded from the system folder on first use).
#pragma once

#ifdef _WIN32
#include "core/string.h"

namespace install {

// The "FileVersion" text of the file's version resource, trimmed, with every comma read as a dot
// ("1, 9, 0, 2" gives "1. 9. 0. 2", which the version comparison reads as 1.9.0.2). The string
// table of the resource's first listed translation that has the text is used, then the common
// US-English tables. Empty when the file has no such text or version.dll cannot be loaded.
core::String FileVersionText(const core::String& path);

}  // namespace install
#endif
