// The crash handler's installation. Nothing is installed yet (see the header).
#include "engine/crash_handler.h"

namespace engine {

void InstallCrashHandler() {}

}  // namespace engine
