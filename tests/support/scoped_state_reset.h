// Test support: the whole process state as a new process has it, around each test. The engine's
// state record and the payload's record it refers to are process-wide, and one test process runs
// many cases, so a case that fills them must not hand its leftovers to the next.
#pragma once

#include <new>

#include "engine/state.h"
#include "payload/payload_state.h"

namespace engine {

// Destroys the engine's state record and the payload's record and makes both anew, as they are
// when the process starts (an open step log or payload file is closed, its file not deleted).
inline void ResetWholeState() {
  State& state = CurrentState();
  payload::PayloadState& payload_state = *state.payload;
  state.~State();
  new (&state) State();
  payload_state.~PayloadState();
  new (&payload_state) payload::PayloadState();
}

// Resets the whole state when made and again when destroyed. As the first member of a fixture
// it is made before and destroyed after everything the fixture's SetUp and TearDown do.
class ScopedStateReset {
 public:
  ScopedStateReset() { ResetWholeState(); }
  ~ScopedStateReset() { ResetWholeState(); }
  ScopedStateReset(const ScopedStateReset&) = delete;
  ScopedStateReset& operator=(const ScopedStateReset&) = delete;
};

}  // namespace engine
