// The guards of function-local statics (the C++ ABI's __cxa_guard_acquire/release/abort), for
// the engine built without exceptions. The C++ library's own guards throw on a recursive
// initialisation, and only through them would the engine link the whole exception machinery
// (unwinder, personality routine, exception allocation); these report that fault through the
// fatal path instead. Initialisation stays thread-safe: one thread initialises, any other that
// comes meanwhile waits until it has finished (or given up, when an initialiser does not return).
//
// The guard object is 64 bits: byte 0 is set once the object is initialised (the compiler's
// inline test reads it), byte 1 while an initialisation is under way, bytes 4-7 hold the id of
// the thread doing it.
#include <cstdint>
#include <cstring>

#include "core/fatal.h"
#include "core/win32.h"

namespace core {
namespace {

// One lock for all guards: initialisations are rare and short.
volatile LONG g_guard_lock = 0;

void Lock() {
  while (InterlockedExchange(&g_guard_lock, 1) != 0) Sleep(0);
}

void Unlock() { InterlockedExchange(&g_guard_lock, 0); }

unsigned char* Bytes(void* guard) { return static_cast<unsigned char*>(guard); }

DWORD Owner(void* guard) {
  DWORD owner;
  memcpy(&owner, Bytes(guard) + 4, sizeof owner);
  return owner;
}

}  // namespace
}  // namespace core

extern "C" int __cxa_guard_acquire(uint64_t* guard) {
  unsigned char* b = core::Bytes(guard);
  if (__atomic_load_n(&b[0], __ATOMIC_ACQUIRE) != 0) return 0;
  const DWORD self = GetCurrentThreadId();
  for (;;) {
    core::Lock();
    if (b[0] != 0) {
      core::Unlock();
      return 0;
    }
    if (b[1] == 0) {
      b[1] = 1;
      memcpy(b + 4, &self, sizeof self);
      core::Unlock();
      return 1;
    }
    const DWORD owner = core::Owner(guard);
    core::Unlock();
    // The initialiser of this object needs the object itself: it could never finish.
    if (owner == self) FATAL_HERE();
    Sleep(1);
  }
}

extern "C" void __cxa_guard_release(uint64_t* guard) {
  unsigned char* b = core::Bytes(guard);
  core::Lock();
  b[1] = 0;
  __atomic_store_n(&b[0], 1, __ATOMIC_RELEASE);
  core::Unlock();
}

extern "C" void __cxa_guard_abort(uint64_t* guard) {
  unsigned char* b = core::Bytes(guard);
  core::Lock();
  b[1] = 0;
  core::Unlock();
}
