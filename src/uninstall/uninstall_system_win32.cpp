// The uninstaller's registry values, firewall exceptions, driver packages and PATH edit.
#include "core/file.h"
#include "core/handles_win32.h"
#include "core/path.h"
#include "core/registry.h"
#include "core/system_library.h"
#include "core/win32.h"
#include "engine/autoexec_path.h"
#include "engine/command_line.h"
#include "engine/firewall_connection.h"
#include "engine/firewall_list.h"
#include "engine/launching.h"
#include "engine/message_box.h"
#include "engine/path_variables.h"
#include "engine/system_folders.h"
#include "engine/uninstall_record.h"
#include "payload/settings.h"
#include "uninstall/uninstall_driver.h"

namespace uninstall {
namespace {

// Removes the package even while a device still has a driver installed from it; without the flag,
// SetupAPI refuses such a package.
constexpr DWORD kForceDelete = 1;  // SUOI_FORCEDELETE

using UninstallOemInfFn = BOOL(WINAPI*)(PCSTR, DWORD, PVOID);

// The guard hands its callback a single pointer, so the function and its argument travel together
// in this struct.
struct InfCall {
  UninstallOemInfFn function;
  core::String file_name;
};

// The call's BOOL result is dropped: a package that Windows declines to remove adds nothing to the
// run's failures.
void CallUninstallOemInf(void* context) {
  InfCall* call = static_cast<InfCall*>(context);
  call->function(call->file_name.Text(), kForceDelete, nullptr);
}

}  // namespace

// Deletes the recorded values one by one, then the product's own key trees.
void RemoveRegistryValues(UninstallRun& run) {
  core::RegistryKey key;
  for (const core::String& line : engine::LoadedRecord().registry) {
    if (!line.IsBlank()) key.DeleteValueByRootPath(line);
  }
  const core::String& product_registry = payload::Settings().ProductRegistry;
  // The calls below delete whole trees, so they run only when the settings name a key.
  if (!product_registry.IsEmpty()) {
    key.DeleteSoftwareKeyTree(false, product_registry);
    key.DeleteSoftwareKeyTree(true, product_registry);
    run.product_key->DeleteValue("ProductRegistry");
  }
}

// Works on the caller's connection and opens it only when the record has firewall lines. If
// connecting fails, the exceptions stay and no failure is recorded.
void RemoveFirewallExceptions(UninstallRun& run, engine::FirewallConnection& connection) {
  const core::Array<core::String>& lines = engine::LoadedRecord().firewall;
  if (lines.Count() == 0) return;
  if (connection.Connect() != engine::kFirewallOk) return;
  for (const core::String& text : lines) {
    const engine::FirewallLine line = engine::ParseFirewallLine(text);
    if (!line.Complete()) continue;
    if (line.IsPort()) {
      // The protocols are a bit mask: a line with both bits set closes its port twice, once for
      // TCP and once for UDP.
      const uint32_t protocols = line.Protocols();
      if ((protocols & engine::kFirewallTcpBit) != 0) {
        connection.ClosePort(line.Port(), engine::kFirewallTcp);
      }
      if ((protocols & engine::kFirewallUdpBit) != 0) {
        connection.ClosePort(line.Port(), engine::kFirewallUdp);
      }
    } else {
      core::String program = line.Target();
      // Variables are expanded first, since one may supply the drive and folder; only then can a
      // path that is still relative be told apart and based on the installation folder.
      engine::ExpandPathVariables(&program);
      core::MakeAbsolute(&program, run.installation_folder, false);
      connection.RemoveProgram(program);
    }
  }
  connection.Close();
}

void RemoveFirewallExceptions(UninstallRun& run) {
  engine::FirewallConnection connection;
  RemoveFirewallExceptions(run, connection);
}

void RemoveDriverPackages(UninstallRun& /*run*/) {
  const core::Array<core::String>& lines = engine::LoadedRecord().inf;
  if (lines.Count() == 0) return;
  // Held here, outside the guarded calls, so that it is freed after a fault as well.
  const core::Library setupapi(LoadSystemLibrary("Setupapi.dll"));
  if (!setupapi.IsValid()) return;
  InfCall call;
  call.function = core::FindProc<UninstallOemInfFn>(setupapi.Get(), "SetupUninstallOEMInfA");
  if (call.function != nullptr) {
    for (const core::String& line : lines) {
      core::ClearAttributes(line, FILE_ATTRIBUTE_READONLY);
      // SetupUninstallOEMInfA takes a bare file name, so C:\Windows\inf\oem5.inf is passed as
      // oem5.inf, while the attribute change above needs the full path.
      call.file_name = core::FileNamePart(line);
      // The guard's result is not used: after a fault in one package the loop goes on to the next.
      engine::CallWithFaultGuard(&CallUninstallOemInf, &call);
    }
  }
}

void UndoPathEdit(UninstallRun& run) {
  // The edit is attempted in every run, but its advice is shown only when the run is not
  // automatic.
  const core::String advice = engine::EditAutoexecPath(false);
  if (!advice.IsEmpty() && !run.automatic) engine::ShowError(advice.Text());
}

}  // namespace uninstall
