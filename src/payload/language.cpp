// The language table holder and its lookup.
#include "payload/language.h"

namespace payload {

core::Vector<core::String>& LanguageTable() {
  static core::Vector<core::String> table;
  return table;
}

core::String LanguageString(int n) {
  const core::Vector<core::String>& table = LanguageTable();
  if (n < 0 || n >= table.Count()) return core::String();
  return table.At(n);
}

}  // namespace payload
