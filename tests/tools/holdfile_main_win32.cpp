// holdfile PATH [MILLISECONDS]: a test-only helper that keeps a file open with share mode 0 (no
// other opener may read, write or delete it), so that tests see a file locked by a SECOND process.
// Creates the file when it is missing, prints "ready" once it holds the file, and lets it go after
// MILLISECONDS (default: no limit) or as soon as its standard input closes, whichever comes first.
// Exit code 0, or 1 (after "failed <error>") when the file cannot be opened.
#include "core/win32.h"

#include <cstdio>
#include <cstdlib>

namespace {

HANDLE g_input_closed = nullptr;

// Reads standard input until it ends, then signals.
DWORD WINAPI WatchInput(void*) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[64];
  DWORD got = 0;
  while (input != nullptr && input != INVALID_HANDLE_VALUE &&
         ReadFile(input, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
  }
  SetEvent(g_input_closed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: holdfile PATH [MILLISECONDS]\n");
    return 2;
  }
  const DWORD wait_ms =
      argc > 2 ? static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)) : INFINITE;
  const HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("failed %lu\n", static_cast<unsigned long>(GetLastError()));
    std::fflush(stdout);
    return 1;
  }
  g_input_closed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::printf("ready\n");
  std::fflush(stdout);
  const HANDLE watcher = CreateThread(nullptr, 0, &WatchInput, nullptr, 0, nullptr);
  WaitForSingleObject(g_input_closed, wait_ms);
  CloseHandle(file);
  if (watcher != nullptr) CloseHandle(watcher);
  return 0;
}
