// The firewall connection, the installation's firewall step and the uninstaller's removal, over a
// firewall of the test's own. Wine's firewall objects answer every call with success and keep
// nothing (some answer "not implemented"), so what the engine asks of a firewall, what each
// failure gives and what the step logs and records are shown here with objects that stand in
// for the firewall's: they implement its interfaces, keep the authorized programs and open
// ports, count their references and fail (or fault) at a named call when told to.
#include "engine/firewall.h"

#include <gtest/gtest.h>
#include <netfw.h>
#include <oleauto.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/file.h"
#include "core/path.h"
#include "engine/command_line.h"
#include "engine/firewall_connection.h"
#include "engine/firewall_list.h"
#include "engine/install_log.h"
#include "engine/process_state_win32.h"
#include "engine/uninstall_record.h"
#include "file_test_support.h"
#include "payload/settings.h"
#include "support/scoped_state_reset.h"
#include "uninstall/uninstall_driver.h"

namespace engine {
namespace {

using core::String;

// The length comes from the String and not from a closing zero, so zero bytes inside a text take
// part in the comparison.
std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

// Each UTF-16 unit is cut to its low byte. This keeps characters up to U+00FF, so U+00E9 becomes
// the byte E9 the tests use; characters above that would be mangled. A null BSTR counts as an
// empty string, as is usual in COM.
std::string Narrow(BSTR text) {
  std::string out;
  if (text == nullptr) return out;
  for (UINT i = 0; i < SysStringLen(text); ++i) out.push_back(static_cast<char>(text[i]));
  return out;
}

// What the stand-in firewall holds and how it misbehaves.
struct FirewallState {
  // Being listed and being enabled are separate, because the engine must treat a listed but
  // disabled entry as not authorized.
  struct Entry {
    std::string name;
    bool enabled = true;
  };
  // The key is compared byte for byte, so a test has to spell a path exactly as the engine will
  // pass it, case included.
  std::map<std::string, Entry> programs;                 // by image file name
  std::map<std::pair<long, int>, Entry> ports;          // by port and protocol
  // A line is added only after a call has succeeded, so a refused call leaves no trace here and
  // the tests can compare the whole list.
  std::vector<std::string> calls;                       // the calls that change something
  std::string fail;   // the call that answers E_FAIL ("ports.Add", "app.put_Name", ...)
  std::string fault;  // the call that faults
  // 0 is also the protocol of a FakePort on which put_Protocol was never called, so adding such a
  // port is refused even by default.
  int refused_protocol = 0;  // ports.Add answers E_FAIL for a port of this protocol
  // Counted up and down by the constructor and destructor of Fake. Anything but 0 after the
  // connection has closed means a reference the engine did not give back.
  int live_objects = 0;

