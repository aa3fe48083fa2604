// The out-of-memory handler, the memory-release objects and the plain block allocator.
//
// Every failed allocation reaches HandleOutOfMemory: Allocate/Reallocate loop through it, and
// operator new reaches it through the new-handler installed at static initialisation (on
// Windows operator new is replaced as well, so that the report names the requested size).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/c_format.h"
#include "core/fatal.h"

namespace core {
namespace {

constexpr int kReportBufferSize = 2048;
constexpr int kStackWords = 80;

const char kDefaultAdvice[] = "Make sure the hard drive is not full.";

bool g_out_of_memory_occurred = false;
int g_retry_counter = 0;
const char* g_advice = kDefaultAdvice;
MemoryRelease* g_releases = nullptr;  // most recently made first
bool g_new_mode = true;

// Copies kStackWords 32-bit words from the stack after pushing the two marker words
// 0x11223344 and 0x55667788, so that the copy starts with 0x55667788, 0x11223344.
void CopyStackWords(uint32_t* words) {
#if defined(__i386__)
  void* destination = words;
  int count = kStackWords;
  asm volatile(
      "pushl $0x11223344\n\t"
      "pushl $0x55667788\n\t"
      "movl %%esp, %%esi\n\t"
      "cld\n\t"
      "rep movsl\n\t"
      "addl $8, %%esp"
      : "+D"(destination), "+c"(count)
      :
      : "esi", "memory", "cc");
#elif defined(__x86_64__)
  // 32-bit pushes do not exist here: make room below the red zone and store the two words.
  void* destination = words;
  long count = kStackWords;
  asm volatile(
      "subq $136, %%rsp\n\t"
      "movl $0x55667788, (%%rsp)\n\t"
      "movl $0x11223344, 4(%%rsp)\n\t"
      "movq %%rsp, %%rsi\n\t"
      "cld\n\t"
      "rep movsl\n\t"
      "addq $136, %%rsp"
      : "+D"(destination), "+c"(count)
      :
      : "rsi", "memory", "cc");
#else
  words[0] = 0x55667788u;
  words[1] = 0x11223344u;
  for (int i = 2; i < kStackWords; ++i) words[i] = 0;
#endif
}

[[noreturn]] void ReportOutOfMemory(size_t requested) {
  char report[kReportBufferSize];
  const unsigned size = static_cast<unsigned>(requested);
  int used = FormatInto(
      report, sizeof(report),
      "%s.\r\nAdvice: %s\r\nRequested size = %u (0x%08X)\r\n\r\nStack contents:", "Out Of Memory",
      g_advice, size, size);
  if (used < 0) used = 0;
  uint32_t words[kStackWords];
  CopyStackWords(words);
  for (int i = 0; i < kStackWords && used < kReportBufferSize - 1; ++i) {
    int n = FormatInto(report + used, sizeof(report) - used, "%c%08X", i % 8 == 0 ? '\r' : ' ',
                          static_cast<unsigned>(words[i]));
    if (n < 0) break;
    used += n;
  }
  Fatal("%s", report);
}

// The run-time library's allocation-failure handler for operator new. The size of the failed
// request is not known here. HandleOutOfMemory returns only when a retry is due.
void NewHandler() { HandleOutOfMemory(0); }

struct InstallNewHandler {
  InstallNewHandler() { std::set_new_handler(&NewHandler); }
} g_install_new_handler;

}  // namespace

void SetMemoryAdvice(const char* text) { g_advice = text ? text : kDefaultAdvice; }

const char* MemoryAdvice() { return g_advice; }

bool OutOfMemoryOccurred() { return g_out_of_memory_occurred; }

MemoryRelease::MemoryRelease() : prev_(nullptr), next_(g_releases) {
  if (g_releases != nullptr) g_releases->prev_ = this;
  g_releases = this;
}

MemoryRelease::~MemoryRelease() {
  if (prev_ != nullptr) {
    prev_->next_ = next_;
  } else if (g_releases == this) {
    g_releases = next_;
  }
  if (next_ != nullptr) next_->prev_ = prev_;
}

bool HandleOutOfMemory(size_t requested) {
  g_out_of_memory_occurred = true;
  if (++g_retry_counter <= kMaxMemoryRetries) {
    bool freed = false;
    for (MemoryRelease* release = g_releases; release != nullptr;) {
      MemoryRelease* next = release->next_;  // FreeMemory may destroy the object itself
#if defined(__cpp_exceptions)
      try {
        if (release->FreeMemory()) freed = true;
      } catch (...) {
      }
#else
      // Built without exceptions (the Windows build): nothing can throw here.
      if (release->FreeMemory()) freed = true;
#endif
      release = next;
    }
    if (freed) return true;
  }
  ReportOutOfMemory(requested);
}

void* Allocate(size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    void* block = std::malloc(size);
    if (block != nullptr || !g_new_mode) return block;
    if (!HandleOutOfMemory(size)) return nullptr;
  }
}

void* Reallocate(void* block, size_t size) {
  if (block == nullptr) return Allocate(size);
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  for (;;) {
    void* moved = std::realloc(block, size);
    if (moved != nullptr || !g_new_mode) return moved;
    if (!HandleOutOfMemory(size)) return nullptr;
  }
}

void Free(void* block) { std::free(block); }

bool SetNewMode(bool call_handler) {
  bool previous = g_new_mode;
  g_new_mode = call_handler;
  return previous;
}

}  // namespace core

#ifdef _WIN32
// The engine's operator new, so that a failed object allocation reports its size. The other
// forms of the run-time library (arrays, no-throw) come through this one. A new-handler other
// than the library's own, installed later, is honoured; with none, the failure goes to the
// out-of-memory handler as well, since the engine is built without exceptions and a bad_alloc
// could not be caught anywhere.
void* operator new(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    void* block = std::malloc(size);
    if (block != nullptr) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr || handler == &core::NewHandler) {
      core::HandleOutOfMemory(size);
    } else {
      handler();
    }
  }
}
#endif
