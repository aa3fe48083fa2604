// Fuzz target: the language table at the end of the settings block, and the texts looked up in
// it. A valid settings block up to the table comes from the builder's encoder; the fuzzer's bytes
// stand in for the table and the end marker. Every input either reads to its end or stops with
// the table's own corrupt codes; every text it yields goes through the lookup, the placeholder
// expansion and the safe filler of the log path without crashing or reading outside its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "builder/settings_writer.h"
#include "core/string.h"
#include "engine/install_log.h"
#include "payload/language.h"
#include "payload/settings.h"
#include "payload/settings_hooks.h"
#include "settings_stop.h"

namespace {

// The codes that a damaged table or end marker can stop with.
bool TableCode(int code) { return code == 30 || code == 31 || code == 32; }

// The settings block without its language table.
const core::String& Prefix() {
  static const core::String prefix = [] {
    builder::SettingsData data;
    builder::SettingsLayout layout;
    const core::String block = builder::EncodeSettings(data, &layout);
    return core::String(block.Text(), layout.offset[62]);
  }();
  return prefix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseFuzzingSettingsHooks();
  if (size > (1u << 22)) return 0;
  core::String block = Prefix();
  block.Append(reinterpret_cast<const char*>(data), static_cast<int>(size));
  try {
    payload::ReadInstallSettings(block.Text(), block.Length());
  } catch (const fuzz::CorruptStop& stop) {
    if (!TableCode(stop.code)) std::abort();
    return 0;
  }
  const payload::LanguageSet& set = payload::Languages();
  if (set.names.Count() < 1 || set.names.Count() > payload::kMaxLanguages) std::abort();
  const int strings = payload::LanguageTable().Count();
  for (int language = 0; language < set.names.Count() && language < 4; ++language) {
    payload::SetCurrentLanguage(language);
    for (int n = -1; n <= strings && n < 64; ++n) {
      const core::String text = payload::LanguageString(n);
      engine::FillLogPath(text, core::String("C:\\Program Files\\Tool\\Install.LOG"));
    }
  }
  return 0;
}
