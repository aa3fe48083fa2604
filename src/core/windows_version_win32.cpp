// The running system's version record, the system-metric tests and the WOW64 controls.
#include "core/system_library.h"
#include "core/win32.h"
#include "core/windows_version.h"

#include <cstring>

namespace core {
namespace {

using GetProductInfoFn = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);
using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
using Wow64DisableFn = BOOL(WINAPI*)(PVOID*);
using Wow64RevertFn = BOOL(WINAPI*)(PVOID);

// Looks a kernel32 entry point up by name; null when this system has none of that name.
template <typename Fn>
Fn KernelFunction(const char* name) {
  // kernel32 is loaded in every Win32 process, so its handle can be fetched without loading it or
  // releasing it later. Looking the functions up at run time lets the program start on systems
  // that do not export them.
  return FindProc<Fn>(GetModuleHandleA("kernel32.dll"), name);
}

// Fills the record in dependency order: the version numbers come first because they decide which
// later queries are made and are passed to GetProductInfo.
WindowsVersion ReadWindowsVersion() {
  WindowsVersion v;
  OSVERSIONINFOEXA info;
  std::memset(&info, 0, sizeof(info));
  info.dwOSVersionInfoSize = sizeof(info);
  // The extended structure begins with the basic one's fields, which makes the cast valid; the
  // system tells the two apart by the size set above.
  bool extended = GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info)) != FALSE;
  if (!extended) {
    // Systems before NT 4 SP6 know only the basic record: the fields from the service-pack
    // numbers on stay 0.
    std::memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info));
  }
  v.major = info.dwMajorVersion;
  v.minor = info.dwMinorVersion;
  v.build = info.dwBuildNumber;
  v.platform = info.dwPlatformId;
  std::memcpy(v.service_pack, info.szCSDVersion, sizeof(v.service_pack));
  v.service_pack[sizeof(v.service_pack) - 1] = '\0';
  // With only the basic record, product type, suite bits, edition, the 64-bit flag and the metric
  // flags keep their defaults of 0 and false.
  if (!extended) return v;
  v.service_pack_major = info.wServicePackMajor;
  v.service_pack_minor = info.wServicePackMinor;
  v.suite_mask = info.wSuiteMask;
  v.product_type = info.wProductType;

  if (v.major > 5) {
    if (auto get_product_info = KernelFunction<GetProductInfoFn>("GetProductInfo")) {
      DWORD edition = 0;
      if (get_product_info(v.major, v.minor, v.service_pack_major, v.service_pack_minor,
                           &edition)) {
        // When the function is missing or fails, edition stays 0, which AppendNT6 takes as the
        // sign to use the suite bits.
        v.edition = edition;
      }
    }
  }
  if (v.major > 4) {
    // The native call is needed because GetSystemInfo describes an x86 processor to a 32-bit
    // process under WOW64.
    if (auto native_info = KernelFunction<GetNativeSystemInfoFn>("GetNativeSystemInfo")) {
      SYSTEM_INFO system;
      std::memset(&system, 0, sizeof(system));
      native_info(&system);
      v.is_64bit = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64 ||
                   system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
    }
  }
  v.media_center = GetSystemMetrics(SM_MEDIACENTER) != 0;
  v.starter = GetSystemMetrics(SM_STARTER) != 0;
  v.tablet_pc = GetSystemMetrics(SM_TABLETPC) != 0;
  v.server_r2 = GetSystemMetrics(SM_SERVERR2) != 0;
  return v;
}

// The redirection state saved by DisableFsRedirectionKept.
struct KeptRedirection {
  bool kept = false;
  void* previous = nullptr;
};

// One process-wide instance, created on first use; it has no lock.
KeptRedirection& Kept() {
  static KeptRedirection kept;
  return kept;
}

}  // namespace

const WindowsVersion& GetWindowsVersion() {
  // The static is initialised once, so the returned reference stays valid for the rest of the
  // process.
  static const WindowsVersion version = ReadWindowsVersion();
  return version;
}

String WindowsName(unsigned options) { return WindowsName(GetWindowsVersion(), options); }
uint32_t WindowsVersionBit() { return WindowsVersionBit(GetWindowsVersion()); }
bool IsWindowsNT() { return IsWindowsNT(GetWindowsVersion()); }
bool IsNT5OrLater() { return IsNT5OrLater(GetWindowsVersion()); }
bool IsVistaOrLater() { return IsVistaOrLater(GetWindowsVersion()); }
bool IsWindows7() { return IsWindows7(GetWindowsVersion()); }
bool IsWindows9x4() { return IsWindows9x4(GetWindowsVersion()); }
bool IsWindows95Or98() { return IsWindows95Or98(GetWindowsVersion()); }
bool Is64BitWindows() { return Is64BitWindows(GetWindowsVersion()); }

// These four ask the system at each call, whereas the record's flags keep the values from when it
// was filled.
bool IsMediaCenter() { return GetSystemMetrics(SM_MEDIACENTER) != 0; }
bool IsStarter() { return GetSystemMetrics(SM_STARTER) != 0; }
bool IsTabletPC() { return GetSystemMetrics(SM_TABLETPC) != 0; }
bool IsServerR2() { return GetSystemMetrics(SM_SERVERR2) != 0; }

bool IsWow64Process(void* process) {
  auto is_wow64 = KernelFunction<IsWow64ProcessFn>("IsWow64Process");
  if (is_wow64 == nullptr) return false;
  BOOL result = FALSE;
  // GetCurrentProcess returns a pseudo handle, so there is nothing to close.
  HANDLE handle = process != nullptr ? static_cast<HANDLE>(process) : GetCurrentProcess();
  // Both parts matter: the call must succeed and must also report WOW64.
  return is_wow64(handle, &result) && result;
}

bool DisableFsRedirection(void** previous) {
  *previous = nullptr;
  auto disable = KernelFunction<Wow64DisableFn>("Wow64DisableWow64FsRedirection");
  if (disable == nullptr) return false;
  return disable(previous) != FALSE;
}

bool RevertFsRedirection(void* previous) {
  auto revert = KernelFunction<Wow64RevertFn>("Wow64RevertWow64FsRedirection");
  if (revert == nullptr) return false;
  return revert(previous) != FALSE;
}

// A repeated call succeeds without disabling again, since that would overwrite the saved original
// state. After a failure nothing is kept, so a later call tries anew. Redirection belongs to the
// calling thread although the saved state is process-wide, so the revert must come from the same
// thread.
bool DisableFsRedirectionKept() {
  KeptRedirection& kept = Kept();
  if (kept.kept) return true;
  kept.kept = DisableFsRedirection(&kept.previous);
  return kept.kept;
}

bool RevertKeptFsRedirection() {
  KeptRedirection& kept = Kept();
  if (!kept.kept) return false;
  // Cleared before the call, so the state is given back at most once: if the revert fails, a
  // second call returns false without trying again.
  kept.kept = false;
  return RevertFsRedirection(kept.previous);
}

}  // namespace core
