/*
 * Turns a settings entry and its expanded data into a plan of key, value name, typed value and
 * options, and builds the failure texts, all without touching the registry.
 */
#include "install/registry_entries.h"

#include "core/registry_path.h"

namespace install {

// "12ab" gives 12, "-5" gives 0 and "4294967296" wraps to 0.
uint32_t RegistryNumber(const core::String& data) {
  uint32_t value = 0;
  for (int i = 0; i < data.Length() && core::IsDigit(static_cast<unsigned char>(data[i])); ++i) {
    value = value * 10u + static_cast<uint32_t>(data[i] - '0');
  }
  return value;
}

RegistryValuePlan PlanRegistryValue(const payload::UninstallData& entry, const core::String& data) {
  RegistryValuePlan plan;
  plan.options = core::REGKEY_DELETE_EMPTY;
  if (entry.type == kRegistryValueNumber) {
    // The signed cast keeps the 32 bits: 4294967295 is held as -1.
    plan.value.SetInteger(static_cast<int32_t>(RegistryNumber(data)));
  } else {
    plan.value.SetText(data);
    if (entry.type == kRegistryValueExpandable) plan.options |= core::REGKEY_EXPAND;
  }
  // A path without a backslash is a bare name and key_path goes unused.
  if (!core::SplitAtLastBackslash(entry.value_path, &plan.key_path, &plan.value_name)) {
    plan.into_uninstall_key = true;
    plan.value_name = entry.value_path;
  }
  return plan;
}

core::String ProductKeyPath(const core::String& product_registry) {
  core::String path("Software\\");
  path.Append(product_registry);
  return path;
}

core::String ProductKeyFailure(const core::String& product_registry, uint32_t code,
                               const core::String& message) {
  core::String text("Error creating registry keys at \\Software\\");
  text.Append(product_registry);
  // Printed as signed, so a code of 0x80000000 or above shows as negative.
  text.AppendFormat("\r\nCode %d: ", static_cast<int>(code));
  text.Append(message);
  text.Append("\r\n\r\n");
  return text;
}

core::String RegistryValueFailure(const core::String& value_path, const core::String& message) {
  core::String text("Failed to save data in registry key \"");
  text.Append(value_path);
  text.Append("\": ");
  text.Append(message);
  text.Append("\r\n");
  return text;
}

}  // namespace install
