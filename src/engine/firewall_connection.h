// FirewallConnection: the Windows Firewall's current profile (INetFwProfile, reached through
// INetFwMgr and its local policy), and the operations on its authorized applications and its
// globally open ports that the installation adds and the uninstaller removes. Every operation
// returns one of the codes below and runs inside the fault guard, so that a fault inside the
// firewall's objects gives kFirewallException instead of ending the process. Paths and names are
// handed to the firewall as 16-bit texts converted from code page 1252. COM is initialised by
// the entry before a connection is made.
#pragma once

#ifdef _WIN32
#include <cstdint>

#include "core/string.h"
#include "core/win32.h"

struct INetFwProfile;

namespace engine {

// The result codes of the connection's operations.
enum : int {
  kFirewallOk = 0,                  // success, or nothing to do
  kFirewallNoProfile = 1,           // the connection has no profile
  kFirewallNoManager = 2,           // the firewall manager object cannot be created
  kFirewallNoPolicy = 3,            // the local policy cannot be obtained
  kFirewallNoCurrentProfile = 4,    // the current profile cannot be obtained
  kFirewallMissingArgument = 7,     // a required argument is missing
  kFirewallNoApplications = 8,      // the authorized-applications collection
  kFirewallApplicationState = 9,    // an application's enabled state cannot be read
  kFirewallNoApplicationObject = 10,
  kFirewallImageName = 11,          // the application's image file name cannot be set
  kFirewallName = 12,               // the name cannot be set (application or port)
  kFirewallAdd = 13,                // the object cannot be added to its collection
  kFirewallRemove = 14,             // the object cannot be removed from its collection
  kFirewallNoPorts = 15,            // the globally-open-ports collection
  kFirewallPortState = 16,          // a port's enabled state cannot be read
  kFirewallNoPortObject = 18,
  kFirewallPortNumber = 19,         // the port number cannot be set
  kFirewallProtocol = 20,           // the protocol cannot be set
  kFirewallException = 27,          // a fault inside the firewall calls
};

// Makes a firewall object: CoCreateInstance of an in-process server in the engine. A test may
// hand the connection objects of its own that stand in for the firewall's.
using FirewallObjectCreator = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);

class FirewallConnection {
 public:
  // create: how the manager, application and port objects are made (null: CoCreateInstance).
  explicit FirewallConnection(FirewallObjectCreator create = nullptr);
  ~FirewallConnection();  // Close
  FirewallConnection(const FirewallConnection&) = delete;
  FirewallConnection& operator=(const FirewallConnection&) = delete;

  // Creates the manager, takes its local policy and from that the current profile, which the
  // connection keeps (the manager and the policy are released). Codes 0, 2, 3, 4, 27.
  int Connect();
  // *authorized: the profile's authorized applications hold the path and it is enabled.
  // Codes 0, 1, 7, 8, 9, 27.
  int IsProgramAuthorized(const core::String& path, bool* authorized);
  // 0 at once when already authorized and enabled; otherwise a new authorized application with
  // the path and name is added (replacing a disabled entry of the same path). Codes 0, 1, 7, 8,
  // 10, 11, 12, 13, 27.
  int AddProgram(const core::String& path, const core::String& name);
  // 0 when the program is not authorized; otherwise it is removed. Codes 0, 1, 7, 8, 14, 27.
  int RemoveProgram(const core::String& path);
  // *open: the globally open ports hold port and protocol (kFirewallTcp, kFirewallUdp) and it
  // is enabled. Codes 0, 1, 15, 16, 27.
  int IsPortOpen(uint32_t port, int protocol, bool* open);
  // 0 at once when already open; otherwise a new open port is added. Codes 0, 1, 12, 13, 15,
  // 18, 19, 20, 27.
  int OpenPort(uint32_t port, int protocol, const core::String& name);
  // 0 when the port is not open; otherwise it is removed. Codes 0, 1, 14, 15, 27.
  int ClosePort(uint32_t port, int protocol);
  // Releases the profile; the connection has none afterwards.
  void Close();

  bool connected() const { return profile_ != nullptr; }

 private:
  FirewallObjectCreator create_;
  INetFwProfile* profile_ = nullptr;
};

}  // namespace engine
#endif
