// The uninstaller's registry values, firewall exceptions, driver packages and PATH edit.
#include "core/file.h"
#include "core/handles_win32.h"
#include "core/path.h"
#include "core/registry.h"
#include "core/system_library.h"
#include "core/win32.h"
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

constexpr DWORD kForceDelete = 1;  // SUOI_FORCEDELETE

using UninstallOemInfFn = BOOL(WINAPI*)(PCSTR, DWORD, PVOID);

struct InfCall {
  UninstallOemInfFn function;
  core::String file_name;
};

void CallUninstallOemInf(void* context) {
  InfCall* call = static_cast<InfCall*>(context);
  call->function(call->file_name.Text(), kForceDelete, nullptr);
}

}  // namespace

void RemoveRegistryValues(UninstallRun& run) {
  core::RegistryKey key;
  for (const core::String& line : engine::LoadedRecord().registry) {
    if (!line.IsBlank()) key.DeleteValueByRootPath(line);
  }
  const core::String& product_registry = payload::Settings().ProductRegistry;
  if (!product_registry.IsEmpty()) {
    key.DeleteSoftwareKeyTree(false, product_registry);
    key.DeleteSoftwareKeyTree(true, product_registry);
    run.product_key->DeleteValue("ProductRegistry");
  }
}

void RemoveFirewallExceptions(UninstallRun& run, engine::FirewallConnection& connection) {
  const core::Array<core::String>& lines = engine::LoadedRecord().firewall;
  if (lines.Count() == 0) return;
  if (connection.Connect() != engine::kFirewallOk) return;
  for (const core::String& text : lines) {
    const engine::FirewallLine line = engine::ParseFirewallLine(text);
    if (!line.Complete()) continue;
    if (line.IsPort()) {
      const uint32_t protocols = line.Protocols();
      if ((protocols & engine::kFirewallTcpBit) != 0) {
        connection.ClosePort(line.Port(), engine::kFirewallTcp);
      }
      if ((protocols & engine::kFirewallUdpBit) != 0) {
        connection.ClosePort(line.Port(), engine::kFirewallUdp);
      }
    } else {
      core::String program = line.Target();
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
      call.file_name = core::FileNamePart(line);
      engine::CallWithFaultGuard(&CallUninstallOemInf, &call);
    }
  }
}

void UndoPathEdit(UninstallRun& run) {
  core::String autoexec;
  autoexec.AppendChar(engine::BootDriveLetter());
  autoexec.Append(":\\autoexec.bat");
  core::String text;
  if (core::LoadFile(autoexec, &text) != core::FILE_OK) {
    if (!run.automatic) {
      engine::ShowErrorFormat(
          "Unable to modify %s.  You will need to manually %s %s %s the PATH environment "
          "variable.\r\n\r\n",
          autoexec.Text(), "remove", run.installation_folder.Text(), "from");
    }
    return;
  }
  core::String line = core::String::Formatted(
      "PATH=%%PATH%%;%s\r\n", core::ShortPath(run.installation_folder).Text());
  int at = text.Find(line);
  if (at < 0) {
    line.DeleteLast(2);
    at = text.Find(line);
  }
  if (at < 0) return;
  text.Delete(at, line.Length());
  core::SaveFile(autoexec, text.Text(), text.Length());
}

}  // namespace uninstall
