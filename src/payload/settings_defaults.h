// The settings fields whose value depends on other fields or on the machine: the shared path,
// the Start-menu group and the default installation directory with its "<master>" and registry
// forms.
#pragma once

#include "core/string.h"

namespace payload {

// Field 15 before it is made absolute: the stored text, or when that is empty the publisher when
// it is not blank, else the product name.
core::String DefaultSharedPath(const core::String& stored, const core::String& publisher,
                               const core::String& product_name);
// Makes *path absolute (MakeAbsolute) against base; on a 64-bit installation the first
// " (x86)" of base is removed first. An empty base or an absolute path leave *path unchanged.
void MakeSharedPathAbsolute(core::String* path, core::String base, bool sixty_four_bit);

// Field 16: the stored text, or when that is empty the publisher and a backslash (only when the
// publisher is not empty) followed by the product name.
core::String DefaultStartMenuGroup(const core::String& stored, const core::String& publisher,
                                   const core::String& product_name);

// What an installation-directory text names.
enum class DirectoryForm {
  kPath,      // a folder
  kMaster,    // "<master>" (ASCII case-insensitive): the master product's directory
  kRegistry,  // begins with "HKLM\" or "HKCU\" (exact case): a registry value holding it
};
DirectoryForm InstallationDirectoryForm(const core::String& text);

// Field 18: an empty text becomes the product name; otherwise "<os>" (ASCII case-insensitive)
// becomes the Windows directory and the path variables are expanded (settings hooks). A kPath
// result is then made absolute against the program-files folder, from whose text a final
// " (x86)" is removed first on a 64-bit installation. The other forms are kept for the
// installation sequence to resolve.
core::String ResolveDefaultDirectory(const core::String& stored, const core::String& product_name,
                                     bool sixty_four_bit);

}  // namespace payload
