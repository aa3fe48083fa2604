// The firewall connection over the firewall's COM objects. Each operation's body runs inside the
// fault guard; the interface pointers it takes are released on the normal path and left behind
// after a fault (the guard skips the body's clean-up, and an object that faulted is in no state
// to be released).
#include "engine/firewall_connection.h"

#include <netfw.h>
#include <oleauto.h>

#include "core/fault_guard.h"
#include "core/handles_win32.h"

namespace engine {
namespace {

// The firewall's classes and interfaces.
const CLSID kManagerClass = {0x304CE942, 0x6E39, 0x40D8,
                             {0x94, 0x3A, 0xB9, 0x13, 0xC4, 0x0C, 0x9C, 0xD4}};
// Each class and interface id has to match the pointer type that receives the object. The creator
// writes through an untyped void**, so a mismatch would still compile and then call through the
// wrong interface.
const IID kManagerInterface = {0xF7898AF5, 0xCAC4, 0x4632,
                               {0xA2, 0xEC, 0xDA, 0x06, 0xE5, 0x11, 0x1A, 0xF2}};
const CLSID kApplicationClass = {0xEC9846B3, 0x2762, 0x4A6B,
                                 {0xA2, 0x14, 0x6A, 0xCB, 0x60, 0x34, 0x62, 0xD2}};
const IID kApplicationInterface = {0xB5E64FFA, 0xC2C5, 0x444E,
                                   {0xA3, 0x01, 0xFB, 0x5E, 0x00, 0x01, 0x80, 0x50}};
const CLSID kPortClass = {0x0CA545C6, 0x37AD, 0x4A6C,
                          {0xBF, 0x92, 0x9F, 0x76, 0x10, 0x06, 0x7E, 0xF5}};
const IID kPortInterface = {0xE0483BA0, 0x47FF, 0x4D9C,
                            {0xA6, 0xD6, 0x77, 0x41, 0xD0, 0xB1, 0x95, 0xF7}};

HRESULT CreateInProcess(REFCLSID clsid, REFIID iid, void** object) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
}

// A BSTR of an 8-bit text (code page 1252), freed with the object.
class WideText {
 public:
  // Converts in two passes: the first call only measures, the second fills a BSTR of that length.
  // The length is passed explicitly, so no terminator is counted; SysAllocStringLen adds its own.
  // An empty text gives an empty BSTR, and a failed allocation leaves a null one.
  explicit WideText(const core::String& text) {
    const int chars = MultiByteToWideChar(1252, 0, text.Text(), text.Length(), nullptr, 0);
    text_ = SysAllocStringLen(nullptr, static_cast<UINT>(chars > 0 ? chars : 0));
    if (text_ != nullptr && chars > 0) {
      MultiByteToWideChar(1252, 0, text.Text(), text.Length(), text_, chars);
    }
  }
  ~WideText() { SysFreeString(text_); }
  // A copy would free the same BSTR twice.
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;
  BSTR Get() const { return text_; }

