// The notification call, until the request is written: nothing is sent.
#include "engine/notification.h"

namespace engine {

void StartNotification(const core::String& url) {}

}  // namespace engine
