// The crash handler's installation. Nothing is installed yet (see the header).
#include "crash/crash_handler.h"

namespace crash {

void InstallCrashHandler() {}

}  // namespace crash
