// The derived settings fields.
#include "payload/settings_defaults.h"

#include "core/path.h"
#include "payload/settings_hooks.h"

namespace payload {

namespace {

// Fills in settings fields that the payload left empty and turns relative folders into absolute
// ones. The shared path takes two steps: its default is chosen first, then that text can be made
// absolute against a base folder. The directory resolver also asks the active settings hooks for
// system folders, so the real hooks must be in place before it runs.
const char kX86Suffix[] = " (x86)";

}  // namespace

core::String DefaultSharedPath(const core::String& stored, const core::String& publisher,
                               const core::String& product_name) {
  if (!stored.IsEmpty()) return stored;
  return publisher.IsBlank() ? product_name : publisher;
}

void MakeSharedPathAbsolute(core::String* path, core::String base, bool sixty_four_bit) {
  if (sixty_four_bit) {
    // The suffix can sit inside the path, so it is searched for, not just taken off the end:
    // "c:\Program Files (x86)\Common Files" becomes "c:\Program Files\Common Files".
    const int at = base.Find(kX86Suffix);
    if (at >= 0) base.Delete(at, static_cast<int>(sizeof(kX86Suffix)) - 1);
  }
  core::MakeAbsolute(path, base, false);
}

core::String DefaultStartMenuGroup(const core::String& stored, const core::String& publisher,
                                   const core::String& product_name) {
  if (!stored.IsEmpty()) return stored;
  core::String group;
  if (!publisher.IsEmpty()) {
    group.Append(publisher);
    group.AppendChar('\\');
  }
  group.Append(product_name);
  return group;
}

DirectoryForm InstallationDirectoryForm(const core::String& text) {
  if (text.EqualsNoCase("<master>")) return DirectoryForm::kMaster;
  if (text.StartsWith("HKLM\\") || text.StartsWith("HKCU\\")) return DirectoryForm::kRegistry;
  return DirectoryForm::kPath;
}

core::String ResolveDefaultDirectory(const core::String& stored, const core::String& product_name,
                                     bool sixty_four_bit) {
  const SettingsHooks& hooks = ActiveSettingsHooks();
  core::String directory;
  if (stored.IsEmpty()) {
    directory = product_name;
  } else {
    directory = stored;
    const core::String windows = hooks.windows_directory();
    directory.Replace("<os>", windows.Text(), core::FIND_NOCASE);
    hooks.expand_path_variables(&directory);
  }
  // Tested only after substitution and expansion, so a text that begins with "HKLM\" only then
  // still counts as a registry form and is not joined to a folder.
  if (InstallationDirectoryForm(directory) == DirectoryForm::kPath) {
    core::String base = hooks.program_files_folder();
    if (sixty_four_bit) base.RemoveSuffix(kX86Suffix);
    core::MakeAbsolute(&directory, base, false);
  }
  return directory;
}

}  // namespace payload
