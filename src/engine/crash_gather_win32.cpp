// Gathering the crash report from the running process: the modules, the threads and times, the
// system lines and the stack walk through dbghelp.
#include "engine/crash_report.h"
#include "core/win32.h"

#include <dbghelp.h>
#include <psapi.h>
#include <tlhelp32.h>

#include "core/fatal.h"
#include "core/fault_guard.h"
#include "core/path.h"
#include "core/system_library.h"
#include "core/windows_version.h"
#include "engine/crash_handler.h"

namespace engine {
namespace {

// --- the module list ---

using CreateSnapshotFn = HANDLE(WINAPI*)(DWORD, DWORD);
using Module32Fn = BOOL(WINAPI*)(HANDLE, MODULEENTRY32*);

}  // namespace

// Appends to *modules from a tool help snapshot. The functions are looked up at run time, so a
// system without them yields false and ListModules can turn to psapi. An empty result also counts
// as a failure.
bool ListToolHelpModules(core::Vector<ProcessModule>* modules) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto create = core::FindProc<CreateSnapshotFn>(kernel, "CreateToolhelp32Snapshot");
  auto first = core::FindProc<Module32Fn>(kernel, "Module32First");
  auto next = core::FindProc<Module32Fn>(kernel, "Module32Next");
  if (create == nullptr || first == nullptr || next == nullptr) return false;
  // Process id 0 stands for the calling process.
  HANDLE snapshot = create(TH32CS_SNAPMODULE, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  // Module32First fails unless dwSize holds the structure's size beforehand.
  MODULEENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = first(snapshot, &entry); more; more = next(snapshot, &entry)) {
    ProcessModule module;
    module.path = entry.szExePath;
    module.base_name = entry.szModule;
    // Addresses are kept in 32 bits, the width of the ebp and eip values that the stack walk works
    // with.
    module.base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry.modBaseAddr));
    module.size = entry.modBaseSize;
    modules->Append(module);
    entry.dwSize = sizeof(entry);
  }
  CloseHandle(snapshot);
  return !modules->IsEmpty();
}

using EnumModulesFn = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, DWORD*);
using ModuleNameFn = DWORD(WINAPI*)(HANDLE, HMODULE, char*, DWORD);
using ModuleInfoFn = BOOL(WINAPI*)(HANDLE, HMODULE, MODULEINFO*, DWORD);

// The fallback source for ListModules, which has to pass an empty list: the result is judged by
// whether *modules holds anything at the end.
bool ListPsapiModules(core::Vector<ProcessModule>* modules) {
  HMODULE psapi = core::LoadSystemLibrary("psapi.dll");
  auto enumerate = core::FindProc<EnumModulesFn>(psapi, "EnumProcessModules");
  auto file_name = core::FindProc<ModuleNameFn>(psapi, "GetModuleFileNameExA");
  auto base_name = core::FindProc<ModuleNameFn>(psapi, "GetModuleBaseNameA");
  auto information = core::FindProc<ModuleInfoFn>(psapi, "GetModuleInformation");
  bool listed = false;
  if (enumerate != nullptr && file_name != nullptr && base_name != nullptr &&
      information != nullptr) {
    HANDLE process = GetCurrentProcess();
    HMODULE handles[1024];
    DWORD needed = 0;
    if (enumerate(process, handles, sizeof(handles), &needed)) {
      // The call reports the bytes needed for all modules, which can exceed what the array
      // received. With 4-byte handles, 6000 bytes mean 1500 modules, but only the first 1024
      // handles were filled in.
      const DWORD count = needed / sizeof(HMODULE) < 1024 ? needed / sizeof(HMODULE) : 1024;
      for (DWORD i = 0; i < count; ++i) {
        char path[MAX_PATH] = {};
        char name[MAX_PATH] = {};
        MODULEINFO info = {};
        // A module without a known base and size is left out. A failed name query below is
        // tolerated instead: the zeroed buffers then give empty names.
        if (!information(process, handles[i], &info, sizeof(info))) continue;
        file_name(process, handles[i], path, MAX_PATH);
        base_name(process, handles[i], name, MAX_PATH);
        ProcessModule module;
        module.path = path;
        module.base_name = name;
        module.base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.lpBaseOfDll));
        module.size = info.SizeOfImage;
        modules->Append(module);
      }
      listed = !modules->IsEmpty();
    }
  }
  // The four function pointers point into this library, so it is released only after their last
  // use.
  if (psapi != nullptr) FreeLibrary(psapi);
  return listed;
}

