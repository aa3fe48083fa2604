// The firewall exceptions of a product: added by the installation's firewall step from the
// settings' firewall list (engine/firewall_list.h) through a FirewallConnection
// (engine/firewall_connection.h); the uninstaller removes the recorded ones.
#pragma once

#ifdef _WIN32
#include "core/string.h"
#include "engine/firewall_connection.h"

namespace engine {

// The installation's firewall step, when the settings' firewall list is not empty: connects,
// opens each port line's TCP and UDP ports and adds each program line's existing program,
// logging every outcome to the step log (never to the failure summary), and appends each line
// whose last operation succeeded and that is not kept to the "[Firewall]" text of the record. A
// line without four fields ends the installation as damaged settings (code 90). A fault inside
// the step ends it without a message.
void InstallFirewallExceptions();
// The same over a given connection (not yet connected); it is closed at the end.
void InstallFirewallExceptions(FirewallConnection& connection);

}  // namespace engine
#endif
