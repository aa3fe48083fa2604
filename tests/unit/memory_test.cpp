#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "core/fatal.h"
#include "unit/fatal_line.h"

// A failed allocation must come back as null so that the engine's handler sees it; the host
// sanitizer would otherwise stop the process itself.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace core {
namespace {

// Larger than any address space: every allocation of it fails at once. Read through a volatile
// so that the compiler does not reject the size itself.
volatile size_t huge_size = static_cast<size_t>(-1) - 4095;  // printed as %u: 4294963200
#define kHuge (static_cast<size_t>(huge_size))

class CountingRelease : public MemoryRelease {
 public:
  explicit CountingRelease(int successes) : successes_(successes) {}
  bool FreeMemory() override {
    ++calls_;
    if (successes_ < 0) return true;
    if (successes_ == 0) return false;
    --successes_;
    return true;
  }
  int calls() const { return calls_; }

 private:
  int successes_;  // < 0: always succeeds
  int calls_ = 0;
};

#if defined(__cpp_exceptions)
class ThrowingRelease : public MemoryRelease {
 public:
  bool FreeMemory() override { throw std::runtime_error("ignored"); }
};
#endif

// Writes the report on one line (CR and LF made visible) and checks the shape of the stack
// dump: 80 words of eight hex digits, a CR before words 0, 8, 16, ... and a blank otherwise.
void ReportHandler(const char* message) {
  test_support::WriteFatalLine("report: ", message, "\n");

  const char* dump = std::strstr(message, "Stack contents:");
  int words = 0;
  bool shape = dump != nullptr;
  if (dump != nullptr) {
    const char* p = dump + std::strlen("Stack contents:");
    for (; *p != '\0'; p += 9, ++words) {
      char expected_lead = words % 8 == 0 ? '\r' : ' ';
      if (p[0] != expected_lead || std::strspn(p + 1, "0123456789ABCDEF") < 8) {
        shape = false;
        break;
      }
    }
  }
  std::fprintf(stderr, "dump words=%d shape=%s oom=%d\n", words, shape ? "ok" : "bad",
               OutOfMemoryOccurred() ? 1 : 0);
}

TEST(Memory, AllocateReallocateFree) {
  char* zero = static_cast<char*>(Allocate(0));
  ASSERT_NE(zero, nullptr);
  char* other_zero = static_cast<char*>(Allocate(0));
  EXPECT_NE(zero, other_zero);
  Free(zero);
  Free(other_zero);

  char* block = static_cast<char*>(Reallocate(nullptr, 4));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "abcd", 4);
  block = static_cast<char*>(Reallocate(block, 100000));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, "abcd", 4), 0);
  EXPECT_EQ(Reallocate(block, 0), nullptr);  // freed; ASan reports a leak otherwise
  Free(nullptr);
}

TEST(Memory, NewModeOffReturnsNullWithoutHandler) {
  CountingRelease release(-1);
  EXPECT_TRUE(SetNewMode(false));
  EXPECT_EQ(Allocate(kHuge), nullptr);
  char* block = static_cast<char*>(Allocate(8));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "kept", 5);
  EXPECT_EQ(Reallocate(block, kHuge), nullptr);
  EXPECT_STREQ(block, "kept");  // the old block stays valid
  EXPECT_FALSE(SetNewMode(true));
  Free(block);
  EXPECT_EQ(release.calls(), 0);
}

TEST(Memory, HandlerAsksEveryReleaseAndRetriesWhenOneFreed) {
  CountingRelease refuses(0);
#if defined(__cpp_exceptions)
  ThrowingRelease throws;  // its exception is ignored (only where the library has exceptions)
#endif
  CountingRelease frees(1);
  {
    CountingRelease destroyed(-1);  // unregisters itself: never asked
  }
  EXPECT_TRUE(HandleOutOfMemory(64));
  EXPECT_TRUE(OutOfMemoryOccurred());
  EXPECT_EQ(refuses.calls(), 1);
  EXPECT_EQ(frees.calls(), 1);
}

TEST(MemoryDeathTest, FailedAllocateRetriesThenReports) {
  // Two retries are granted by the release object; the third failure reports.
  EXPECT_EXIT(
      {
        SetFatalHandler(&ReportHandler);
        CountingRelease release(2);
        void* block = Allocate(kHuge);
        std::fprintf(stderr, "returned %p\n", block);
      },
      ::testing::ExitedWithCode(1),
      "report: Out Of Memory\\.<CR><LF>Advice: Make sure the hard drive is not full\\.<CR><LF>"
      "Requested size = 4294963200 \\(0xFFFFF000\\)<CR><LF><CR><LF>Stack contents:"
      "<CR>55667788 11223344 ");
}

TEST(MemoryDeathTest, ReportHasEightyWordsAndAdvice) {
  EXPECT_EXIT(
      {
        SetFatalHandler(&ReportHandler);
        SetMemoryAdvice("Close other programs.");
        Reallocate(Allocate(16), kHuge);
      },
      ::testing::ExitedWithCode(1),
      "Advice: Close other programs\\..*\ndump words=80 shape=ok oom=1");
}

// On Windows the engine's operator new names the requested size; elsewhere the run-time
// library's new-handler does not learn it.
#ifdef _WIN32
const char kNewReport[] = "report: Out Of Memory\\.<CR><LF>Advice: .*Requested size = 4294963200 ";
#else
const char kNewReport[] = "report: Out Of Memory\\.<CR><LF>Advice: .*Requested size = 0 ";
#endif

TEST(MemoryDeathTest, FailedOperatorNewReachesHandler) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's operator new ends the process itself and never calls a "
                  "new-handler; covered by the Windows and unsanitized builds";
#endif
  EXPECT_EXIT(
      {
        SetFatalHandler(&ReportHandler);
        void* volatile block = ::operator new(kHuge);
        std::fprintf(stderr, "returned %p\n", block);
      },
      ::testing::ExitedWithCode(1), kNewReport);
}

int g_retries = 0;
void RetryCountHandler(const char* message) { std::fprintf(stderr, "retries=%d\n", g_retries); }

TEST(MemoryDeathTest, RetriesEndAfterFiftyThousand) {
  // The retry counter lives for the whole process: a fresh process starts it at zero.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetFatalHandler(&RetryCountHandler);
        CountingRelease release(-1);
        while (HandleOutOfMemory(1)) ++g_retries;
      },
      ::testing::ExitedWithCode(1), "^retries=50000\n$");
}

}  // namespace
}  // namespace core