namespace {

// --- the system lines ---

int64_t FileTimeMilliseconds(const FILETIME& time) {
  // FILETIME counts units of 100 nanoseconds, 10,000 to a millisecond: 25,000,000 units become
  // 2500. The halves are copied one by one because a FILETIME need not be aligned for a 64-bit
  // read.
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return static_cast<int64_t>(value.QuadPart / 10000);
}

// Creation is a point in time while kernel and user are durations, though all share the FILETIME
// unit. Elapsed time is therefore a difference against the system clock, and setting that clock
// while the process runs shifts it.
bool ReadProcessTimes(ProcessTimes* times) {
  FILETIME creation, exit, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) return false;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  times->elapsed_ms = FileTimeMilliseconds(now) - FileTimeMilliseconds(creation);
  times->kernel_ms = FileTimeMilliseconds(kernel);
  times->user_ms = FileTimeMilliseconds(user);
  return true;
}

// Gives an empty string when the key or value is missing, is not of a string type, or does not fit
// the buffer.
core::String BrowserVersion() {
  core::String version;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer", 0, KEY_READ,
                    &key) != ERROR_SUCCESS) {
    return version;
  }
  char text[256] = {};
  // One byte is held back so that the zeroed last byte ends the text even if the stored value has
  // no terminator.
  DWORD size = sizeof(text) - 1;
  DWORD type = 0;
  if (RegQueryValueExA(key, "Version", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) ==
          ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    version = text;
  }
  RegCloseKey(key);
  return version;
}

CrashSystemLines SystemLines() {
  CrashSystemLines lines;
  lines.windows_name = core::WindowsName(0);
  lines.browser_version = BrowserVersion();
  char language[128] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SLANGUAGE, language, sizeof(language)) > 0) {
    lines.language = language;
  }
  lines.locale = GetUserDefaultLCID();
  lines.code_page = GetACP();
  return lines;
}

// --- the stack walk ---

using SymInitializeFn = BOOL(WINAPI*)(HANDLE, PCSTR, BOOL);
using SymFromAddrFn = BOOL(WINAPI*)(HANDLE, DWORD64, DWORD64*, SYMBOL_INFO*);
using SymCleanupFn = BOOL(WINAPI*)(HANDLE);

constexpr DWORD kSymbolRecordSize = 88;
constexpr DWORD kSymbolNameRoom = 2000;

// Tests only the pages of the first and last byte, which suffices for ranges no longer than a
// page; the callers ask for 8 bytes or at most kSymbolNameRoom. Guard pages are refused because
// touching one raises an exception and removes its guard. The length must not be 0.
bool Readable(uintptr_t address, size_t length) {
  for (uintptr_t at : {address, address + length - 1}) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof(info)) == 0) return false;
    if (info.State != MEM_COMMIT) return false;
    if ((info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0 || info.Protect == 0) return false;
  }
  // Refuses a range that wraps past the top of the address space: in 32 bits, 0xFFFFFFFC plus 8 is
  // 4.
  return address + length > address;
}

// Gives WalkStack and CaptureFrames access to the live memory of this process. A null symbol
// function is allowed and makes every name empty.
class ProcessStack : public StackMemory {
 public:
  explicit ProcessStack(SymFromAddrFn from_address) : from_address_(from_address) {}

  // Relies on the x86 frame layout: the word at the frame address is the caller's ebp and the next
  // one is the return address. For a frame at 0x0012FF40 they are read from 0x0012FF40 and
  // 0x0012FF44. A damaged chain yields false instead of a fault.
  bool ReadFrame(uint32_t address, uint32_t* saved_frame, uint32_t* return_address) override {
    if (!Readable(address, 8)) return false;
    const volatile uint32_t* words = reinterpret_cast<const volatile uint32_t*>(address);
    *saved_frame = words[0];
    *return_address = words[1];
    return true;
  }

  core::String SymbolName(uint32_t address) override {
    core::String name;
    if (from_address_ == nullptr) return name;
    // The name runs on past the end of the record, so the buffer is 88 + 2000 + 1 = 2089 bytes.
    // The alignment serves the record's 64-bit members.
    alignas(8) char buffer[kSymbolRecordSize + kSymbolNameRoom + 1] = {};
    SYMBOL_INFO* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
    symbol->SizeOfStruct = kSymbolRecordSize;
    symbol->MaxNameLen = kSymbolNameRoom;
    DWORD64 displacement = 0;
    if (!from_address_(GetCurrentProcess(), address, &displacement, symbol)) return name;
    DWORD length = symbol->NameLen < kSymbolNameRoom ? symbol->NameLen : kSymbolNameRoom;
    if (length == 0 || !Readable(reinterpret_cast<uintptr_t>(symbol->Name), length)) return name;
    name.Assign(symbol->Name, static_cast<int>(length));
    return name;
  }

