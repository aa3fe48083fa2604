// The crash handler: the process's unhandled-exception filter that shows the crash report.
#pragma once

namespace engine {

// Installs the crash report as the process's unhandled-exception filter. For now it installs
// nothing and does nothing: the report, its dialog and its sending come with the crash-report
// part, which fills this function in; until then an unhandled exception ends the process the
// system's way.
void InstallCrashHandler();

}  // namespace engine
