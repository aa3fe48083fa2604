// For death tests: a fatal text written to stderr as one line, so that an expectation can match
// it (death-test output is matched line by line on Windows).
#pragma once

#include <cstdio>

namespace test_support {

// Writes prefix, the message with CR and LF shown as <CR> and <LF>, then suffix.
inline void WriteFatalLine(const char* prefix, const char* message, const char* suffix) {
  std::fputs(prefix, stderr);
  for (const char* p = message; *p != '\0'; ++p) {
    if (*p == '\r') {
      std::fputs("<CR>", stderr);
    } else if (*p == '\n') {
      std::fputs("<LF>", stderr);
    } else {
      std::fputc(*p, stderr);
    }
  }
  std::fputs(suffix, stderr);
}

}  // namespace test_support
