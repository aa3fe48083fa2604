// WindowsVersion: the running Windows' version record, asked for once and kept for the whole
// process, with the name people know it by, its one-bit classification for the settings' lists of
// supported systems, the small tests used throughout the library, and the switch of the WOW64
// file-system redirection.
//
// The naming, the bit and the tests are pure functions over a record (so they can be checked
// with any record); the forms without a record argument use the running system's record and
// exist on Windows only.
#pragma once

#include <cstdint>

#include "core/string.h"

namespace core {

// Platform identifiers of the record.
enum : uint32_t {
  kPlatformWin32s = 0,
  kPlatformWindows9x = 1,  // the Windows 95 family
  kPlatformNT = 2,
};

// The product type value of a workstation (VER_NT_WORKSTATION); any other is a server or a
// domain controller.
constexpr uint8_t kWorkstation = 1;

// The system's VER_SUITE_* bits that the naming reads.
enum : uint16_t {
  kSuiteEnterprise = 0x0002,
  kSuiteEmbeddedNT = 0x0040,
  kSuiteDatacenter = 0x0080,
  kSuitePersonal = 0x0200,
  kSuiteBlade = 0x0400,
  kSuiteStorageServer = 0x2000,
  kSuiteComputeServer = 0x4000,
};

// WindowsName options.
enum : unsigned {
  WINNAME_NO_SERVICE_PACK = 0x1,  // leave out the service-pack text
  WINNAME_SHORT = 0x2,            // no edition details, no " x64"
};

struct WindowsVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  uint32_t platform = 0;           // kPlatform*
  char service_pack[128] = {};     // zero-terminated, as the system reports it
  uint16_t service_pack_major = 0;
  uint16_t service_pack_minor = 0;
  uint16_t suite_mask = 0;         // VER_SUITE_* bits
  uint8_t product_type = 0;        // kWorkstation, or a server type
  uint32_t edition = 0;            // GetProductInfo's product type, 0 when not available
  bool is_64bit = false;           // the machine's processor is IA-64 or x64
  // The system metrics that the naming reads (SM_MEDIACENTER, SM_STARTER, SM_TABLETPC,
  // SM_SERVERR2 non-zero), taken when the record is filled.
  bool media_center = false;
  bool starter = false;
  bool tablet_pc = false;
  bool server_r2 = false;
};

// The edition's suffix (" Home Premium" for 3), or "" for a number without one.
const char* EditionSuffix(uint32_t edition);

// The name of the Windows that the record describes ("Windows 7 Home Premium x64 Service Pack
// 1"), under the WINNAME_* options; trailing blanks, tabs, CRs and LFs are trimmed.
String WindowsName(const WindowsVersion& version, unsigned options);
// The record's one-bit classification (0x1 for a system that has no bit of its own).
uint32_t WindowsVersionBit(const WindowsVersion& version);

// The tests on a record.
bool IsWindowsNT(const WindowsVersion& version);        // platform NT
bool IsNT5OrLater(const WindowsVersion& version);       // NT, major above 4
bool IsVistaOrLater(const WindowsVersion& version);     // NT, major above 5
bool IsWindows7(const WindowsVersion& version);         // NT 6.1 workstation
bool IsWindows9x4(const WindowsVersion& version);       // 95, 98 and Me
bool IsWindows95Or98(const WindowsVersion& version);    // 9x family 4.0 or 4.10
bool Is64BitWindows(const WindowsVersion& version);     // the 64-bit flag

#ifdef _WIN32
// The running system's record, filled on the first call (GetVersionExA with the extended record,
// else the basic one; GetProductInfo from major 6 on and GetNativeSystemInfo from major 5 on,
// both looked up by name) and never changed afterwards. The first call is made on the main
// thread before other threads start.
const WindowsVersion& GetWindowsVersion();

// The functions above for the running system's record.
String WindowsName(unsigned options);
uint32_t WindowsVersionBit();
bool IsWindowsNT();
bool IsNT5OrLater();
bool IsVistaOrLater();
bool IsWindows7();
bool IsWindows9x4();
bool IsWindows95Or98();
bool Is64BitWindows();
// GetSystemMetrics with SM_MEDIACENTER, SM_STARTER, SM_TABLETPC or SM_SERVERR2 is non-zero.
bool IsMediaCenter();
bool IsStarter();
bool IsTabletPC();
bool IsServerR2();

// Whether process (a process handle; null for the current process) runs under WOW64, by the
// system's IsWow64Process looked up in kernel32 by name; false when that function is missing or
// fails.
bool IsWow64Process(void* process = nullptr);
// Switches WOW64 file-system redirection off for the calling thread; *previous receives the
// state to give back to RevertFsRedirection. False when the function is missing (a system
// without WOW64) or fails; *previous is then null.
bool DisableFsRedirection(void** previous);
// Gives back the state saved by DisableFsRedirection. False when the function is missing or fails.
bool RevertFsRedirection(void* previous);
// DisableFsRedirection for the rest of an installation, the previous state kept process-wide
// until RevertKeptFsRedirection gives it back (false when nothing is kept or the call fails).
bool DisableFsRedirectionKept();
bool RevertKeptFsRedirection();
#endif

}  // namespace core
