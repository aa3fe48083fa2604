// The firewall calls, until the firewall connection is written: no exception is added or removed.
#include "engine/firewall.h"

namespace engine {

void AddFirewallExceptions() {}
void RemoveFirewallProgram(const core::String& program) {}
void RemoveFirewallPort(uint32_t port, uint32_t protocols) {}

}  // namespace engine
