// The builder's threads on hosts with the C++ library's threads (see parallel_win32.cpp).
#include "builder/parallel.h"

#ifndef _WIN32
#include <thread>
#include <vector>

namespace builder {

unsigned ProcessorCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

void RunOnThreads(unsigned threads, void (*work)(void* context), void* context) {
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work, context);
  work(context);
  for (std::thread& t : pool) t.join();
}

}  // namespace builder
#endif
