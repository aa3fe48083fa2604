// The uninstall driver: removes a product that this engine installed, from its uninstall key and
// its uninstall record.
#pragma once

#ifdef _WIN32
#include "core/string.h"

namespace uninstall {

// Removes the product registered under the name; true when it finished without failures.
bool Uninstall(const core::String& product_name);

}  // namespace uninstall
#endif
