// The corrupt-installer error and the safe expansion of its text.
#include "payload/corrupt.h"

#include <cstdio>
#include <cstring>

#include "core/c_format.h"
#include "core/fatal.h"
#include "payload/language.h"
#include "payload/language_ids.h"

namespace payload {

const char kCorruptText[] =
    "This installation program is corrupt.  This is usually caused by a faulty download, but it "
    "can also be caused by a virus on your computer.  The installation cannot proceed.\r\n\r\n"
    "Delete the corrupted installer (to prevent caching), then re-download it.  If the problem "
    "persists, check your system for viruses.\r\n\r\nError code: %d";

core::String FormatCorruptText(const char* format, int code) {
  core::String out;
  if (format == nullptr) return out;
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      out.AppendChar(*p++);
      continue;
    }
    if (p[1] == '%') {
      out.AppendChar('%');
      p += 2;
      continue;
    }
    // One conversion: '%', flags, width, precision (digits only), length modifiers, type.
    const char* q = p + 1;
    char conversion[32];
    int n = 0;
    conversion[n++] = '%';
    while (*q != '\0' && std::strchr("-+ #0", *q) != nullptr) {
      if (n < 12) conversion[n++] = *q;
      ++q;
    }
    int digits = 0;
    while (*q >= '0' && *q <= '9') {
      if (digits++ < 4) conversion[n++] = *q;
      ++q;
    }
    if (*q == '.') {
      conversion[n++] = *q++;
      digits = 0;
      while (*q >= '0' && *q <= '9') {
        if (digits++ < 4) conversion[n++] = *q;
        ++q;
      }
    }
    while (*q != '\0' && std::strchr("hlLqjzt", *q) != nullptr) ++q;
    if (*q != '\0' && std::strchr("diuxXo", *q) != nullptr) {
      conversion[n++] = *q++;
      conversion[n] = '\0';
      char number[64];
      // The conversion is built here from digits, flags and one integer type only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      int written = core::FormatInto(number, sizeof(number), conversion, code);
#pragma GCC diagnostic pop
      if (written > 0)
        out.Append(number, written < static_cast<int>(sizeof(number))
                               ? written
                               : static_cast<int>(sizeof(number)) - 1);
      p = q;
      continue;
    }
    // Not a conversion that can take the code: keep the '%' and go on after it.
    out.AppendChar('%');
    ++p;
  }
  return out;
}

void ReportCorrupt(int code) {
  // The text is copied to the stack first so that nothing owned is alive when Fatal runs: a
  // fatal handler may leave it by a jump (the fuzz targets do) and no destructor would run.
  char message[4096];
  {
    core::String custom = LanguageString(kStringCorruptInstaller);
    core::String text = FormatCorruptText(custom.IsEmpty() ? kCorruptText : custom.Text(), code);
    int length = text.Length() < static_cast<int>(sizeof(message)) - 1
                     ? text.Length()
                     : static_cast<int>(sizeof(message)) - 1;
    std::memcpy(message, text.Text(), length);
    message[length] = '\0';
  }
  core::Fatal("%s", message);
}

}  // namespace payload
