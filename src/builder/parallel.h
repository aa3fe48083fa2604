// The builder's threads: the processor count and a run of one routine on several threads at once.
// Host builds use the C++ library's threads; the Windows build uses Win32 threads (its compiler's
// C++ library is the win32-threads flavour, which has no std::thread).
#pragma once

#include <cstdint>

namespace builder {

// The number of processors the system reports; at least 1.
unsigned ProcessorCount();

// The physical memory the system reports, in bytes; 0 when it is not known.
uint64_t PhysicalMemory();

// Runs work(context) on threads threads at once, the calling thread being one of them, and
// returns when every run has returned. threads <= 1 (or a thread that cannot be started) runs it
// on the calling thread only; work must therefore share out its items itself (for example
// through an atomic counter), so that any number of runs completes them all.
void RunOnThreads(unsigned threads, void (*work)(void* context), void* context);

}  // namespace builder
