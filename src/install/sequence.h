// The installation road as a whole.
#pragma once

namespace install {

// The installation sequence, from opening the payload to ExitInstaller(1): the start checks, the
// wizard and every phase that changes the system in its fixed order. Never returns; the exit
// code is 1 after a successful installation as well as after a stop.
[[noreturn]] void RunInstallation();

}  // namespace install
