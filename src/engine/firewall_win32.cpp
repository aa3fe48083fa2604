// The installation's firewall step.
#include "engine/firewall.h"

#include <initializer_list>

#include "core/fault_guard.h"
#include "core/file.h"
#include "core/path.h"
#include "engine/command_line.h"
#include "engine/firewall_list.h"
#include "engine/install_log.h"
#include "engine/path_variables.h"
#include "engine/uninstall_record.h"
#include "payload/corrupt.h"
#include "payload/settings.h"

namespace engine {
namespace {

// Opens the line's ports; true when the last port operation succeeded.
bool OpenPorts(FirewallConnection& connection, const FirewallLine& line) {
  const uint32_t port = line.Port();
  const uint32_t protocols = line.Protocols();
  // Stays false when neither protocol bit is set: nothing is opened or logged, and the line is not
  // recorded.
  bool last_ok = false;
  // With protocols 3, TCP is opened first and UDP's result is the one returned; with 1 the UDP
  // pass is skipped.
  for (const int protocol : {kFirewallTcp, kFirewallUdp}) {
    const uint32_t bit = protocol == kFirewallTcp ? kFirewallTcpBit : kFirewallUdpBit;
    if ((protocols & bit) == 0) continue;
    const int code = connection.OpenPort(port, protocol, line.Name());
    last_ok = code == kFirewallOk;
    WriteString(last_ok ? FirewallPortAdded(protocol, port) : FirewallPortFailure(port, code));
  }
  return last_ok;
}

// Adds the line's program; true when it was added (or was authorized already).
bool AddProgram(FirewallConnection& connection, const FirewallLine& line) {
  // Works on a copy, so the line keeps its target as written. Variables are expanded first, so
  // that MakeAbsolute judges the finished path.
  core::String path = line.Target();
  ExpandPathVariables(&path);
  core::MakeAbsolute(&path, Options().installation_directory, false);
  if (!core::FileExists(path)) {
    WriteString(FirewallProgramMissing(path));
    return false;
  }
  const int code = connection.AddProgram(path, line.Name());
  WriteString(code == kFirewallOk ? FirewallProgramAdded(path)
                                  : FirewallProgramFailure(path, code));
  return code == kFirewallOk;
}

// Runs under the outer fault guard. A fault inside a firewall call is already caught by the
// connection and comes back as code 27, so the loop goes on with the next line.
void AddExceptions(void* context) {
  FirewallConnection& connection = *static_cast<FirewallConnection*>(context);
  const int code = connection.Connect();
  if (code != kFirewallOk) {
    WriteString(FirewallConnectFailure(code));
    return;
  }
  const core::Array<core::String> lines = SplitFirewallLines(payload::Settings().firewall_list);
  for (const core::String& text : lines) {
    const FirewallLine line = ParseFirewallLine(text);
    // Comes first because the accessors below index fields that a short line lacks.
    if (!line.Complete()) payload::ReportCorrupt(kCorruptFirewallLine);
    const bool done = line.IsPort() ? OpenPorts(connection, line) : AddProgram(connection, line);
    // Appends the raw line, so the record has the same format as the list. Each line is added as
    // soon as it is done, so a later fault does not lose the earlier ones.
    if (done && !line.Keep()) Collection().firewall_text.Append(text);
  }
}

}  // namespace

void InstallFirewallExceptions(FirewallConnection& connection) {
  if (payload::Settings().firewall_list.IsEmpty()) return;
  core::CallWithFaultGuard(&AddExceptions, &connection);
  // Outside the guarded body, so the profile is released after a fault as well.
  connection.Close();
}

void InstallFirewallExceptions() {
  FirewallConnection connection;
  InstallFirewallExceptions(connection);
}

}  // namespace engine