 private:
  BSTR text_ = nullptr;
};

// One operation: its arguments, the profile, and the code its body sets.
struct Call {
  // Set by the operations that make objects: Connect, AddProgram and OpenPort.
  FirewallObjectCreator create = nullptr;
  INetFwProfile* profile = nullptr;
  INetFwProfile** connected = nullptr;  // Connect: where the profile goes
  // Borrowed, like name, from WideText locals of the calling method, which have to live until
  // RunGuarded returns.
  BSTR path = nullptr;
  BSTR name = nullptr;
  LONG port = 0;
  NET_FW_IP_PROTOCOL protocol = NET_FW_IP_PROTOCOL_TCP;
  bool* answer = nullptr;
  // Starts as success; a body writes it only when a step fails.
  int code = kFirewallOk;
};

// The profile's collections of programs and of ports; false, with the call's code set, when the
// profile gives none.
bool Applications(Call* call, core::ComPtr<INetFwAuthorizedApplications>* applications) {
  // A success code with a null pointer counts as a failure too, so the bodies can use the
  // collection unchecked once this returns true.
  if (FAILED(call->profile->get_AuthorizedApplications(applications->Receive())) ||
      !*applications) {
    call->code = kFirewallNoApplications;
    return false;
  }
  return true;
}

bool Ports(Call* call, core::ComPtr<INetFwOpenPorts>* ports) {
  if (FAILED(call->profile->get_GloballyOpenPorts(ports->Receive())) || !*ports) {
    call->code = kFirewallNoPorts;
    return false;
  }
  return true;
}

// The body reports through call->code because the guard takes a plain function with one context
// pointer. After a fault, whatever code the body had set is ignored and kFirewallException is
// returned.
int RunGuarded(void (*body)(void*), Call* call) {
  if (!core::CallWithFaultGuard(body, call)) return kFirewallException;
  return call->code;
}

void ConnectBody(void* context) {
  Call* call = static_cast<Call*>(context);
  core::ComPtr<INetFwMgr> manager;
  if (FAILED(call->create(kManagerClass, kManagerInterface,
                          reinterpret_cast<void**>(manager.Receive()))) ||
      !manager) {
    call->code = kFirewallNoManager;
    return;
  }
  core::ComPtr<INetFwPolicy> policy;
  if (FAILED(manager->get_LocalPolicy(policy.Receive())) || !policy) {
    call->code = kFirewallNoPolicy;
    return;
  }
  // A plain pointer, since the connection becomes its owner; a ComPtr would release it on return.
  // It is handed over only after the checks, so profile_ stays null when a step fails.
  INetFwProfile* profile = nullptr;
  if (FAILED(policy->get_CurrentProfile(&profile)) || profile == nullptr) {
    call->code = kFirewallNoCurrentProfile;
    return;
  }
  *call->connected = profile;
}

// The enabled state of the application with the call's path: code 8 or 9, or 0 with *answer.
void ProgramAuthorizedBody(void* context) {
  Call* call = static_cast<Call*>(context);
  core::ComPtr<INetFwAuthorizedApplications> applications;
  if (!Applications(call, &applications)) return;
  *call->answer = false;
  core::ComPtr<INetFwAuthorizedApplication> application;
  // A failed lookup is read as no such entry: the code stays 0 and the answer false. An entry that
  // exists but is disabled gives the same result.
  if (FAILED(applications->Item(call->path, application.Receive())) || !application) return;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  // Kept apart from a plain false because RemoveProgram still removes an entry whose state cannot
  // be read.
  if (FAILED(application->get_Enabled(&enabled))) {
    call->code = kFirewallApplicationState;
    return;
  }
  *call->answer = enabled != VARIANT_FALSE;
}

// Fills in the new object before adding it, so a failure on the way leaves the collection as it
// was.
void AddProgramBody(void* context) {
  Call* call = static_cast<Call*>(context);
  core::ComPtr<INetFwAuthorizedApplications> applications;
  if (!Applications(call, &applications)) return;
  core::ComPtr<INetFwAuthorizedApplication> application;
  if (FAILED(call->create(kApplicationClass, kApplicationInterface,
                          reinterpret_cast<void**>(application.Receive()))) ||
      !application) {
    call->code = kFirewallNoApplicationObject;
    return;
  }
  if (FAILED(application->put_ProcessImageFileName(call->path))) {
    call->code = kFirewallImageName;
    return;
  }
  if (FAILED(application->put_Name(call->name))) {
    call->code = kFirewallName;
    return;
  }
  if (FAILED(applications->Add(application.Get()))) call->code = kFirewallAdd;
}

void RemoveProgramBody(void* context) {
  Call* call = static_cast<Call*>(context);
  core::ComPtr<INetFwAuthorizedApplications> applications;
  if (!Applications(call, &applications)) return;
  if (FAILED(applications->Remove(call->path))) call->code = kFirewallRemove;
}

// Works as ProgramAuthorizedBody does, with port and protocol together as the key, so TCP 80 and
// UDP 80 are looked up separately.
void PortOpenBody(void* context) {
  Call* call = static_cast<Call*>(context);
  core::ComPtr<INetFwOpenPorts> ports;
  if (!Ports(call, &ports)) return;
  *call->answer = false;
  core::ComPtr<INetFwOpenPort> port;
  if (FAILED(ports->Item(call->port, call->protocol, port.Receive())) || !port) return;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  if (FAILED(port->get_Enabled(&enabled))) {
    call->code = kFirewallPortState;
    return;
  }
  *call->answer = enabled != VARIANT_FALSE;
}

// Sets number, protocol and name in turn, each failure with its own code, and adds the port last,
// so a half-filled object does not enter the collection.
void OpenPortBody(void* context) {
  Call* call = static_cast<Call*>(context);
  core::ComPtr<INetFwOpenPorts> ports;
  if (!Ports(call, &ports)) return;
  core::ComPtr<INetFwOpenPort> port;
  if (FAILED(call->create(kPortClass, kPortInterface, reinterpret_cast<void**>(port.Receive()))) ||
      !port) {
    call->code = kFirewallNoPortObject;
    return;
  }
  if (FAILED(port->put_Port(call->port))) {
    call->code = kFirewallPortNumber;
    return;
  }
  if (FAILED(port->put_Protocol(call->protocol))) {
    call->code = kFirewallProtocol;
    return;
  }
  if (FAILED(port->put_Name(call->name))) {
    call->code = kFirewallName;
    return;
  }
  if (FAILED(ports->Add(port.Get()))) call->code = kFirewallAdd;
}

void ClosePortBody(void* context) {
  Call* call = static_cast<Call*>(context);
  core::ComPtr<INetFwOpenPorts> ports;
  if (!Ports(call, &ports)) return;
  if (FAILED(ports->Remove(call->port, call->protocol))) call->code = kFirewallRemove;
}

// Takes the profile itself as its context, not a Call.
void ReleaseBody(void* context) { static_cast<INetFwProfile*>(context)->Release(); }

// The cast works because kFirewallTcp (6) and kFirewallUdp (17) equal the values of
// NET_FW_IP_PROTOCOL; another number would pass through unchecked.
NET_FW_IP_PROTOCOL Protocol(int protocol) { return static_cast<NET_FW_IP_PROTOCOL>(protocol); }

}  // namespace

