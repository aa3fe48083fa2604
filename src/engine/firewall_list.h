// The firewall list of the settings and the "[Firewall]" lines of the uninstall record: lines of
// four ';'-separated fields (target, name, protocols, keep). Pure code; the connection to the
// firewall is in engine/firewall_connection.h.
#pragma once

#include <cstdint>

#include "core/string.h"
#include "core/vector.h"

namespace engine {

// Protocol numbers of the firewall interfaces.
constexpr int kFirewallTcp = 6;
constexpr int kFirewallUdp = 17;
// Bits of the protocols field of a port line.
constexpr uint32_t kFirewallTcpBit = 0x1;
constexpr uint32_t kFirewallUdpBit = 0x2;
// A line that has another number of fields is damaged settings (payload::ReportCorrupt).
constexpr int kFirewallFieldCount = 4;
constexpr int kCorruptFirewallLine = 90;

// The lines of a list, each with its line end as written (CR, LF, CR-LF or LF-CR, or none for a
// last line without one). An empty text has no lines.
core::Array<core::String> SplitFirewallLines(const core::String& list);

// One line read: its fields (the line end left out, empty fields dropped).
struct FirewallLine {
  core::Array<core::String> fields;
  // Four fields.
  bool Complete() const { return fields.Count() == kFirewallFieldCount; }
  // The target is all digits: a port. Only for a complete line.
  bool IsPort() const;
  // The port number and the protocols field as unsigned decimal numbers (wrapping to 32 bits).
  uint32_t Port() const;
  uint32_t Protocols() const;
  const core::String& Target() const { return fields[0]; }
  const core::String& Name() const { return fields[1]; }
  // The fourth field holds a '1': the exception stays at uninstallation.
  bool Keep() const;
};
FirewallLine ParseFirewallLine(const core::String& line);

// The log texts of the installation's firewall step.
core::String FirewallConnectFailure(int code);     // "Failed to connect to ... code %d\r\n"
core::String FirewallPortFailure(uint32_t port, int code);
core::String FirewallPortAdded(int protocol, uint32_t port);  // "... TCP port %d\r\n" or UDP
core::String FirewallProgramMissing(const core::String& path);
core::String FirewallProgramFailure(const core::String& path, int code);
core::String FirewallProgramAdded(const core::String& path);

}  // namespace engine
