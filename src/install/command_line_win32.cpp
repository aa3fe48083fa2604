// The usage message with the executable's own file name.
#include "install/command_line.h"
#include "install/entry.h"

namespace install {

void ShowUsage(const char* message) { ShowUsageFor(message, ProgramFileName()); }

}  // namespace install
