// A program that faults on purpose, for the crash report's tests: it installs the crash handler
// as the installer does and then commits the fault named on its command line.
//
//   crash_probe <fault> [--log-folder=DIR] [--support=ADDRESS] [--endpoint=URL]
//                       [--organisation=NAME] [--post-record=FILE]
//
// Faults: read, write (through a null pointer), divide, overflow (unbounded recursion), illegal
// (ud2), breakpoint, handler-fault (the handler itself faults, before any report), thread-write
// (the write on a second thread), thread-overflow (a stack overflow on a second thread whose
// stack is 64 KiB), thread-during-report (while the main thread's fault is being
// reported, a second thread divides by zero).
// --log-folder makes DIR the installation directory, so that the installation log is written
// there. --post-record replaces the form post by one that writes what it was given to FILE and
// answers 1004 (as with no socket); without it the engine's form post is called.
#include "core/win32.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "engine/command_line.h"
#include "engine/crash_handler.h"
#include "engine/crash_reporter.h"

namespace {

engine::CrashContacts g_contacts;
std::string g_post_record;
bool g_handler_faults = false;
bool g_second_thread_faults = false;

// Writes the address, then each field as its name, its length in bytes and its value.
int RecordPost(const core::String& address, const core::Vector<engine::FormField>& fields,
               core::String* response) {
  FILE* file = fopen(g_post_record.c_str(), "wb");
  if (file == nullptr) return 1004;
  fprintf(file, "address %d\n", address.Length());
  fwrite(address.Text(), 1, static_cast<size_t>(address.Length()), file);
  fputc('\n', file);
  for (const engine::FormField& field : fields) {
    fprintf(file, "%s %d\n", field.name.Text(), field.value.Length());
    fwrite(field.value.Text(), 1, static_cast<size_t>(field.value.Length()), file);
    fputc('\n', file);
  }
  fclose(file);
  return 1004;
}

DWORD WINAPI DivideThread(void*);

int ProbeHandler(const engine::CrashRecord& record) {
  if (g_handler_faults) {
    *static_cast<volatile int*>(nullptr) = 2;  // a second fault, inside the handler
  }
  if (g_second_thread_faults) {
    HANDLE thread = CreateThread(nullptr, 0, &DivideThread, nullptr, 0, nullptr);
    if (thread != nullptr) WaitForSingleObject(thread, INFINITE);
  }
  return engine::ReportCrash(record, g_contacts,
                             g_post_record.empty() ? &engine::PostForm : &RecordPost);
}

// The faults: kept out of line and with frame pointers (see CMakeLists.txt), so that the walk
// starts in a function the symbol handler can name.
__attribute__((noinline)) void FaultRead() {
  volatile int* pointer = reinterpret_cast<volatile int*>(static_cast<uintptr_t>(0x10));
  printf("%d\n", *pointer);
}
__attribute__((noinline)) void FaultWrite() {
  volatile int* pointer = nullptr;
  *pointer = 1;
}
__attribute__((noinline)) void FaultDivide() {
  volatile int zero = 0;
  volatile int quotient = 7 / zero;
  (void)quotient;
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"  // the point: it overflows the stack
__attribute__((noinline)) int FaultOverflow(int depth) {
  volatile char block[512];
  block[0] = static_cast<char>(depth);
  return FaultOverflow(depth + 1) + block[0];
}
#pragma GCC diagnostic pop
__attribute__((noinline)) void FaultIllegal() { asm volatile("ud2"); }
__attribute__((noinline)) void FaultBreakpoint() { asm volatile("int3"); }

DWORD WINAPI WriteThread(void*) {
  FaultWrite();
  return 0;
}
DWORD WINAPI OverflowThread(void*) { return static_cast<DWORD>(FaultOverflow(0)); }
DWORD WINAPI DivideThread(void*) {
  FaultDivide();
  return 0;
}

bool Option(const char* argument, const char* name, std::string* value) {
  const size_t length = strlen(name);
  if (strncmp(argument, name, length) != 0) return false;
  *value = argument + length;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  core::SetApplicationName("Crash Probe");
  engine::InstallCrashHandler(&ProbeHandler);
  if (argc < 2) {
    fprintf(stderr, "usage: crash_probe <fault> [options]\n");
    return 2;
  }
  g_contacts.organisation = "the Probe Team";
  g_contacts.internal_header = engine::kCrashInternalHeader;
  for (int i = 2; i < argc; ++i) {
    std::string value;
    if (Option(argv[i], "--log-folder=", &value)) {
      engine::Options().installation_directory = value.c_str();
    } else if (Option(argv[i], "--support=", &value)) {
      g_contacts.support_address = value.c_str();
    } else if (Option(argv[i], "--endpoint=", &value)) {
      g_contacts.form_mail_endpoint = value.c_str();
    } else if (Option(argv[i], "--organisation=", &value)) {
      g_contacts.organisation = value.c_str();
    } else if (Option(argv[i], "--post-record=", &value)) {
      g_post_record = value;
    } else {
      fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  const std::string fault = argv[1];
  if (fault == "read") FaultRead();
  else if (fault == "write") FaultWrite();
  else if (fault == "divide") FaultDivide();
  else if (fault == "overflow") FaultOverflow(0);
  else if (fault == "illegal") FaultIllegal();
  else if (fault == "breakpoint") FaultBreakpoint();
  else if (fault == "thread-write") {
    HANDLE thread = CreateThread(nullptr, 0, &WriteThread, nullptr, 0, nullptr);
    if (thread != nullptr) WaitForSingleObject(thread, INFINITE);
  } else if (fault == "thread-overflow") {
    HANDLE thread = CreateThread(nullptr, 64 * 1024, &OverflowThread, nullptr,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread != nullptr) WaitForSingleObject(thread, INFINITE);
  } else if (fault == "thread-during-report") {
    g_second_thread_faults = true;
    FaultWrite();
  } else if (fault == "handler-fault") {
    g_handler_faults = true;
    FaultWrite();
  } else {
    fprintf(stderr, "unknown fault %s\n", fault.c_str());
    return 2;
  }
  return 0;  // not reached after a fault
}
