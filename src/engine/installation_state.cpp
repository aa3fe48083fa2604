// The process-wide installation state.
#include "engine/installation_state.h"

namespace engine {

InstallationState& Installation() {
  static InstallationState state;
  return state;
}

}  // namespace engine
