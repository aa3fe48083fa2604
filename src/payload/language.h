// The language table: the texts of the current language, by string number.
#pragma once

#include "core/string.h"
#include "core/vector.h"

namespace payload {

// The process-wide texts of the current language, indexed by string number. Empty until the
// settings reader fills it from the payload; it lives until the process ends.
core::Vector<core::String>& LanguageTable();

// Text n of the current language; the empty text when n lies outside the table.
core::String LanguageString(int n);

}  // namespace payload
