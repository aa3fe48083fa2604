// The product keys and the settings' registry values.
#include "core/registry.h"
#include "core/system_message.h"
#include "engine/install_log.h"
#include "engine/path_variables.h"
#include "install/registry_entries.h"
#include "install/uninstall_registration.h"
#include "payload/settings.h"

namespace install {
namespace {

// Creates the product key below root; 0 on success, else the system's error code.
uint32_t CreateProductKey(HKEY root, const core::String& path) {
  // Whether the key was already there or had to be created, a successful open counts as success. A
  // descriptor that cannot be built does not change the result either.
  core::RegistryKey key;
  // WRITE_DAC, so that a new key's access list can be set on the handle itself.
  const int opened = key.Open(root, path.Text(), core::REGKEY_OPEN_DESCRIPTOR,
                              core::kRegistryReadWrite | WRITE_DAC);
  if (opened == 0) return GetLastError();
  // Only result 2 leads to a new access list. With any other nonzero result the key keeps the list
  // it has.
  if (opened == 2) {
    core::OpenDescriptor descriptor;
    if (descriptor.Build()) key.SetAccessList(descriptor.descriptor());
  }
  key.Close();
  return 0;
}

}  // namespace

void CreateProductKeys() {
  const core::String& name = payload::Settings().ProductRegistry;
  // Without a product name no key is touched under either root, and nothing is reported.
  if (name.IsEmpty()) return;
  const core::String path = ProductKeyPath(name);
  const uint32_t user_error = CreateProductKey(HKEY_CURRENT_USER, path);
  const uint32_t machine_error = CreateProductKey(HKEY_LOCAL_MACHINE, path);
  // Both roots are tried even when the first fails, but at most one block is reported and the
  // machine's error wins: user 5 and machine 0 give 5, user 2 and machine 5 give 5.
  const uint32_t error = machine_error != 0 ? machine_error : user_error;
  if (error != 0) {
    engine::FailureSummary().Append(ProductKeyFailure(name, error, core::SystemMessage(error)));
  }
}

void WriteRegistryValues(core::RegistryKey* uninstall_key) {
  for (const payload::UninstallData& entry : payload::Settings().registry_values) {
    // Expansion works in place, so it runs on a copy and the settings keep their unexpanded text.
    core::String data = entry.data;
    engine::ExpandPathVariables(&data);
    const RegistryValuePlan plan = PlanRegistryValue(entry, data);
    bool written = false;
    if (plan.into_uninstall_key) {
      // Without an uninstall key, an entry meant for it counts as not written and gets its own
      // failure block. The loop then goes on with the next entry.
      written = uninstall_key != nullptr &&
                uninstall_key->WriteValue(plan.value_name.Text(), plan.value, plan.options);
    } else {
      core::RegistryKey key;
      if (key.OpenFullPath(plan.key_path, 0, core::kRegistryReadWrite) != 0) {
        written = key.WriteValue(plan.value_name.Text(), plan.value, plan.options);
        key.Close();
      }
    }
    if (!written) {
      engine::FailureSummary().Append(
          RegistryValueFailure(entry.value_path, core::LastErrorMessage()));
    }
  }
}

void WriteRegistryEntries() {
  CreateProductKeys();
  // No value is written here. The function is only handed over, because some entries need the
  // uninstall key that its caller passes in.
  SetRegistryValuesWriter(&WriteRegistryValues);
}

}  // namespace install
