// The restore point's description.
#include "engine/restore_point.h"

namespace engine {

// Appends to a copy of the name: "App" with "1.2" gives "App 1.2", and an empty version leaves no
// trailing space.
core::String RestorePointDescription(const core::String& product_name,
                                     const core::String& version) {
  core::String description = product_name;
  if (!version.IsEmpty()) {
    description.Append(" ");
    description.Append(version);
  }
  return description;
}

}  // namespace engine
