// The one comparison of version texts, used for installed files and for an existing installation.
#pragma once

#include "core/string.h"

namespace core {

// Compares two version texts: each is a list of integers, one per run of digits (every '.' before
// the text's first digit adds a 0), every other byte separating runs, and a letter remembered as
// the suffix (the last one wins). Components compare as integers of any length (leading zeros do
// not count, a run of any number of digits never overflows); when one list ends first, the longer
// is newer; with equal lists the suffix bytes decide (none sorts first). Returns -1 when a is older
// than b, 0 when equal, 1 when a is newer.
int CompareVersions(const String& a, const String& b);

}  // namespace core
