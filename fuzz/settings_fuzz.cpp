// Fuzz target: the settings reader over arbitrary unpacked settings bytes. Damage is reported
// through the settings' corrupt service, which here unwinds back into the target instead of
// ending the process, so that every input either reads to its end or stops with a known code;
// nothing may crash, hang or touch memory outside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/string.h"
#include "payload/language.h"
#include "payload/settings.h"
#include "payload/settings_hooks.h"
#include "settings_stop.h"

namespace {

bool KnownCode(int code) {
  switch (code) {
    case 19: case 21: case 24: case 26: case 30: case 31: case 32:
    case 36: case 37: case 38: case 39: case 41: case 48:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseFuzzingSettingsHooks();
  if (size > (1u << 24)) return 0;
  // The low bit of the first byte (of F1) also decides whether the command line names the product.
  payload::SettingsOverrides overrides;
  if (size > 0 && (data[0] & 1) != 0) overrides.product_name = "Fuzzed";
  bool automatic_mode = size > 0 && (data[0] & 2) != 0;
  overrides.automatic_mode = &automatic_mode;
  try {
    payload::ReadInstallSettings(reinterpret_cast<const char*>(data), static_cast<int>(size),
                                 overrides);
  } catch (const fuzz::CorruptStop& stop) {
    if (!KnownCode(stop.code)) std::abort();
    return 0;
  }
  // A block that was read to its end has a table to look texts up in.
  const payload::LanguageSet& set = payload::Languages();
  if (set.names.Count() < 1 || set.names.Count() > payload::kMaxLanguages) std::abort();
  for (int n = 0; n < 16; ++n) payload::LanguageString(n);
  return 0;
}
