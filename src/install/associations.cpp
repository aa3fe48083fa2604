/*
 * Decides from text alone whether an association record applies and whether it keeps the
 * extension's existing file type, and builds the step's failure messages.
 */
#include "install/associations.h"

namespace install {

const char kAssociationsCrashed[] = "Crashed while installing associations.\r\n";

bool AssociationApplies(const payload::FileAssociation& entry, const core::String& language) {
  if (entry.extension.IsBlank()) return false;
  // With an empty chosen language, only records that name no language pass.
  return entry.language.IsEmpty() || entry.language == language;
}

bool TakesOverType(const core::String& file_type) {
  return file_type.IsEmpty() || file_type.StartsWith('!');
}

namespace {

// The closing blank line sets each message apart from the next block in the failure summary.
core::String Quoted(const char* lead, const core::String& extension) {
  core::String text(lead);
  text.Append("\"");
  text.Append(extension);
  text.Append("\".\r\n\r\n");
  return text;
}

}  // namespace

core::String AssociationKeyInaccessible(const core::String& extension) {
  return Quoted("Association failed/key inaccessible:  ", extension);
}

core::String AssociationNoLabel(const core::String& extension) {
  return Quoted("Association failed/no label:  ", extension);
}

core::String AssociationFailed(const core::String& extension) {
  return Quoted("Failed to associate file type:  ", extension);
}

}  // namespace install
