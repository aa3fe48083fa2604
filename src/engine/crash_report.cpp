// The crash report's text from its plain records, the exception names and the stack walk.
#include "engine/crash_report.h"

#include "core/date.h"

namespace engine {
namespace {

// The text points to a string literal, so ExceptionName can hand it out for the life of the
// program and nobody frees it.
struct ExceptionNameRow {
  uint32_t code;
  const char* text;
};

// Searched in this order.
constexpr ExceptionNameRow kExceptionNames[] = {
    {0xC0000005, "Illegal memory access."},
    {0xC000008C, "Array element is out of bounds."},
    {0x80000003, "Breakpoint encountered."},
    {0x80000002, "Misaligned memory access."},
    {0xC000008D, "One of the operands in a floating-point operation is denormal (too small to represent)."},
    {0xC000008E, "Floating-point division by zero."},
    {0xC000008F, "Floating-point operation cannot be represented exactly as a decimal fraction."},
    {0xC0000090, "Invalid floating point operation."},
    {0xC0000091, "The exponent of a floating-point operation is greater than the magnitude allowed by the corresponding type."},
    {0xC0000092, "The stack overflowed or underflowed as the result of a floating-point operation."},
    {0xC0000093, "The exponent of a floating-point operation is less than the magnitude allowed by the corresponding type."},
    {0xC000001D, "Invalid instruction executed."},
    {0xC0000006, "Failed to load page into physical memory."},
    {0xC0000094, "Integer divide by zero."},
    {0xC0000095, "Integer overflow."},
    {0xC0000026, "An exception handler returned an invalid disposition."},
    {0xC0000025, "Cannot continue after a noncontinuable exception occurred."},
    {0xC0000096, "Attempt to execute a privileged instruction."},
    {0x80000004, "Single step."},
    {0xC00000FD, "Stack overflow."},
    {0xC000013A, "Ctrl+C pressed."},
    {0x80000001, "Memory Allocated as PAGE_GUARD by VirtualAlloc() was accessed."},
    {0xC0000017, "Called by HeapAlloc() if you specify HEAP_GENERATE_EXCEPTIONS and there is no memory or heap corruption."},
    {0xC015000F, "The activation context being deactivated is not the most recently activated one."},
    {0xE06D7363, "Visual C++ structured exception handling."},
};

// Pads with zeros to 8 digits, so 0x1F becomes 0000001F and the columns of the module list and the
// call stack line up.
void AppendHex(core::String* out, uint32_t value) {
  out->AppendFormat("%08X", static_cast<unsigned>(value));
}

}  // namespace

// Never returns null, so the result can be appended directly. For an unlisted code the report's
// first line ends after "Exception: " and the number in "Exception code: " identifies it.
const char* ExceptionName(uint32_t code) {
  for (const ExceptionNameRow& row : kExceptionNames) {
    if (row.code == code) return row.text;
  }
  return "";
}

void SortModulesByBase(core::Vector<ProcessModule>* modules) {
  modules->Sort([](const ProcessModule& a, const ProcessModule& b) { return a.base < b.base; });
}

// Scans from the front and does not need a sorted list. With base 00400000 and size 1000 hex,
// address 00400FFF has offset FFF and is inside, while 00401000 has offset 1000 and is not. A
// module of size 0 holds nothing. The pointer refers to an element of the caller's vector, so it
// must not be used after that vector changes.
const ProcessModule* ModuleContaining(const core::Vector<ProcessModule>& modules,
                                      uint32_t address) {
  // An address below the base has to be refused first: the unsigned subtraction would wrap for it.
  for (const ProcessModule& module : modules) {
    // base + size - 1 computed without overflow: the offset from the base is below the size.
    if (address >= module.base && address - module.base < module.size) return &module;
  }
  return nullptr;
}

core::String FormatCrashReport(const CrashReportInputs& in) {
  const CrashRecord& record = in.record;
  core::String out;
  out.Append("Exception: ");
  out.Append(ExceptionName(record.code));
  out.Append("\r\n\r\nProduct: ");
  out.Append(in.application_name);
  out.Append("\r\nException code: ");
  AppendHex(&out, record.code);
  out.Append("\r\nAddress: ");
  AppendHex(&out, record.address);
  out.Append("\r\n");
  // Unlike ModuleContaining this does not stop at the first hit, so overlapping ranges would each
  // give a line. An address outside every module gives none.
  for (const ProcessModule& module : in.modules) {
    if (record.address >= module.base && record.address - module.base < module.size) {
      out.Append("Module: ");
      out.Append(module.base_name);
      out.Append("\r\n");
    }
  }
  // The record keeps its defaults in these two fields for other exceptions, and printing them
  // there would show a read of address 0 that never happened.
  if (record.code == kExceptionAccessViolation) {
    out.Append("Read/write: ");
    out.Append(record.write_access ? "write" : "read");
    out.Append("\r\nMemory address: ");
    AppendHex(&out, record.accessed_address);
    out.Append("\r\n");
  }
  out.AppendFormat("Thread ID: %u  Main Thread: %u\r\n", static_cast<unsigned>(in.thread_id),
                   static_cast<unsigned>(in.main_thread_id));
  if (in.has_times) {
    out.Append("Process/kernel/user time: ");
    out.Append(core::FormatDurationMilliseconds(in.times.elapsed_ms));
    out.Append(" / ");
    out.Append(core::FormatDurationMilliseconds(in.times.kernel_ms));
    out.Append(" / ");
    out.Append(core::FormatDurationMilliseconds(in.times.user_ms));
    out.Append("\r\n");
  }
  out.Append("OS: ");
  out.Append(in.system.windows_name);
  out.Append("\r\nIE: ");
  out.Append(in.system.browser_version);
  out.Append("\r\nLanguage: ");
  out.Append(in.system.language);
  // The locale is not padded like the other hexadecimal numbers: 1033 prints as 0x409.
  out.AppendFormat("\r\nLocale: 0x%X  Codepage: %u\r\n", static_cast<unsigned>(in.system.locale),
                   static_cast<unsigned>(in.system.code_page));
  if (in.out_of_memory_occurred) out.Append("A previous out-of-memory condition occurred.\r\n");

  const CrashRegisters& r = record.registers;
  // Each label starts with the CR-LF that ends the line before it, and the first one also sets the
  // heading. The last register line is therefore left open, and whatever is appended next must
  // begin with a CR-LF.
  const struct {
    const char* label;
    uint32_t value;
  } registers[] = {
      {"\r\nCPU Registers:\r\nFlags: ", r.eflags}, {"\r\n  EAX: ", r.eax}, {"\r\n  EBX: ", r.ebx},
      {"\r\n  ECX: ", r.ecx}, {"\r\n  EDX: ", r.edx}, {"\r\n  EDI: ", r.edi},
      {"\r\n  ESI: ", r.esi}, {"\r\n  EIP: ", r.eip}, {"\r\n  EBP: ", r.ebp},
      {"\r\n  ESP: ", r.esp}, {"\r\n   CS: ", r.cs}, {"\r\n   DS: ", r.ds},
      {"\r\n   ES: ", r.es}, {"\r\n   FS: ", r.fs}, {"\r\n   GS: ", r.gs},
      {"\r\n   SS: ", r.ss},
  };
  for (const auto& row : registers) {
    out.Append(row.label);
    AppendHex(&out, row.value);
  }
  if (!in.modules.IsEmpty()) {
    out.Append("\r\n\r\nModules:\r\n");
    for (const ProcessModule& module : in.modules) {
      AppendHex(&out, module.base);
      out.Append(" ");
      // The address of the module's last byte, not the one after it: base 00400000 with size 1000
      // hex prints 00400FFF.
      AppendHex(&out, module.base + module.size - 1);
      out.Append(" ");
      out.Append(module.path);
      out.Append("\r\n");
    }
  }
  // This CR-LF makes a blank line after the module list, whose lines are already ended. Without
  // modules it ends the last register line instead.
  out.Append("\r\nCall Stack:\r\n");
  out.Append(in.call_stack);
  return out;
}

// Each line pairs a frame pointer with the address running in that frame, so the first pairs ebp
// with eip itself. If ebp is 0012FF00, eip is 00401234 and the words at 0012FF00 are 0012FF40 and
// 00405678, the lines start "0012FF00 00401234" and "0012FF40 00405678".
void WalkStack(uint32_t ebp, uint32_t eip, const core::Vector<ProcessModule>& modules,
               const core::String& own_module, StackMemory* memory, core::String* out) {
  uint32_t frame = ebp;
  uint32_t return_address = eip;
  // The frame limit also ends a chain that loops back on itself. A frame pointer of 0 passes the
  // multiple-of-4 test, so ReadFrame decides about it.
  for (int i = 0; i < kMaxStackFrames && return_address != 0 && frame % 4 == 0; ++i) {
    core::String module_name;
    if (const ProcessModule* module = ModuleContaining(modules, return_address)) {
      module_name = module->base_name;
      module_name.ToLower();
    }
    // The line is made whole before it is appended: a walk cut short inside the symbol lookup
    // leaves no half line.
    const core::String symbol = memory->SymbolName(return_address);
    core::String line;
    AppendHex(&line, frame);
    line.Append(" ");
    AppendHex(&line, return_address);
    line.Append(" ");
    line.Append(module_name);
    // The test for an empty own_module matters because module_name is empty for an address in no
    // module: two empty names would match and the symbol would be dropped.
    if (!symbol.IsEmpty() && !(symbol.Compare("CoInitializeEx") == 0 &&
                               !own_module.IsEmpty() && module_name.Compare(own_module) == 0)) {
      line.Append(" ");
      line.Append(symbol);
    }
    line.Append("\r\n");
    // Written before the frame is read, so the last frame still gets its line when its words
    // cannot be read.
    out->Append(line);
    uint32_t saved_frame = 0;
    uint32_t next_return = 0;
    if (!memory->ReadFrame(frame, &saved_frame, &next_return)) break;
    frame = saved_frame;
    return_address = next_return;
  }
}

// Follows the same chain as WalkStack but stores the words instead of writing lines. Resetting the
// count is enough to reuse a capture, since entries at or past it are not looked at.
void CaptureFrames(uint32_t ebp, uint32_t eip, StackMemory* memory, FrameCapture* capture) {
  capture->count = 0;
  uint32_t frame = ebp;
  uint32_t return_address = eip;
  while (capture->count < kMaxStackFrames && return_address != 0 && frame % 4 == 0) {
    uint32_t saved_frame = 0;
    uint32_t next_return = 0;
    // An unreadable frame is not stored. CapturedStack then fails for it too, so WalkStack over
    // the capture writes that frame's line and stops where it would have stopped on the live
    // stack.
    if (!memory->ReadFrame(frame, &saved_frame, &next_return)) break;
    const int i = capture->count++;
    capture->frame[i] = frame;
    capture->saved_frame[i] = saved_frame;
    capture->return_address[i] = next_return;
    frame = saved_frame;
    return_address = next_return;
  }
}

// Finds the frame by its address, not its position, so WalkStack needs no knowledge of the
// capture. The outputs are left untouched on false. The capture is held by reference and must
// outlive this object.
bool CapturedStack::ReadFrame(uint32_t address, uint32_t* saved_frame, uint32_t* return_address) {
  for (int i = 0; i < capture_.count; ++i) {
    if (capture_.frame[i] == address) {
      *saved_frame = capture_.saved_frame[i];
      *return_address = capture_.return_address[i];
      return true;
    }
  }
  return false;
}

}  // namespace engine
