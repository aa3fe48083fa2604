// Fuzz target: the firewall list of the settings (and the "[Firewall]" lines of the uninstall
// record) over arbitrary bytes. Splitting into lines loses and adds nothing, each line holds one
// line end at most and only at its end, and a line's fields are never empty and hold neither
// ';' nor a line-end byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/string.h"
#include "engine/firewall_list.h"

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const core::String list(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const core::Array<core::String> lines = engine::SplitFirewallLines(list);
  core::String joined;
  for (const core::String& line : lines) {
    if (line.IsEmpty()) std::abort();
    int end = line.Length();
    int ends = 0;
    while (end > 0 && IsLineEnd(line[end - 1])) {
      --end;
      ++ends;
    }
    // CR, LF, CR-LF or LF-CR: one or two bytes, never the same byte twice.
    if (ends > 2 || (ends == 2 && line[end] == line[end + 1])) std::abort();
    for (int i = 0; i < end; ++i) {
      if (IsLineEnd(line[i])) std::abort();
    }
    joined.Append(line);
    const engine::FirewallLine parsed = engine::ParseFirewallLine(line);
    for (const core::String& field : parsed.fields) {
      if (field.IsEmpty() || field.FindChar(';') >= 0) std::abort();
      for (int i = 0; i < field.Length(); ++i) {
        if (IsLineEnd(field[i])) std::abort();
      }
    }
    if (parsed.Complete()) {
      parsed.IsPort();
      parsed.Port();
      parsed.Protocols();
      parsed.Keep();
    }
  }
  if (!(joined == list)) std::abort();
  return 0;
}
