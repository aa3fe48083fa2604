// The process-wide installation state.
#include "install/installation_state.h"

namespace install {

InstallationState& Installation() {
  static InstallationState state;
  return state;
}

}  // namespace install
