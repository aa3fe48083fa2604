// The notification request that an installation or uninstallation sends to its maker.
#pragma once

#ifdef _WIN32
#include <cstdint>

#include "core/string.h"

namespace engine {

// Sends the notification to the address on a worker thread; ExitInstaller waits for it.
void StartNotification(const core::String& url);

}  // namespace engine
#endif
