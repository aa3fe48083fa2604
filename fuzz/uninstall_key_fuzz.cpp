// Fuzz target: the values of a product's uninstall key as the uninstaller reads them. Anyone who
// can write the key (the product key is open to every user) decides these texts, so every input
// must parse without crashing, hanging or reading outside its bytes. The input holds the values
// one after the other, each ended by a zero byte: "SharedFiles", "ProductFonts",
// "InstallLocation", "ProductFlags", "UninstallSubdir".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/string.h"
#include "core/vector.h"
#include "uninstall/folder_guard.h"
#include "uninstall/self_delete_batch.h"
#include "uninstall/shared_tokens.h"

namespace {

core::String NextValue(const uint8_t* data, size_t size, size_t* at) {
  size_t end = *at;
  while (end < size && data[end] != 0) ++end;
  core::String value(reinterpret_cast<const char*>(data + *at), static_cast<int>(end - *at));
  *at = end < size ? end + 1 : end;
  return value;
}

// Walks the quoted items as the uninstaller's loops do; each step must move forward.
int CountQuoted(const core::String& text) {
  int at = 0;
  int count = 0;
  core::String item;
  while (true) {
    const int before = at;
    if (!uninstall::NextQuoted(text, &at, &item)) break;
    if (at <= before || at > text.Length() + 1 || item.Length() > text.Length()) std::abort();
    ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  size_t at = 0;
  const core::String shared_files = NextValue(data, size, &at);
  const core::String product_fonts = NextValue(data, size, &at);
  const core::String location = NextValue(data, size, &at);
  const core::String flags = NextValue(data, size, &at);
  const core::String subdir = NextValue(data, size, &at);

  int pos = 0;
  core::String token;
  while (uninstall::NextQuoted(shared_files, &pos, &token)) {
    const uninstall::SharedToken parsed = uninstall::ParseSharedToken(token);
    const int flags_taken = (parsed.unregister_server ? 1 : 0) + (parsed.keep_file ? 1 : 0) +
                            (parsed.unregister_type_library ? 1 : 0);
    if (parsed.path.Length() + flags_taken != token.Length()) std::abort();
  }
  CountQuoted(product_fonts);

  (void)flags.ParseInt64();
  core::Array<core::String> protected_folders;
  protected_folders.Append(core::String("c:\\program files"));
  protected_folders.Append(core::String("C:\\windows"));
  const bool guarded = uninstall::IsProtectedFolder(location, protected_folders);
  // A root, or a folder that holds the Windows folder, is never given up.
  if (uninstall::IsRootFolder(location) && !guarded) std::abort();
  // Whatever the folders hold, each line of the self-deleting batch is one of its own commands:
  // no text of the key can end a quoted path and start a command of its own.
  const core::String batch = uninstall::SelfDeleteBatchText(
      core::String("C:\\u.exe"), location, subdir, core::String("C:\\t\\delunins.bat"));
  core::Vector<core::String> lines;
  batch.Split("\r\n", 0, lines);
  for (const core::String& line : lines) {
    int quotes = 0;
    for (int i = 0; i < line.Length(); ++i) quotes += line[i] == '"' ? 1 : 0;
    const bool known = line == ":Repeat" || line == "CHOICE /T 3 /D Y" ||
                       ((line.StartsWith("rd \"") || line.StartsWith("del \"") ||
                         line.StartsWith("if exist \"")) &&
                        quotes == 2);
    if (!known) {
      std::fprintf(stderr, "a line that is not the batch's own: %s\n", line.Text());
      std::abort();
    }
  }
  return 0;
}