// create_ is never null after this, so the bodies call it without a test.
FirewallConnection::FirewallConnection(FirewallObjectCreator create)
    : create_(create != nullptr ? create : &CreateInProcess) {}

FirewallConnection::~FirewallConnection() { Close(); }

int FirewallConnection::Connect() {
  // Drops a profile from an earlier call, which ConnectBody would otherwise overwrite without
  // releasing. After a failed Connect the connection therefore has no profile.
  Close();
  Call call;
  call.create = create_;
  call.connected = &profile_;
  return RunGuarded(&ConnectBody, &call);
}

int FirewallConnection::IsProgramAuthorized(const core::String& path, bool* authorized) {
  *authorized = false;
  if (profile_ == nullptr) return kFirewallNoProfile;
  if (path.IsEmpty()) return kFirewallMissingArgument;
  const WideText wide_path(path);
  Call call;
  call.profile = profile_;
  call.path = wide_path.Get();
  call.answer = authorized;
  return RunGuarded(&ProgramAuthorizedBody, &call);
}

int FirewallConnection::AddProgram(const core::String& path, const core::String& name) {
  if (profile_ == nullptr) return kFirewallNoProfile;
  if (path.IsEmpty() || name.IsEmpty()) return kFirewallMissingArgument;
  bool authorized = false;
  const int code = IsProgramAuthorized(path, &authorized);
  if (code == kFirewallOk && authorized) return kFirewallOk;
  // Only a missing collection or a fault ends the call here. An unreadable state (code 9) goes on
  // to the add, as does an entry that is absent or disabled. Codes 1 and 7 were ruled out above.
  if (code == kFirewallNoApplications || code == kFirewallException) return code;
  const WideText wide_path(path);
  const WideText wide_name(name);
  Call call;
  call.create = create_;
  call.profile = profile_;
  call.path = wide_path.Get();
  call.name = wide_name.Get();
  return RunGuarded(&AddProgramBody, &call);
}

int FirewallConnection::RemoveProgram(const core::String& path) {
  if (profile_ == nullptr) return kFirewallNoProfile;
  if (path.IsEmpty()) return kFirewallMissingArgument;
  bool authorized = false;
  const int code = IsProgramAuthorized(path, &authorized);
  if (code != kFirewallOk && code != kFirewallApplicationState) return code;
  // An entry whose state cannot be read is still an entry: it goes.
  if (code == kFirewallOk && !authorized) return kFirewallOk;
  const WideText wide_path(path);
  Call call;
  call.profile = profile_;
  call.path = wide_path.Get();
  return RunGuarded(&RemoveProgramBody, &call);
}

int FirewallConnection::IsPortOpen(uint32_t port, int protocol, bool* open) {
  *open = false;
  if (profile_ == nullptr) return kFirewallNoProfile;
  Call call;
  call.profile = profile_;
  call.port = static_cast<LONG>(port);
  call.protocol = Protocol(protocol);
  call.answer = open;
  return RunGuarded(&PortOpenBody, &call);
}

// The name is not checked here, unlike in AddProgram; an empty one is passed on as an empty BSTR.
// The port is not range-checked either: if put_Port refuses it, the caller gets code 19.
int FirewallConnection::OpenPort(uint32_t port, int protocol, const core::String& name) {
  if (profile_ == nullptr) return kFirewallNoProfile;
  bool open = false;
  const int code = IsPortOpen(port, protocol, &open);
  if (code == kFirewallOk && open) return kFirewallOk;
  // An unreadable port state (code 16) does not stop here but goes on to the add.
  if (code == kFirewallNoPorts || code == kFirewallException) return code;
  const WideText wide_name(name);
  Call call;
  call.create = create_;
  call.profile = profile_;
  call.port = static_cast<LONG>(port);
  call.protocol = Protocol(protocol);
  call.name = wide_name.Get();
  return RunGuarded(&OpenPortBody, &call);
}

int FirewallConnection::ClosePort(uint32_t port, int protocol) {
  if (profile_ == nullptr) return kFirewallNoProfile;
  bool open = false;
  const int code = IsPortOpen(port, protocol, &open);
  // As in RemoveProgram, a port whose state cannot be read (code 16) is still removed. A port that
  // is listed but disabled counts as not open and stays.
  if (code != kFirewallOk && code != kFirewallPortState) return code;
  if (code == kFirewallOk && !open) return kFirewallOk;
  Call call;
  call.profile = profile_;
  call.port = static_cast<LONG>(port);
  call.protocol = Protocol(protocol);
  return RunGuarded(&ClosePortBody, &call);
}

void FirewallConnection::Close() {
  if (profile_ == nullptr) return;
  INetFwProfile* profile = profile_;
  // Cleared before the release, so that if Release faults, the destructor or a second Close does
  // not touch the object again.
  profile_ = nullptr;
  core::CallWithFaultGuard(&ReleaseBody, profile);
}

}  // namespace engine
