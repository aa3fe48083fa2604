// The engine's process-wide record.
#include "engine/state.h"

namespace engine {

State& CurrentState() {
  static State state;
  return state;
}

}  // namespace engine
