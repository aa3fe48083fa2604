// The system restore point that brackets an installation.
#pragma once

#ifdef _WIN32
#include <cstdint>

#include "core/string.h"

namespace engine {

// Begins the restore point; false when none was made.
bool CreateRestorePoint();
// Commits the restore point begun by CreateRestorePoint.
bool CommitRestorePoint();

}  // namespace engine
#endif
