// The file associations of the settings under HKEY_CLASSES_ROOT: the extension's key names its
// file type, the type gets its description, icon and verb with its command, and every default
// value that is replaced keeps its old text in the product's backup value (engine/
// association_names.h), so that the uninstaller can put it back. The decisions about one record
// are pure (associations.cpp); the registry is in associations_win32.cpp.
#pragma once

#include "core/string.h"
#include "payload/settings_records.h"

namespace install {

// Whether a record is installed with the chosen wizard language: not for a blank extension, nor
// when its language is set and differs (exactly) from the chosen one.
bool AssociationApplies(const payload::FileAssociation& entry, const core::String& language);

// An empty file type or one that begins with '!' takes over the type the extension already has.
bool TakesOverType(const core::String& file_type);

// The failure texts of the step.
core::String AssociationKeyInaccessible(const core::String& extension);
core::String AssociationNoLabel(const core::String& extension);
core::String AssociationFailed(const core::String& extension);
extern const char kAssociationsCrashed[];  // "Crashed while installing associations.\r\n"

#ifdef _WIN32
// The association step: every record of the settings in order, each recorded in the
// "[Associations]" text of the uninstall record, each failure a block of the failure summary;
// then the shell is told that associations changed. Keys are created with the system's default
// security and every text is written as REG_SZ.
void InstallAssociations();
#endif

}  // namespace install