  // Records nothing; answers for the named call.
  HRESULT Answer(const char* call) {
    // The write through a null pointer raises a real access violation, which the engine has to
    // turn into a result code. The volatile keeps the compiler from dropping the write. The fault
    // is tested first, so it wins when both texts name the same call; empty texts match no call.
    if (fault == call) *static_cast<volatile int*>(nullptr) = 1;
    return fail == call ? E_FAIL : S_OK;
  }
};

FirewallState* g_state = nullptr;

// IUnknown and IDispatch of every stand-in object; the object goes with its last reference.
template <typename Interface>
class Fake : public Interface {
 public:
  Fake() { ++g_state->live_objects; }
  virtual ~Fake() { --g_state->live_objects; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local variable because references_ is gone once the object has
    // deleted itself. The virtual destructor makes the delete reach the derived class with its
    // strings.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // The late-binding methods are not supported: the engine has to call the interfaces directly,
  // and a call that comes here fails.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

 private:
  // An object starts with one reference, which belongs to whoever receives it from CreateFake, an
  // Item or a getter. That is why none of them calls AddRef after new.
  ULONG references_ = 1;
};

// Used in two ways: as the blank object that the engine fills through its setters and hands to
// Add, and as a snapshot of a list entry that Item gives out. Changing a snapshot does not change
// the list.
class FakeApplication : public Fake<INetFwAuthorizedApplication> {
 public:
  std::string name, image;
  // A blank object is enabled from the start, and put_Enabled is not implemented. The engine
  // therefore gets an enabled entry by adding a new one, not by switching an old one on.
  bool enabled = true;
  HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Name(BSTR text) override {
    // The value is stored even when the call is told to fail; this does no harm, as nothing is
    // listed before Add.
    name = Narrow(text);
    return g_state->Answer("app.put_Name");
  }
  HRESULT STDMETHODCALLTYPE get_ProcessImageFileName(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ProcessImageFileName(BSTR text) override {
    image = Narrow(text);
    return g_state->Answer("app.put_ProcessImageFileName");
  }
  HRESULT STDMETHODCALLTYPE get_IpVersion(NET_FW_IP_VERSION*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IpVersion(NET_FW_IP_VERSION) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Scope(NET_FW_SCOPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Scope(NET_FW_SCOPE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RemoteAddresses(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RemoteAddresses(BSTR) override { return E_NOTIMPL; }
  // The value is written even when the call fails, so the caller has to go by the result code.
  HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* on) override {
    *on = enabled ? VARIANT_TRUE : VARIANT_FALSE;
    return g_state->Answer("app.get_Enabled");
  }
  HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL) override { return E_NOTIMPL; }
};

// The collection holds no entries itself; all of them live in g_state. Each request to the profile
// can therefore make a new collection object, and all of them show the same list.
class FakeApplications : public Fake<INetFwAuthorizedApplications> {
 public:
  HRESULT STDMETHODCALLTYPE get_Count(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Add(INetFwAuthorizedApplication* app) override {
    const HRESULT answer = g_state->Answer("apps.Add");
    if (FAILED(answer)) return answer;
    // The cast holds because the application objects in these tests all come from CreateFake or
    // Item, which make no other kind. The strings are copied and no reference is kept, so the
    // engine's own release ends the object.
    auto* fake = static_cast<FakeApplication*>(app);
    g_state->programs[fake->image] = {fake->name, fake->enabled};
    g_state->calls.push_back("add program " + fake->image + " as " + fake->name);
    return S_OK;
  }
  // Removing a program that is not listed succeeds and is recorded all the same, so a removal the
  // engine should have skipped shows up in the calls.
  HRESULT STDMETHODCALLTYPE Remove(BSTR image) override {
    const HRESULT answer = g_state->Answer("apps.Remove");
    if (FAILED(answer)) return answer;
    g_state->programs.erase(Narrow(image));
    g_state->calls.push_back("remove program " + Narrow(image));
    return S_OK;
  }
  // The result is cleared first, so a failure leaves no stale pointer behind. An entry that is not
  // listed answers "file not found", while a call told to fail answers E_FAIL; the tests need
  // both, one for the ordinary case and one for a firewall in trouble.
  HRESULT STDMETHODCALLTYPE Item(BSTR image, INetFwAuthorizedApplication** app) override {
    *app = nullptr;
    const HRESULT answer = g_state->Answer("apps.Item");
    if (FAILED(answer)) return answer;
    const auto found = g_state->programs.find(Narrow(image));
    if (found == g_state->programs.end()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    auto* item = new FakeApplication;
    item->image = found->first;
    item->name = found->second.name;
    item->enabled = found->second.enabled;
    *app = item;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
};

// Like FakeApplication, either a blank object to be filled for Add or a snapshot from Item. Number
// and protocol stay 0 until the engine sets them.
class FakePort : public Fake<INetFwOpenPort> {
 public:
  std::string name;
  long port = 0;
  int protocol = 0;
  bool enabled = true;
  HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Name(BSTR text) override {
    name = Narrow(text);
    return g_state->Answer("port.put_Name");
  }
  HRESULT STDMETHODCALLTYPE get_IpVersion(NET_FW_IP_VERSION*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IpVersion(NET_FW_IP_VERSION) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Protocol(NET_FW_IP_PROTOCOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Protocol(NET_FW_IP_PROTOCOL value) override {
    protocol = value;
    return g_state->Answer("port.put_Protocol");
  }
  HRESULT STDMETHODCALLTYPE get_Port(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Port(LONG value) override {
    port = value;
    return g_state->Answer("port.put_Port");
  }
  HRESULT STDMETHODCALLTYPE get_Scope(NET_FW_SCOPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Scope(NET_FW_SCOPE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RemoteAddresses(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RemoteAddresses(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* on) override {
    *on = enabled ? VARIANT_TRUE : VARIANT_FALSE;
    return g_state->Answer("port.get_Enabled");
  }
  HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_BuiltIn(VARIANT_BOOL*) override { return E_NOTIMPL; }
};

// An unexpected protocol is shown as "/?", so it fails the comparison visibly instead of passing
// for TCP or UDP.
std::string PortText(long port, int protocol) {
  return std::to_string(port) + (protocol == kFirewallUdp ? "/udp" : protocol == kFirewallTcp
                                                                         ? "/tcp"
                                                                         : "/?");
}

class FakePorts : public Fake<INetFwOpenPorts> {
 public:
  HRESULT STDMETHODCALLTYPE get_Count(LONG*) override { return E_NOTIMPL; }
  // Add can be refused in two ways: for each port, by the name of the call, or for one protocol
  // only. The second lets one half of a line that opens both TCP and UDP fail while the other half
  // succeeds.
  HRESULT STDMETHODCALLTYPE Add(INetFwOpenPort* port) override {
    const HRESULT answer = g_state->Answer("ports.Add");
    if (FAILED(answer)) return answer;
    auto* fake = static_cast<FakePort*>(port);
    if (fake->protocol == g_state->refused_protocol) return E_FAIL;
    // Number and protocol together form the key, so 8080/tcp and 8080/udp are two entries that are
    // opened, found and closed separately.
    g_state->ports[{fake->port, fake->protocol}] = {fake->name, fake->enabled};
    g_state->calls.push_back("open port " + PortText(fake->port, fake->protocol) + " as " +
                             fake->name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Remove(LONG port, NET_FW_IP_PROTOCOL protocol) override {
    const HRESULT answer = g_state->Answer("ports.Remove");
    if (FAILED(answer)) return answer;
    g_state->ports.erase({port, protocol});
    g_state->calls.push_back("close port " + PortText(port, protocol));
    return S_OK;
  }
  // The number and protocol come from the request and the rest from the stored entry. The new
  // object's one reference passes to the caller.
  HRESULT STDMETHODCALLTYPE Item(LONG port, NET_FW_IP_PROTOCOL protocol,
                                 INetFwOpenPort** item) override {
    *item = nullptr;
    const HRESULT answer = g_state->Answer("ports.Item");
    if (FAILED(answer)) return answer;
    const auto found = g_state->ports.find({port, protocol});
    if (found == g_state->ports.end()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    auto* fake = new FakePort;
    fake->port = port;
    fake->protocol = protocol;
    fake->name = found->second.name;
    fake->enabled = found->second.enabled;
    *item = fake;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
};

// Only the two collections the engine works with are implemented.
class FakeProfile : public Fake<INetFwProfile> {
 public:
  HRESULT STDMETHODCALLTYPE get_Type(NET_FW_PROFILE_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_FirewallEnabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_FirewallEnabled(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ExceptionsNotAllowed(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ExceptionsNotAllowed(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NotificationsDisabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_NotificationsDisabled(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_UnicastResponsesToMulticastBroadcastDisabled(
      VARIANT_BOOL*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_UnicastResponsesToMulticastBroadcastDisabled(
      VARIANT_BOOL) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_RemoteAdminSettings(INetFwRemoteAdminSettings**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_IcmpSettings(INetFwIcmpSettings**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_GloballyOpenPorts(INetFwOpenPorts** ports) override {
    *ports = nullptr;
    const HRESULT answer = g_state->Answer("profile.get_GloballyOpenPorts");
    // The object is made only after the answer is known; made earlier, it would be left without an
    // owner on a failure and spoil the count of live objects.
    if (SUCCEEDED(answer)) *ports = new FakePorts;
    return answer;
  }
  HRESULT STDMETHODCALLTYPE get_Services(INetFwServices**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AuthorizedApplications(
      INetFwAuthorizedApplications** applications) override {
    *applications = nullptr;
    const HRESULT answer = g_state->Answer("profile.get_AuthorizedApplications");
    if (SUCCEEDED(answer)) *applications = new FakeApplications;
    return answer;
  }
};

class FakePolicy : public Fake<INetFwPolicy> {
 public:
  HRESULT STDMETHODCALLTYPE get_CurrentProfile(INetFwProfile** profile) override {
    *profile = nullptr;
    const HRESULT answer = g_state->Answer("policy.get_CurrentProfile");
    if (SUCCEEDED(answer)) *profile = new FakeProfile;
    return answer;
  }
  HRESULT STDMETHODCALLTYPE GetProfileByType(NET_FW_PROFILE_TYPE, INetFwProfile**) override {
    return E_NOTIMPL;
  }
};

// The start of the chain that Connect follows: from the manager to the policy and on to the
// current profile, which then gives out the collections. Each link has its own call name, so a
// test can break the chain at any of them.
class FakeManager : public Fake<INetFwMgr> {
 public:
  HRESULT STDMETHODCALLTYPE get_LocalPolicy(INetFwPolicy** policy) override {
    *policy = nullptr;
    const HRESULT answer = g_state->Answer("manager.get_LocalPolicy");
    if (SUCCEEDED(answer)) *policy = new FakePolicy;
    return answer;
  }
  HRESULT STDMETHODCALLTYPE get_CurrentProfileType(NET_FW_PROFILE_TYPE*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE RestoreDefaults() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsPortAllowed(BSTR, NET_FW_IP_VERSION, LONG, BSTR,
                                          NET_FW_IP_PROTOCOL, VARIANT*, VARIANT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE IsIcmpTypeAllowed(NET_FW_IP_VERSION, BSTR, BYTE, VARIANT*,
                                              VARIANT*) override {
    return E_NOTIMPL;
  }
};

// The classes the engine asks for, each checked with the interface it must ask for with it.
const GUID kManagerClass = {0x304CE942, 0x6E39, 0x40D8,
                            {0x94, 0x3A, 0xB9, 0x13, 0xC4, 0x0C, 0x9C, 0xD4}};
const GUID kManagerInterface = {0xF7898AF5, 0xCAC4, 0x4632,
                                {0xA2, 0xEC, 0xDA, 0x06, 0xE5, 0x11, 0x1A, 0xF2}};
const GUID kApplicationClass = {0xEC9846B3, 0x2762, 0x4A6B,
                                {0xA2, 0x14, 0x6A, 0xCB, 0x60, 0x34, 0x62, 0xD2}};
const GUID kApplicationInterface = {0xB5E64FFA, 0xC2C5, 0x444E,
                                    {0xA3, 0x01, 0xFB, 0x5E, 0x00, 0x01, 0x80, 0x50}};
const GUID kPortClass = {0x0CA545C6, 0x37AD, 0x4A6C,
                         {0xBF, 0x92, 0x9F, 0x76, 0x10, 0x06, 0x7E, 0xF5}};
const GUID kPortInterface = {0xE0483BA0, 0x47FF, 0x4D9C,
                             {0xA6, 0xD6, 0x77, 0x41, 0xD0, 0xB1, 0x95, 0xF7}};

// Passed to FirewallConnection in place of the system's object creation. Class and interface must
// match as a pair; a wrong interface for a known class is answered like an unknown class, so
// asking for the wrong one ends in an error.
HRESULT CreateFake(REFCLSID clsid, REFIID iid, void** object) {
  *object = nullptr;
  if (IsEqualGUID(clsid, kManagerClass) && IsEqualGUID(iid, kManagerInterface)) {
    const HRESULT answer = g_state->Answer("create manager");
    // The pointer is cast to the interface before it becomes void*, because the caller will read
    // it back as that interface and no conversion takes place then.
    if (SUCCEEDED(answer)) *object = static_cast<INetFwMgr*>(new FakeManager);
    return answer;
  }
  if (IsEqualGUID(clsid, kApplicationClass) && IsEqualGUID(iid, kApplicationInterface)) {
    const HRESULT answer = g_state->Answer("create application");
    if (SUCCEEDED(answer)) *object = static_cast<INetFwAuthorizedApplication*>(new FakeApplication);
    return answer;
  }
  if (IsEqualGUID(clsid, kPortClass) && IsEqualGUID(iid, kPortInterface)) {
    const HRESULT answer = g_state->Answer("create port");
    if (SUCCEEDED(answer)) *object = static_cast<INetFwOpenPort*>(new FakePort);
    return answer;
  }
  return REGDB_E_CLASSNOTREG;
}

class FirewallTest : public core::file_test::ScratchTest {
 protected:
  // The order matters: the scratch directory has to exist before it becomes the installation
  // directory, and the step log is opened after that. Relative program names in the firewall lists
  // are thus looked up in the scratch directory.
  void SetUp() override {
    ScratchTest::SetUp();
    g_state = &state_;
    Options().installation_directory = dir_;
    ASSERT_TRUE(OpenStepLog());
  }
  void TearDown() override {
    // The log is closed before the base class deletes the directory tree.
    CloseStepLog();
    // Every object the engine was handed went back (nothing faulted in the tests that get
    // here with objects still alive: those tests reset the count themselves).
    EXPECT_EQ(state_.live_objects, 0);
    // The pointer is cleared last, after the count has been checked. Connections are local to the
    // test bodies, so they have given up their objects by now.
    g_state = nullptr;
    ScratchTest::TearDown();
  }
  // Reads the log through a second open of its file while the engine still has it open. Without
  // the flush, lines still in the buffer would be missing from the result. It returns the whole
  // log so far, not only what is new.
  std::string StepLog() const {
    Process().temporary_log.Flush();
    String text;
    core::LoadFile(Process().temporary_log.Name(), &text);
    return Bytes(text);
  }

  engine::ScopedStateReset reset_;
  FirewallState state_;
};

TEST_F(FirewallTest, EachFailingCallGivesItsCode) {
  const char* const kPath = "C:\\Product\\app.exe";
  // The call that is to fail, the operation that should run into it, and the code the operation
  // must give for it. The same call stands in several rows when more than one operation depends on
  // it.
  struct Case {
    const char* fail;
    const char* operation;
    int code;
  } const cases[] = {
      {"create manager", "connect", kFirewallNoManager},
      {"manager.get_LocalPolicy", "connect", kFirewallNoPolicy},
      {"policy.get_CurrentProfile", "connect", kFirewallNoCurrentProfile},
      {"profile.get_AuthorizedApplications", "authorized", kFirewallNoApplications},
      {"profile.get_AuthorizedApplications", "add", kFirewallNoApplications},
      {"profile.get_AuthorizedApplications", "remove", kFirewallNoApplications},
      {"app.get_Enabled", "authorized", kFirewallApplicationState},
      {"create application", "add", kFirewallNoApplicationObject},
      {"app.put_ProcessImageFileName", "add", kFirewallImageName},
      {"app.put_Name", "add", kFirewallName},
      {"apps.Add", "add", kFirewallAdd},
      {"apps.Remove", "remove", kFirewallRemove},
      {"profile.get_GloballyOpenPorts", "port open", kFirewallNoPorts},
      {"profile.get_GloballyOpenPorts", "open", kFirewallNoPorts},
      {"profile.get_GloballyOpenPorts", "close", kFirewallNoPorts},
      {"port.get_Enabled", "port open", kFirewallPortState},
      {"create port", "open", kFirewallNoPortObject},
      {"port.put_Port", "open", kFirewallPortNumber},
      {"port.put_Protocol", "open", kFirewallProtocol},
      {"port.put_Name", "open", kFirewallName},
      {"ports.Add", "open", kFirewallAdd},
      {"ports.Remove", "close", kFirewallRemove},
      // An item that cannot be looked up is not there: nothing to remove, so nothing fails.
      {"apps.Item", "remove", kFirewallOk},
      {"ports.Item", "close", kFirewallOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " failing at " + c.fail);
    // The assignment replaces the contents but not the object, so g_state stays valid and no
    // earlier row leaves entries, calls or a failure behind.
    state_ = FirewallState();
    // What the lookups and removals find.
    state_.programs[kPath] = {"App", true};
    state_.ports[{8080, kFirewallTcp}] = {"Web", true};
    const std::string operation = c.operation;
    {
      // The inner block ends the connection before the live objects are counted.
      FirewallConnection connection(&CreateFake);
      // For the operations that need a profile, the connection is made before the failure is set,
      // so that the failure meets the operation and not the connecting. A "connect" row skips this
      // and connects only once, below.
      if (operation != "connect") {
        ASSERT_EQ(connection.Connect(), kFirewallOk);
      }
      state_.fail = c.fail;
      bool answer = true;
      // No row expects -1, so a misspelled operation, which matches none of the lines below, fails
      // the comparison.
      int code = -1;
      if (operation == "connect") code = connection.Connect();
      if (operation == "authorized") code = connection.IsProgramAuthorized(kPath, &answer);
      // This program is not in the list. Adding kPath would find it authorized and stop before the
      // calls that are to fail; for the same reason the port opened below is 9090 and not 8080.
      if (operation == "add") code = connection.AddProgram("C:\\Product\\new.exe", "New");
      if (operation == "remove") code = connection.RemoveProgram(kPath);
      if (operation == "port open") code = connection.IsPortOpen(8080, kFirewallTcp, &answer);
      if (operation == "open") code = connection.OpenPort(9090, kFirewallUdp, "Game");
      if (operation == "close") code = connection.ClosePort(8080, kFirewallTcp);
      EXPECT_EQ(code, c.code);
      // A failing operation leaves the connection up, whereas a failing Connect must not leave a
      // half-made one.
      EXPECT_EQ(connection.connected(), operation != "connect" || c.code == kFirewallOk);
    }
    // This covers failures halfway too: when put_Name fails, for example, the application object
    // and the collection already exist and must still be released.
    EXPECT_EQ(state_.live_objects, 0);
  }
}

TEST_F(FirewallTest, LookupsAddsAndRemovalsOfProgramsAndPorts) {
  FirewallConnection connection(&CreateFake);
  bool answer = true;
  // Without a profile every operation answers 1.
  EXPECT_EQ(connection.IsProgramAuthorized("C:\\a.exe", &answer), kFirewallNoProfile);
  EXPECT_FALSE(answer);
  EXPECT_EQ(connection.AddProgram("C:\\a.exe", "A"), kFirewallNoProfile);
  EXPECT_EQ(connection.RemoveProgram("C:\\a.exe"), kFirewallNoProfile);
  EXPECT_EQ(connection.IsPortOpen(80, kFirewallTcp, &answer), kFirewallNoProfile);
  EXPECT_EQ(connection.OpenPort(80, kFirewallTcp, "Web"), kFirewallNoProfile);
  EXPECT_EQ(connection.ClosePort(80, kFirewallTcp), kFirewallNoProfile);

  ASSERT_EQ(connection.Connect(), kFirewallOk);
  EXPECT_EQ(connection.AddProgram("", "A"), kFirewallMissingArgument);
  EXPECT_EQ(connection.AddProgram("C:\\a.exe", ""), kFirewallMissingArgument);
  EXPECT_EQ(connection.RemoveProgram(""), kFirewallMissingArgument);
  EXPECT_EQ(connection.IsProgramAuthorized("", &answer), kFirewallMissingArgument);

  // A disabled entry is not authorized and is replaced by a new, enabled one.
  state_.programs["C:\\Caf\xE9\\a.exe"] = {"Old", false};
  EXPECT_EQ(connection.IsProgramAuthorized("C:\\Caf\xE9\\a.exe", &answer), kFirewallOk);
  EXPECT_FALSE(answer);
  EXPECT_EQ(connection.AddProgram("C:\\Caf\xE9\\a.exe", "Caf\xE9 App"), kFirewallOk);
  EXPECT_TRUE(state_.programs["C:\\Caf\xE9\\a.exe"].enabled);
  EXPECT_EQ(state_.programs["C:\\Caf\xE9\\a.exe"].name, "Caf\xE9 App");
  EXPECT_EQ(connection.IsProgramAuthorized("C:\\Caf\xE9\\a.exe", &answer), kFirewallOk);
  EXPECT_TRUE(answer);
  // Authorized and enabled: nothing to do.
  EXPECT_EQ(connection.AddProgram("C:\\Caf\xE9\\a.exe", "Again"), kFirewallOk);
  EXPECT_EQ(connection.RemoveProgram("C:\\Caf\xE9\\a.exe"), kFirewallOk);
  EXPECT_EQ(connection.RemoveProgram("C:\\Caf\xE9\\a.exe"), kFirewallOk);  // gone: nothing to do

  EXPECT_EQ(connection.OpenPort(8080, kFirewallTcp, "Web"), kFirewallOk);
  // The port is open already, so the new name is not taken over and the list of calls below has no
  // second line for it.
  EXPECT_EQ(connection.OpenPort(8080, kFirewallTcp, "Web again"), kFirewallOk);
  EXPECT_EQ(connection.IsPortOpen(8080, kFirewallTcp, &answer), kFirewallOk);
  EXPECT_TRUE(answer);
  // The same number under the other protocol is a different port and is not open.
  EXPECT_EQ(connection.IsPortOpen(8080, kFirewallUdp, &answer), kFirewallOk);
  EXPECT_FALSE(answer);
  EXPECT_EQ(connection.ClosePort(8080, kFirewallUdp), kFirewallOk);  // not open: nothing to do
  EXPECT_EQ(connection.ClosePort(8080, kFirewallTcp), kFirewallOk);
  connection.Close();
  EXPECT_FALSE(connection.connected());

  // Only the calls that changed something appear. The disabled program is replaced by a single add
  // without a removal before it, and the repeated add, the repeated removal, the second opening
  // and the closing of the UDP port leave no line.
  const std::vector<std::string> expected = {
      "add program C:\\Caf\xE9\\a.exe as Caf\xE9 App",
      "remove program C:\\Caf\xE9\\a.exe",
      "open port 8080/tcp as Web",
      "close port 8080/tcp",
  };
  EXPECT_EQ(state_.calls, expected);
}

TEST_F(FirewallTest, AFaultInsideTheFirewallGivesCode27AndTheConnectionGoesOn) {
  FirewallConnection connection(&CreateFake);
  ASSERT_EQ(connection.Connect(), kFirewallOk);
  state_.fault = "ports.Add";
  EXPECT_EQ(connection.OpenPort(8080, kFirewallTcp, "Web"), kFirewallException);
  state_.fault = "apps.Item";
  bool answer = true;
  EXPECT_EQ(connection.IsProgramAuthorized("C:\\a.exe", &answer), kFirewallException);
  // AddProgram meets the same fault because it looks the program up before it adds it.
  EXPECT_EQ(connection.AddProgram("C:\\a.exe", "A"), kFirewallException);
  state_.fault.clear();
  // The same connection is used without connecting again: a fault spoils one operation, not the
  // profile.
  EXPECT_EQ(connection.OpenPort(9090, kFirewallTcp, "Other"), kFirewallOk);
  EXPECT_EQ(state_.calls, std::vector<std::string>{"open port 9090/tcp as Other"});
  // Close comes before the count is reset, because the objects it releases still count down; the
  // other way round the count would go below zero and TearDown would fail.
  connection.Close();
  // The collections and objects that were in use at the faults stay behind.
  state_.live_objects = 0;
}

TEST_F(FirewallTest, TheStepLogsEachLineAndRecordsWhatTheUninstallerRemoves) {
  Make("server.exe", "program");
  // Both of these files exist and missing.exe does not, because the step refuses a program whose
  // file is not there.
  Make("already.exe", "program");
  const String already = Path("already.exe");
  state_.programs[Bytes(already)] = {"Already", true};
  // A line holds a port or program, a name, the protocols and a keep flag. Protocol value 3 opens
  // TCP and UDP, 1 only TCP, and 0 neither, so the 7070 line does nothing. A keep flag of 1 opens
  // the port but leaves it out of the record, so the uninstaller will not close it. The lines
  // deliberately end in different ways, the last one without a line end.
  payload::Settings().firewall_list =
      "8080;My Server;3;0\r\n"
      "9090;Kept Port;1;1\n"
      "7070;No Protocol;0;0\r\n"
      "server.exe;Server;0;0\r\n"
      "%InstallDir%\\missing.exe;Missing;0;0\r\n" +
      already + ";Already;0;0";

  FirewallConnection connection(&CreateFake);
  // The step gets an unconnected object, connects it itself and closes it again at the end.
  InstallFirewallExceptions(connection);

  EXPECT_FALSE(connection.connected());
  const String server = Path("server.exe");
  // The program that was authorized already is logged as added too, because the connection reports
  // success for it; only the list of calls shows that nothing was done.
  EXPECT_EQ(StepLog(),
            "Added firewall exception: TCP port 8080\r\n"
            "Added firewall exception: UDP port 8080\r\n"
            "Added firewall exception: TCP port 9090\r\n"
            "Added firewall exception: " + Bytes(server) + "\r\n"
            "Failed to add firewall exception for \"" + Bytes(Path("missing.exe")) +
                "\": file does not exist\r\n"
            "Added firewall exception: " + Bytes(already) + "\r\n");
  // Each line as it was read, its line end included; kept, empty and missing ones are not.
  EXPECT_EQ(Bytes(Collection().firewall_text),
            "8080;My Server;3;0\r\nserver.exe;Server;0;0\r\n" + Bytes(already) + ";Already;0;0");
  // There is no entry for the missing program, the authorized one or port 7070.
  const std::vector<std::string> expected = {
      "open port 8080/tcp as My Server",
      "open port 8080/udp as My Server",
      "open port 9090/tcp as Kept Port",
      "add program " + Bytes(server) + " as Server",
  };
  EXPECT_EQ(state_.calls, expected);
  // Firewall results never reach the failure summary.
  EXPECT_EQ(Bytes(FailureSummary()), "");
}

TEST_F(FirewallTest, FailuresAreLoggedAndNotRecorded) {
  Make("server.exe", "program");
  payload::Settings().firewall_list = "8080;My Server;3;0\r\nserver.exe;Server;0;0\r\n";
  state_.fail = "ports.Add";
  // The program is listed but disabled, so it has to go through Add, which still works while the
  // Add of the ports fails.
  state_.programs[Bytes(Path("server.exe"))] = {"Server", false};
  {
    FirewallConnection connection(&CreateFake);
    InstallFirewallExceptions(connection);
  }
  // The port line is logged twice because UDP is tried even after TCP has failed, and the text
  // names no protocol. The program after it is still handled.
  EXPECT_EQ(StepLog(),
            "Failed to open firewall port 8080, code 13\r\n"
            "Failed to open firewall port 8080, code 13\r\n"
            "Added firewall exception: " + Bytes(Path("server.exe")) + "\r\n");
  EXPECT_EQ(Bytes(Collection().firewall_text), "server.exe;Server;0;0\r\n");

  // The last operation of the line decides: a refused UDP port fails a line whose TCP port
  // opened, and a refused TCP port does not fail a line whose UDP port opened after it.
  state_ = FirewallState();
  // The record grows with each run, so it is emptied to show only what the next run adds.
  Collection().firewall_text.Clear();
  payload::Settings().firewall_list = "5353;Both;3;0\r\n5454;Tcp;1;0\r\n";
  state_.refused_protocol = kFirewallUdp;
  {
    FirewallConnection connection(&CreateFake);
    InstallFirewallExceptions(connection);
  }
  // For 5353 TCP opens and UDP, tried last, is refused, so the line is not recorded. 5454 asks for
  // TCP only and succeeds.
  EXPECT_EQ(Bytes(Collection().firewall_text), "5454;Tcp;1;0\r\n");
  Collection().firewall_text.Clear();
  // The first run left 5353/tcp and 5454/tcp open. If they stayed, they would be found open and
  // never reach Add, and the refusal of TCP would not be seen.
  state_.ports.clear();
  state_.refused_protocol = kFirewallTcp;
  {
    FirewallConnection connection(&CreateFake);
    InstallFirewallExceptions(connection);
  }
  // Now TCP is refused for both lines. 5353 is recorded because its UDP port opened last; 5454 has
  // nothing after the refused TCP port.
  EXPECT_EQ(Bytes(Collection().firewall_text), "5353;Both;3;0\r\n");
}

// A failed connection must give one log line, not one for each entry of the list, and must leave
// the record and the firewall unchanged.
TEST_F(FirewallTest, WithoutAFirewallOnlyTheConnectionFailureIsLogged) {
  payload::Settings().firewall_list = "8080;My Server;3;0\r\n";
  state_.fail = "create manager";
  FirewallConnection connection(&CreateFake);
  InstallFirewallExceptions(connection);
  EXPECT_EQ(StepLog(), "Failed to connect to the firewall service: code 2\r\n");
  EXPECT_EQ(Bytes(Collection().firewall_text), "");
  EXPECT_TRUE(state_.calls.empty());

  // An empty list does not even connect.
  state_.fail.clear();
  payload::Settings().firewall_list.Clear();
  InstallFirewallExceptions(connection);
  // StepLog gives the whole log, so the same single line as before means that the second run
  // logged nothing.
  EXPECT_EQ(StepLog(), "Failed to connect to the firewall service: code 2\r\n");
}

TEST_F(FirewallTest, TheUninstallerRemovesTheRecordedExceptions) {
  // The record names the program relative to the installation folder, but the firewall lists it by
  // full path. The uninstaller has to join the two to find the entry.
  const String program = Path("bin\\server.exe");
  state_.ports[{8080, kFirewallTcp}] = {"My Server", true};
  state_.ports[{8080, kFirewallUdp}] = {"My Server", true};
  // This port and other.exe below are in the firewall but not in the record, so they must survive.
  state_.ports[{9090, kFirewallTcp}] = {"Kept", true};
  state_.programs[Bytes(program)] = {"Server", true};
  state_.programs["C:\\Other\\other.exe"] = {"Other", true};
  LoadedRecord().firewall.Append("8080;My Server;3;0");
  LoadedRecord().firewall.Append("bin\\server.exe;Server;0;0");
  // A record line needs four fields; this one has three and must not stop the others from being
  // handled.
  LoadedRecord().firewall.Append("7070;Three fields;1");  // damaged: skipped
  uninstall::UninstallRun run;
  run.installation_folder = dir_;
  FirewallConnection connection(&CreateFake);

  // The connection is handed over unconnected; the removal opens and closes it itself.
  uninstall::RemoveFirewallExceptions(run, connection);

  EXPECT_FALSE(connection.connected());
  // The protocol value 3 of the first line closes both ports, TCP first, in the order in which the
  // installation opens them.
  const std::vector<std::string> expected = {
      "close port 8080/tcp",
      "close port 8080/udp",
      "remove program " + Bytes(program),
  };
  EXPECT_EQ(state_.calls, expected);
  // Of three ports two are closed, and of two programs one is removed; the one left of each is the
  // entry that was not recorded.
  EXPECT_EQ(state_.ports.size(), 1u);
  EXPECT_EQ(state_.programs.size(), 1u);
}

}  // namespace
}  // namespace engine
