// How many blocks the builder packs at once: as many as there are processors, but no more than
// a memory budget holds, since each packing thread needs memory in proportion to its block. The
// thread count never changes a packed byte (each block is packed on its own), only the time.
#pragma once

#include <cstdint>

namespace builder {

// The environment variable that sets the budget in MiB (a positive decimal number).
constexpr char kPackingMemoryVariable[] = "VANTORELL_BUILD_MEMORY_MIB";

// The budget when none is set: the smaller of 1 GiB and a quarter of the physical memory
// (physical_bytes; 0 when unknown, which gives 1 GiB).
uint64_t DefaultPackingBudget(uint64_t physical_bytes);

// The budget from the text of kPackingMemoryVariable (null or not a positive number of MiB: the
// default for physical_bytes).
uint64_t PackingBudgetFrom(const char* variable, uint64_t physical_bytes);

// The budget for this process: kPackingMemoryVariable, else the default for PhysicalMemory().
uint64_t PackingMemoryBudget();

// The threads to pack with: at most processors, at most as many as budget / per_thread_bytes,
// and at least 1.
unsigned PackingThreads(unsigned processors, uint64_t per_thread_bytes, uint64_t budget);

}  // namespace builder
