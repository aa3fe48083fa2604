// Fuzz target: the uninstall-record reader over arbitrary file bytes. The uninstaller reads the
// record from the installation folder, where anything may have happened to it; the reader never
// fails, so every input must parse to its end without crashing, hanging or reading outside the
// input. What it read is built back into a record and read again, so the writer meets every
// shape of line the reader can hand on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/string.h"
#include "engine/uninstall_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const core::String text(reinterpret_cast<const char*>(data), static_cast<int>(size));
  engine::RecordContents first;
  engine::ParseUninstallRecord(text, &first);

  // The sections that the writer carries over as they are.
  engine::RecordCollection collection;
  for (int i = 0; i < first.firewall.Count(); ++i) {
    collection.firewall_text.Append(first.firewall[i]);
    collection.firewall_text.Append("\r\n");
  }
  for (int i = 0; i < first.registry.Count(); ++i) {
    collection.registry_text.Append(first.registry[i]);
    collection.registry_text.Append("\r\n");
  }
  engine::RecordTexts texts;
  const core::String rebuilt = engine::BuildUninstallRecord(collection, texts);
  engine::RecordContents second;
  engine::ParseUninstallRecord(rebuilt, &second);
  // A line of a section never grows into more lines than it was.
  if (second.firewall.Count() + second.registry.Count() >
      first.firewall.Count() + first.registry.Count()) {
    std::abort();
  }
  return 0;
}
