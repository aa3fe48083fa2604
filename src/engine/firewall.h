// The firewall exceptions of a product: added by the installation, removed by the uninstaller.
#pragma once

#ifdef _WIN32
#include <cstdint>

#include "core/string.h"

namespace engine {

// Adds the exceptions of the settings.
void AddFirewallExceptions();
// The uninstaller's firewall step: removes a program's exception, or a port's (bit 1 TCP, bit 2
// UDP).
void RemoveFirewallProgram(const core::String& program);
void RemoveFirewallPort(uint32_t port, uint32_t protocols);

}  // namespace engine
#endif
