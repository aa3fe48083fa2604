// The packing threads' memory budget.
#include "builder/pack_budget.h"

#include <cstdlib>

#include "builder/parallel.h"

namespace builder {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kLargestDefault = uint64_t{1} << 30;
// Budgets above this many MiB (1 TiB) are taken as this.
constexpr uint64_t kLargestSetting = uint64_t{1} << 20;

}  // namespace

uint64_t DefaultPackingBudget(uint64_t physical_bytes) {
  if (physical_bytes == 0) return kLargestDefault;
  // With 2 GiB of memory this gives 512 MiB; from 4 GiB up the 1 GiB cap applies.
  const uint64_t quarter = physical_bytes / 4;
  return quarter < kLargestDefault ? quarter : kLargestDefault;
}

uint64_t PackingBudgetFrom(const char* variable, uint64_t physical_bytes) {
  if (variable != nullptr && *variable != '\0') {
    uint64_t mib = 0;
    const char* p = variable;
    // Stops at the first character that is not a digit, so a sign, space or unit suffix leaves p
    // short of the end and the default is used: "512" counts, "512M" does not.
    for (; *p >= '0' && *p <= '9'; ++p) {
      mib = mib * 10 + static_cast<uint64_t>(*p - '0');
      if (mib > kLargestSetting) mib = kLargestSetting + 1;  // saturates: no overflow
    }
    // Clamping before the multiplication keeps the product at 2^40 or less; zero falls through to
    // the default.
    if (*p == '\0' && mib > 0) return (mib < kLargestSetting ? mib : kLargestSetting) * kMiB;
  }
  return DefaultPackingBudget(physical_bytes);
}

uint64_t PackingMemoryBudget() {
  return PackingBudgetFrom(std::getenv(kPackingMemoryVariable), PhysicalMemory());
}

unsigned PackingThreads(unsigned processors, uint64_t per_thread_bytes, uint64_t budget) {
  uint64_t threads = processors > 0 ? processors : 1;
  if (per_thread_bytes > 0) {
    // For 8 MiB blocks at 26 bytes per byte, a 1 GiB budget fits 4 threads (1024 / 208). A block
    // larger than the budget still gets one.
    const uint64_t fit = budget / per_thread_bytes;
    if (fit < threads) threads = fit > 0 ? fit : 1;
  }
  return static_cast<unsigned>(threads);
}

}  // namespace builder
