// The uninstaller's registry values, firewall exceptions, driver packages and PATH edit.
#include "core/file.h"
#include "core/handles_win32.h"
#include "core/path.h"
#include "core/registry.h"
#include "core/system_library.h"
#include "core/win32.h"
#include "engine/autoexec_path.h"
#include "engine/command_line.h"
#include "engine/firewall.h"
#include "engine/launching.h"
#include "engine/message_box.h"
#include "engine/path_variables.h"
#include "engine/system_folders.h"
#include "engine/uninstall_record.h"
#include "payload/settings.h"
#include "uninstall/uninstall_driver.h"

namespace uninstall {
namespace {

constexpr int kFirewallFields = 4;
constexpr DWORD kForceDelete = 1;  // SUOI_FORCEDELETE

// The non-empty fields of a firewall line, separated by ';'.
core::Array<core::String> FirewallFields(const core::String& line) {
  core::Array<core::String> fields;
  core::String field;
  for (int i = 0; i <= line.Length(); ++i) {
    if (i == line.Length() || line[i] == ';') {
      if (!field.IsEmpty()) fields.Append(field);
      field.Clear();
    } else {
      field.AppendChar(line[i]);
    }
  }
  return fields;
}

bool AllDigits(const core::String& text) {
  if (text.IsEmpty()) return false;
  for (int i = 0; i < text.Length(); ++i) {
    if (!core::IsDigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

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

void RemoveFirewallExceptions(UninstallRun& run) {
  for (const core::String& line : engine::LoadedRecord().firewall) {
    const core::Array<core::String> fields = FirewallFields(line);
    if (fields.Count() != kFirewallFields) continue;
    if (AllDigits(fields[0])) {
      const uint32_t port = static_cast<uint32_t>(fields[0].ParseInt64());
      const uint32_t protocols = static_cast<uint32_t>(fields[2].ParseInt64());
      engine::RemoveFirewallPort(port, protocols);
    } else {
      core::String program = fields[0];
      engine::ExpandPathVariables(&program);
      core::MakeAbsolute(&program, run.installation_folder, false);
      engine::RemoveFirewallProgram(program);
    }
  }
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
  const core::String advice = engine::EditAutoexecPath(false);
  if (!advice.IsEmpty() && !run.automatic) engine::ShowError(advice.Text());
}

}  // namespace uninstall
