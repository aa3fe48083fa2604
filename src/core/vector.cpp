// Out-of-line parts of Vector: the readable element type name and the index fatal.
#include "core/vector.h"

#include <cstring>

namespace core {
namespace vector_internal {

void ReadableTypeName(const char* pretty_function, char* out, int size) {
  const char* name = std::strstr(pretty_function, "T = ");
  int used = 0;
  if (name != nullptr) {
    name += 4;
    int depth = 0;
    for (const char* p = name; *p != '\0' && used < size - 1; ++p) {
      if (*p == '<' || *p == '(' || *p == '[') ++depth;
      if ((*p == ']' || *p == ';') && depth == 0) break;
      if (*p == '>' || *p == ')' || *p == ']') --depth;
      if (std::strncmp(p, "core::", 6) == 0) {
        p += 5;
        continue;
      }
      out[used++] = *p;
    }
  }
  if (used == 0) {
    std::strncpy(out, "?", size);
    used = 1;
  }
  out[used] = '\0';
}

void IndexFatal(const char* type_name, int index, int max_index) {
  Fatal("Vector<%s>[%d]\r\nmax_index = %d", type_name, index, max_index);
}

}  // namespace vector_internal
}  // namespace core
