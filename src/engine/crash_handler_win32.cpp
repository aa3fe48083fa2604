// The unhandled-exception filter.
#include "engine/crash_handler.h"
#include "core/win32.h"

#include "engine/worker_threads.h"

namespace engine {
namespace {

CrashHandler g_handler = nullptr;
DWORD g_main_thread = 0;
// The thread whose report is being made, 0 when none.
volatile LONG g_reporting_thread = 0;

// A stack overflow's filter runs on a moved stack: what it works on is kept here, not on the
// stack it leaves.
EXCEPTION_POINTERS* volatile g_overflow_pointers = nullptr;
volatile LONG g_overflow_result = 0;
volatile uintptr_t g_saved_stack = 0;
volatile uintptr_t g_moved_stack = 0;

constexpr uintptr_t kOverflowStackMove = 65536;

CrashRecord MakeRecord(const EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* exception = pointers->ExceptionRecord;
  const CONTEXT* context = pointers->ContextRecord;
  CrashRecord record;
  record.code = exception->ExceptionCode;
  record.address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(exception->ExceptionAddress));
  record.continuable = (exception->ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0;
  if (record.code == kExceptionAccessViolation) {
    if (exception->NumberParameters >= 1) record.write_access = exception->ExceptionInformation[0] == 1;
    if (exception->NumberParameters >= 2) {
      record.accessed_address = static_cast<uint32_t>(exception->ExceptionInformation[1]);
    }
  }
  CrashRegisters& r = record.registers;
  r.eflags = context->EFlags;
  r.eax = context->Eax;
  r.ebx = context->Ebx;
  r.ecx = context->Ecx;
  r.edx = context->Edx;
  r.edi = context->Edi;
  r.esi = context->Esi;
  r.eip = context->Eip;
  r.ebp = context->Ebp;
  r.esp = context->Esp;
  r.cs = context->SegCs;
  r.ds = context->SegDs;
  r.es = context->SegEs;
  r.fs = context->SegFs;
  r.gs = context->SegGs;
  r.ss = context->SegSs;
  return record;
}

LONG RunHandler(EXCEPTION_POINTERS* pointers) {
  const CrashRecord record = MakeRecord(pointers);
  return g_handler(record) == 1 ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH;
}

void ReportOverflow() { g_overflow_result = RunHandler(g_overflow_pointers); }

// Moves the stack pointer into the frames that overflowed (they are never resumed), reports
// there, and comes back. The move stops short of the stack's base, for a thread whose whole stack
// is smaller than the move. The callee keeps ebx, esi, edi and ebp; the old stack pointer is
// kept in process-wide storage.
__attribute__((noinline)) LONG ReportOnMovedStack() {
  volatile char here = 0;
  uintptr_t moved = reinterpret_cast<uintptr_t>(&here) + kOverflowStackMove;
  uintptr_t base;
  asm("movl %%fs:4, %0" : "=r"(base));  // the thread information block's StackBase
  if (moved > base - 256) moved = base - 256;
  g_moved_stack = moved & ~static_cast<uintptr_t>(15);
  void (*body)() = &ReportOverflow;
  asm volatile(
      "movl %%esp, %0\n\t"
      "movl %1, %%esp\n\t"
      "call *%2\n\t"
      "movl %0, %%esp\n\t"
      : "+m"(g_saved_stack)
      : "m"(g_moved_stack), "b"(body)
      : "eax", "ecx", "edx", "memory", "cc");
  return g_overflow_result;
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* pointers) {
  const DWORD code = pointers->ExceptionRecord->ExceptionCode;
  if (code == kExceptionBreakpoint || code == kExceptionSingleStep ||
      code == kExceptionNoncontinuable || code == kExceptionCompilerLanguage) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  // A second fault while this thread makes its report: the report code itself is broken, and
  // anything more it tries may fault again or hang; the process ends here.
  if (static_cast<DWORD>(g_reporting_thread) == GetCurrentThreadId()) {
    TerminateProcess(GetCurrentProcess(), code);
  }
  const DWORD self = GetCurrentThreadId();
  if (IsWorkerThread(self)) return EXCEPTION_EXECUTE_HANDLER;
  if (g_handler == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  if (InterlockedCompareExchange(&g_reporting_thread, static_cast<LONG>(self), 0) != 0) {
    return EXCEPTION_CONTINUE_SEARCH;  // another thread's report is being made
  }
  LONG result;
  if (code == kExceptionStackOverflow) {
    // The report's stack use will overwrite the chain's deeper frames: it is taken first.
    CaptureOverflowFrames(pointers->ContextRecord->Ebp, pointers->ContextRecord->Eip);
    g_overflow_pointers = pointers;
    result = ReportOnMovedStack();
    // Whatever the handler chose, what comes next would run on what is left of the overflowed
    // stack and can fail there (under Wine the system's own handling then ends the process with
    // exit code 0, as if nothing had happened): the process ends here with the exception's code.
    (void)result;
    TerminateProcess(GetCurrentProcess(), code);
  } else {
    result = RunHandler(pointers);
  }
  InterlockedExchange(&g_reporting_thread, 0);
  return result;
}

}  // namespace

void InstallCrashHandler(CrashHandler handler) {
  g_handler = handler;
  g_main_thread = GetCurrentThreadId();
  SetUnhandledExceptionFilter(&CrashFilter);
}

uint32_t MainThreadId() { return g_main_thread; }

}  // namespace engine
