// The crash report: the record the exception filter fills, the loaded modules, the names of the
// exception codes, and the report text built from plain records. Everything here is pure; what
// gathers the records from the running process (the modules, the system lines, the stack walk
// through dbghelp) is in crash_gather_win32.cpp.
#pragma once

#include <cstdint>

#include "core/string.h"
#include "core/vector.h"

namespace engine {

// Exception codes that the filter and the report treat by name.
constexpr uint32_t kExceptionAccessViolation = 0xC0000005;
constexpr uint32_t kExceptionBreakpoint = 0x80000003;
constexpr uint32_t kExceptionSingleStep = 0x80000004;
constexpr uint32_t kExceptionNoncontinuable = 0xC0000025;
constexpr uint32_t kExceptionStackOverflow = 0xC00000FD;
constexpr uint32_t kExceptionCompilerLanguage = 0xE06D7363;

// The thread context's registers, in the order the report prints them.
struct CrashRegisters {
  uint32_t eflags = 0;
  uint32_t eax = 0;
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
  uint32_t edi = 0;
  uint32_t esi = 0;
  uint32_t eip = 0;
  uint32_t ebp = 0;
  uint32_t esp = 0;
  uint32_t cs = 0;
  uint32_t ds = 0;
  uint32_t es = 0;
  uint32_t fs = 0;
  uint32_t gs = 0;
  uint32_t ss = 0;
};

// What the exception filter hands to the crash handler.
struct CrashRecord {
  uint32_t code = 0;
  uint32_t address = 0;           // of the faulting instruction
  uint32_t accessed_address = 0;  // access violation with 2 or more parameters, else 0
  bool continuable = false;       // the non-continuable flag is clear
  bool write_access = false;      // access violation with 1 or more parameters, and a write
  CrashRegisters registers;
};

// One loaded module of the process.
struct ProcessModule {
  core::String path;       // full path
  core::String base_name;  // file name
  uint32_t base = 0;
  uint32_t size = 0;  // bytes
};

// The text of an exception code from the table of known codes, "" for any other code.
const char* ExceptionName(uint32_t code);

// Sorts a module list by base address, ascending.
void SortModulesByBase(core::Vector<ProcessModule>* modules);
// The first module whose range (base to base + size - 1) holds the address; null when none.
const ProcessModule* ModuleContaining(const core::Vector<ProcessModule>& modules,
                                      uint32_t address);

// The process's times in milliseconds.
struct ProcessTimes {
  int64_t elapsed_ms = 0;  // since the process started
  int64_t kernel_ms = 0;
  int64_t user_ms = 0;
};

// The system lines of the report.
struct CrashSystemLines {
  core::String windows_name;
  core::String browser_version;  // the installed Internet Explorer's version
  core::String language;         // the user's language name
  uint32_t locale = 0;           // the user's default locale identifier
  uint32_t code_page = 0;        // the system's ANSI code page
};

// Everything the report text is made of.
struct CrashReportInputs {
  CrashRecord record;
  core::String application_name;
  core::Vector<ProcessModule> modules;  // sorted by base; empty when unknown
  uint32_t thread_id = 0;
  uint32_t main_thread_id = 0;
  bool has_times = false;
  ProcessTimes times;
  CrashSystemLines system;
  bool out_of_memory_occurred = false;
  core::String call_stack;  // the stack walk's lines (WalkStack)
};

// The report: exception, product, code and address, the modules that hold the address, for an
// access violation the kind of access and the address accessed, the threads, the process times
// when known, the system lines, the out-of-memory note, the registers, the module list and the
// call stack, with CR-LF line ends and every hexadecimal number as 8 upper-case digits.
core::String FormatCrashReport(const CrashReportInputs& inputs);

// What the stack walk needs of the process: reading memory and naming addresses.
class StackMemory {
 public:
  virtual ~StackMemory() = default;
  // Reads the two 32-bit words at address (the saved frame pointer and the return address);
  // false when any of the 8 bytes is not readable.
  virtual bool ReadFrame(uint32_t address, uint32_t* saved_frame, uint32_t* return_address) = 0;
  // The symbol name of an address, empty when it cannot be named.
  virtual core::String SymbolName(uint32_t address) = 0;
};

// The most frames the walk writes.
constexpr int kMaxStackFrames = 128;

// Walks the frame-pointer chain from frame pointer ebp and instruction eip and appends one line
// per frame to *out as it goes (a walk cut short keeps the lines written so far):
// "frame return-address module[ symbol]" and CR-LF, the module's base name in lower case (empty
// when no module holds the address). The walk ends after 128 frames, at a return address of 0,
// at a frame pointer that is not a multiple of 4, or after a frame whose 8 bytes are unreadable.
// The name "CoInitializeEx" in the installer's own executable (own_module, lower case) is an
// export that stands nearest to an address in the program, not its function: it is left out.
void WalkStack(uint32_t ebp, uint32_t eip, const core::Vector<ProcessModule>& modules,
               const core::String& own_module, StackMemory* memory, core::String* out);

// The frame chain's words as WalkStack would read them, taken before the report's own use of the
// stack can overwrite them: after a stack overflow the report runs in the frames that
// overflowed, which hold the chain's deeper part.
struct FrameCapture {
  int count = 0;
  uint32_t frame[kMaxStackFrames] = {};
  uint32_t saved_frame[kMaxStackFrames] = {};
  uint32_t return_address[kMaxStackFrames] = {};
};
// Reads the chain from ebp and eip with the stopping rules of WalkStack into *capture (symbols
// are not looked up).
void CaptureFrames(uint32_t ebp, uint32_t eip, StackMemory* memory, FrameCapture* capture);

// A StackMemory whose frames come from a capture (a frame not in it is unreadable) and whose
// symbols come from another StackMemory.
class CapturedStack : public StackMemory {
 public:
  CapturedStack(const FrameCapture& capture, StackMemory* symbols)
      : capture_(capture), symbols_(symbols) {}
  bool ReadFrame(uint32_t address, uint32_t* saved_frame, uint32_t* return_address) override;
  core::String SymbolName(uint32_t address) override { return symbols_->SymbolName(address); }

 private:
  const FrameCapture& capture_;
  StackMemory* symbols_;
};

#ifdef _WIN32
// Takes the faulting thread's frame chain into process-wide storage before a stack-overflow
// report moves onto the frames that hold it; BuildCrashReport of a stack overflow then walks
// the capture. Uses little stack.
void CaptureOverflowFrames(uint32_t ebp, uint32_t eip);

// The process's loaded modules sorted by base: from the tool-help snapshot (kernel32, looked up
// by name), else from psapi.dll (loaded from the system folder); empty when both fail.
core::Vector<ProcessModule> ListModules();
// The two sources, each appending the modules in the order the system gives them; false (and
// perhaps some modules appended) when the source is missing, fails or lists nothing.
bool ListToolHelpModules(core::Vector<ProcessModule>* modules);
bool ListPsapiModules(core::Vector<ProcessModule>* modules);

// The report of a crash on the calling thread: gathers the modules, the thread ids, the
// process times, the system lines and the stack walk (through dbghelp.dll from the system
// folder when it is there; any fault during the walk ends it) and formats them.
core::String BuildCrashReport(const CrashRecord& record);
#endif

}  // namespace engine
