// The process-wide installation state.
#include "engine/installation_state.h"

#include "engine/state.h"

namespace engine {

InstallationState& Installation() { return CurrentState().installation; }

}  // namespace engine
