// The payload layer's process-wide record.
#include "payload/payload_state.h"

namespace payload {

PayloadState& CurrentPayloadState() {
  static PayloadState state;
  return state;
}

}  // namespace payload
