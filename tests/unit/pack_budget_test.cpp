// The packing threads' memory budget: how many threads a budget holds, where the budget comes
// from, and that a budget which leaves one thread packs the same bytes as many threads.
#include "builder/pack_budget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "builder/lzma_packer.h"
#include "builder/packer.h"

namespace builder {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

struct ThreadCase {
  unsigned processors;
  uint64_t per_thread;
  uint64_t budget;
  unsigned expected;
};

TEST(PackBudget, ThreadsAreTheProcessorsThatTheBudgetHolds) {
  const ThreadCase cases[] = {
      {15, 26 * 8 * kMiB, kGiB, 4},     // 8 MiB blocks at the maximum level, the default budget
      {15, 26 * 8 * kMiB, 4 * kGiB, 15},  // a larger budget holds all processors
      {4, 1, kGiB, 4},                  // never more than the processors
      {15, 2 * kGiB, kGiB, 1},          // one thread even when none fits
      {15, 0, 0, 15},                   // nothing needed, nothing capped
      {0, kMiB, kGiB, 1},               // no processor reported: one thread
      {16, kGiB / 3, kGiB, 3},          // the budget is not exceeded by rounding up
  };
  for (const ThreadCase& c : cases) {
    EXPECT_EQ(PackingThreads(c.processors, c.per_thread, c.budget), c.expected)
        << c.processors << " " << c.per_thread << " " << c.budget;
  }
}

TEST(PackBudget, BudgetComesFromTheVariableOrAQuarterOfMemoryUpToOneGibibyte) {
  EXPECT_EQ(DefaultPackingBudget(0), kGiB);
  EXPECT_EQ(DefaultPackingBudget(23 * kGiB), kGiB);
  EXPECT_EQ(DefaultPackingBudget(2 * kGiB), 512 * kMiB);
  struct {
    const char* text;
    uint64_t expected;
  } const settings[] = {
      {"256", 256 * kMiB},
      {"1", kMiB},
      {"99999999999999999999", kMiB * kMiB},  // taken as 1 TiB, without overflow
      {nullptr, 512 * kMiB},  // unset, empty or not a positive number: the default
      {"", 512 * kMiB},
      {"0", 512 * kMiB},
      {"-5", 512 * kMiB},
      {"12x", 512 * kMiB},
      {" 12", 512 * kMiB},
  };
  for (const auto& s : settings) {
    EXPECT_EQ(PackingBudgetFrom(s.text, 2 * kGiB), s.expected) << (s.text ? s.text : "(unset)");
  }
}

void SetBudgetVariable(const char* value) {
#ifdef _WIN32
  _putenv_s(kPackingMemoryVariable, value != nullptr ? value : "");
#else
  if (value != nullptr) {
    setenv(kPackingMemoryVariable, value, 1);
  } else {
    unsetenv(kPackingMemoryVariable);
  }
#endif
}

std::string Data(int n, uint32_t seed) {
  std::string out;
  uint32_t x = seed;
  for (int i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    out.push_back(i % 512 < 200 ? static_cast<char>('A' + (x >> 28)) : static_cast<char>(x >> 24));
  }
  return out;
}

TEST(PackBudget, OneThreadBudgetPacksTheSameBytes) {
  std::vector<std::string> data;
  for (int i = 0; i < 6; ++i) data.push_back(Data(40000 + 777 * i, 5 + i));
  std::vector<BlockSpan> spans;
  std::vector<LzmaBlockSpan> lzma_spans;
  for (const std::string& d : data) {
    spans.push_back({d.data(), static_cast<int>(d.size())});
    lzma_spans.push_back({d.data(), static_cast<int>(d.size()), true});
  }
  const char* before = std::getenv(kPackingMemoryVariable);
  const std::string saved = before != nullptr ? before : "";
  SetBudgetVariable("1");  // 1 MiB: one parse of these blocks at a time
  ASSERT_EQ(PackingMemoryBudget(), kMiB);
  const std::vector<core::String> narrow = PackBlocks(spans, PackLevel::kMaximum);
  const std::vector<core::String> narrow_lzma = PackLzmaBlocks(lzma_spans, PackLevel::kMaximum);
  SetBudgetVariable("100000");
  const std::vector<core::String> wide = PackBlocks(spans, PackLevel::kMaximum, 6);
  const std::vector<core::String> wide_lzma = PackLzmaBlocks(lzma_spans, PackLevel::kMaximum);
  SetBudgetVariable(before != nullptr ? saved.c_str() : nullptr);
  ASSERT_EQ(narrow.size(), data.size());
  ASSERT_EQ(narrow_lzma.size(), data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    EXPECT_TRUE(narrow[i] == wide[i]) << i;
    EXPECT_TRUE(narrow_lzma[i] == wide_lzma[i]) << i;
    EXPECT_GT(narrow[i].Length(), 8);
  }
}

}  // namespace
}  // namespace builder
