// The fault guard (see the header).
#include "core/fault_guard.h"

#include "core/win32.h"

namespace core {
namespace {

// A frame of its own is put at the head of the thread's exception-handler chain
// (the list that the thread information block starts), so that the handlers of the code called
// inside the guard come first: a system library that catches its own faults (probing a pointer,
// say) goes on undisturbed, and only a fault that nobody inside handles reaches the guard, which
// jumps back to the guard point. A jump skips the frames of the faulting code, so the chain head
// is restored to what it was when the guard started.
bool IsProcessorFault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_STACK_OVERFLOW:
      return true;
    default:
      return false;
  }
}

// The registration record must come first: the system hands its address to the handler.
struct GuardFrame {
  EXCEPTION_REGISTRATION_RECORD record;
  void* jump[5];
};

EXCEPTION_DISPOSITION NTAPI GuardHandler(EXCEPTION_RECORD* exception, void* frame, CONTEXT*,
                                           void*) {
  constexpr DWORD kUnwinding = 0x2 | 0x4;  // EXCEPTION_UNWINDING, EXCEPTION_EXIT_UNWIND
  if ((exception->ExceptionFlags & kUnwinding) != 0 ||
      !IsProcessorFault(exception->ExceptionCode)) {
    return ExceptionContinueSearch;
  }
  __builtin_longjmp(static_cast<GuardFrame*>(frame)->jump, 1);
}

// The thread information block, through its self pointer at fs:0x18 (NtCurrentTeb's own read, in
// a form the compiler's bounds analysis does not misread).
NT_TIB* ThreadBlock() {
  NT_TIB* block;
  asm volatile("movl %%fs:0x18, %0" : "=r"(block));
  return block;
}

}  // namespace

__attribute__((noinline)) bool CallWithFaultGuard(void (*fn)(void* context), void* context) {
  GuardFrame frame;
  NT_TIB* thread = ThreadBlock();
  frame.record.Next = thread->ExceptionList;
  frame.record.Handler = &GuardHandler;
  if (__builtin_setjmp(frame.jump) == 0) {
    thread->ExceptionList = &frame.record;
    fn(context);
    thread->ExceptionList = frame.record.Next;
    return true;
  }
  ThreadBlock()->ExceptionList = frame.record.Next;
  return false;
}

}  // namespace core
