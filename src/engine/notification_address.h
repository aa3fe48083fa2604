// The address that a notification requests: the settings' address with the product version
// filled in. Pure.
#pragma once

#include "core/string.h"

namespace engine {

// The text HTML-encoded: a character with a named entity (the four of ASCII and those of Latin-1
// from 160 on) becomes '&', the entity's name and ';'; any other byte outside 32 to 127, except
// tab, CR and LF, becomes "&#" + its decimal value + ";".
core::String HtmlEncode(const core::String& text);

// The address with every "%version%" (case-insensitive) replaced by the HTML-encoded version.
core::String NotificationAddress(const core::String& address, const core::String& version);

}  // namespace engine
