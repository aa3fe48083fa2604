// The product's own registry key under Software (for the current user and the machine) and the
// registry values of the settings. The value plans and the failure texts are pure
// (registry_entries.cpp); the registry itself is in registry_entries_win32.cpp. The sequence's
// registry-entries step (WriteRegistryEntries, install/integration_steps.h) creates the product
// keys and installs WriteRegistryValues as the writer that the uninstall registration calls.
#pragma once

#include <cstdint>

#include "core/registry_value.h"
#include "core/string.h"
#include "payload/settings_records.h"

namespace install {

// Value types of the settings' registry values; any other type is REG_SZ text.
constexpr uint8_t kRegistryValueExpandable = 2;  // REG_EXPAND_SZ
constexpr uint8_t kRegistryValueNumber = 4;      // REG_DWORD of the data's unsigned decimal

// How one registry value of the settings is written.
struct RegistryValuePlan {
  // A bare value name (no backslash) goes into the product's uninstall key.
  bool into_uninstall_key = false;
  core::String key_path;    // "\HKLM\Software\X" (bracketed root form), when not in that key
  core::String value_name;  // empty for the key's default value
  core::Variant value;      // an integer for a number, else the text
  unsigned options = 0;     // REGKEY_DELETE_EMPTY always, REGKEY_EXPAND for expandable text
};
// The plan for entry whose data has had its path variables expanded into data. The value path
// is used as written, split at its last backslash.
RegistryValuePlan PlanRegistryValue(const payload::UninstallData& entry, const core::String& data);
// The number of a REG_DWORD value: the leading decimal digits, wrapping at 32 bits; 0 without.
uint32_t RegistryNumber(const core::String& data);

// "Software\" and the product's registry name.
core::String ProductKeyPath(const core::String& product_registry);
// The failure block of the product keys: "Error creating registry keys at \Software\%s\r\nCode
// %d: %s\r\n\r\n".
core::String ProductKeyFailure(const core::String& product_registry, uint32_t code,
                               const core::String& message);
// The failure block of a value: "Failed to save data in registry key \"%s\": %s\r\n".
core::String RegistryValueFailure(const core::String& value_path, const core::String& message);

#ifdef _WIN32
}  // namespace install

namespace core {
class RegistryKey;
}  // namespace core

namespace install {

// Creates Software\<product registry name> under HKEY_CURRENT_USER, then HKEY_LOCAL_MACHINE.
// A key this creates carries the open descriptor (core::OpenDescriptor: Everyone may read and
// write values and subkeys, but not delete the key or change its owner or permissions), set on
// the key after its creation as well, since some systems drop a descriptor given at creation. A
// key that already existed keeps its security. A failed creation adds one failure block with
// the error of the machine's key when both fail. Nothing without a product registry name.
void CreateProductKeys();

// Writes the settings' registry values in order: a bare name into uninstall_key, every other
// value into its key (created with the system's default security). Each failure adds one block
// to the failure summary. Nothing is recorded for the uninstaller.
void WriteRegistryValues(core::RegistryKey* uninstall_key);
#endif

}  // namespace install