 private:
  SymFromAddrFn from_address_;
};

// The overflowed thread's chain, taken by CaptureOverflowFrames.
FrameCapture g_overflow_capture;
bool g_overflow_captured = false;

// CallWithFaultGuard hands its function a single pointer, so the walk's input and output travel
// together here.
struct WalkContext {
  const CrashRecord* record;
  core::String* stack;
};

// Runs under the fault guard and writes straight into the report's call stack text, which is how
// lines finished before a fault survive. Symbols are optional: without dbghelp's functions the
// walk still runs, only without names.
void Walk(void* context) {
  WalkContext* walk = static_cast<WalkContext*>(context);
  HMODULE dbghelp = core::LoadSystemLibrary("dbghelp.dll");
  auto initialize = core::FindProc<SymInitializeFn>(dbghelp, "SymInitialize");
  auto from_address = core::FindProc<SymFromAddrFn>(dbghelp, "SymFromAddr");
  auto cleanup = core::FindProc<SymCleanupFn>(dbghelp, "SymCleanup");
  // TRUE makes the handler take in the modules already loaded in the process, which it needs to
  // resolve their addresses.
  const bool symbols = initialize != nullptr && from_address != nullptr &&
                       initialize(GetCurrentProcess(), nullptr, TRUE);
  // The symbol handler may have loaded modules of its own: the list is taken again.
  const core::Vector<ProcessModule> modules = ListModules();
  char own_path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, own_path, MAX_PATH);
  core::String own = core::FileNamePart(core::String(own_path));
  own.ToLower();
  ProcessStack stack(symbols ? from_address : nullptr);
  CapturedStack captured(g_overflow_capture, &stack);
  // An overflow report runs on a stack pointer moved over the thread's older frames and may
  // overwrite them, so the chain saved earlier is walked instead of live memory. Both conditions
  // matter: a capture says nothing about a different kind of exception.
  const bool overflow = walk->record->code == kExceptionStackOverflow && g_overflow_captured;
  WalkStack(walk->record->registers.ebp, walk->record->registers.eip, modules, own,
            overflow ? static_cast<StackMemory*>(&captured) : &stack, walk->stack);
  if (symbols && cleanup != nullptr) cleanup(GetCurrentProcess());
}

}  // namespace

// Has to run while the overflowed thread's frames are still intact. Only the chain is saved,
// without symbols; Walk looks up names later. The flag is set last, once the capture is complete.
void CaptureOverflowFrames(uint32_t ebp, uint32_t eip) {
  ProcessStack stack(nullptr);
  CaptureFrames(ebp, eip, &stack, &g_overflow_capture);
  g_overflow_captured = true;
}

// Uses one source or the other, never a mixture: whatever a failed attempt left is cleared first,
// so no module appears twice. If both fail the list is empty.
core::Vector<ProcessModule> ListModules() {
  core::Vector<ProcessModule> modules;
  if (!ListToolHelpModules(&modules)) {
    modules.Clear();
    if (!ListPsapiModules(&modules)) modules.Clear();
  }
  SortModulesByBase(&modules);
  return modules;
}

// Call this on the faulting thread, since the thread id is that of the caller. The plain inputs
// come first and the risky walk last, so a fault there costs only the rest of the call stack. The
// module list is also taken before Walk loads dbghelp.
core::String BuildCrashReport(const CrashRecord& record) {
  CrashReportInputs inputs;
  inputs.record = record;
  inputs.application_name = core::ApplicationName();
  inputs.modules = ListModules();
  inputs.thread_id = GetCurrentThreadId();
  inputs.main_thread_id = MainThreadId();
  inputs.has_times = ReadProcessTimes(&inputs.times);
  inputs.system = SystemLines();
  inputs.out_of_memory_occurred = core::OutOfMemoryOccurred();
  // A fault during the walk ends it silently; the lines written until then stay.
  WalkContext walk{&record, &inputs.call_stack};
  core::CallWithFaultGuard(&Walk, &walk);
  return FormatCrashReport(inputs);
}

}  // namespace engine
