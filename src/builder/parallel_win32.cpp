// The builder's threads on Windows: Win32 threads, each run waited for before RunOnThreads
// returns.
#include <vector>

#include "builder/parallel.h"
#include "core/handles_win32.h"

namespace builder {
namespace {

struct Run {
  void (*work)(void*);
  void* context;
};

DWORD WINAPI RunThread(void* parameter) {
  const Run* run = static_cast<const Run*>(parameter);
  run->work(run->context);
  return 0;
}

}  // namespace

unsigned ProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

uint64_t PhysicalMemory() {
  MEMORYSTATUSEX status;
  status.dwLength = sizeof(status);
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

void RunOnThreads(unsigned threads, void (*work)(void* context), void* context) {
  Run run{work, context};
  std::vector<core::KernelHandle> pool;
  for (unsigned t = 1; t < threads; ++t) {
    HANDLE thread = CreateThread(nullptr, 0, &RunThread, &run, 0, nullptr);
    if (thread == nullptr) break;  // the runs that started, and this one, do the work
    pool.emplace_back(thread);
  }
  work(context);
  for (core::KernelHandle& thread : pool) WaitForSingleObject(thread.Get(), INFINITE);
}

}  // namespace builder
