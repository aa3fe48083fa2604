// The builder's threads on hosts with the C++ library's threads (see parallel_win32.cpp).
#include "builder/parallel.h"

#ifndef _WIN32
#include <unistd.h>

#include <thread>
#include <vector>

namespace builder {

unsigned ProcessorCount() {
  const unsigned n = std::thread::hardware_concurrency();
  // The library returns 0 when it cannot tell the count.
  return n > 0 ? n : 1;
}

uint64_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  // sysconf gives -1 on failure; the 0 returned here makes DefaultPackingBudget choose its 1 GiB.
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

void RunOnThreads(unsigned threads, void (*work)(void* context), void* context) {
  std::vector<std::thread> pool;
  // Counts from 1 because the calling thread also runs work, so 0 or 1 starts no thread.
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work, context);
  work(context);
  // Joining before returning lets callers keep context on their stack, as PackBlocks does.
  for (std::thread& t : pool) t.join();
}

}  // namespace builder
#endif
