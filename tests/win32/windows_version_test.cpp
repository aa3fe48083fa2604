// The running system's version record under Wine. The suite also runs in prefixes set to other
// Windows versions (winecfg -v); such a run names the expected name and bit in
// VANTORELL_EXPECT_WINDOWS_NAME and VANTORELL_EXPECT_WINDOWS_BIT. The record is checked against
// RtlGetVersion, which no compatibility shim lowers: this program carries the engine's list of
// supported systems, so GetVersionExA must report the same true version as it does to the engine.
#include "core/windows_version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/win32.h"

namespace core {
namespace {

using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);

OSVERSIONINFOEXW TrueVersion() {
  OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  auto rtl_get_version = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetVersion")));
  if (rtl_get_version != nullptr) rtl_get_version(&info);
  return info;
}

// The machine field of the PE header of a file, 0 when it cannot be read.
unsigned MachineOf(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  unsigned char header[4096] = {};
  DWORD got = 0;
  ReadFile(file, header, sizeof(header), &got, nullptr);
  CloseHandle(file);
  if (got < 0x40) return 0;
  const DWORD pe = header[0x3C] | header[0x3D] << 8;
  if (pe + 6 > got) return 0;
  return header[pe + 4] | header[pe + 5] << 8;
}

std::string Text(const String& s) { return std::string(s.Text(), s.Length()); }

TEST(WindowsVersionWin, RecordIsTheTrueVersion) {
  const OSVERSIONINFOEXW truth = TrueVersion();
  ASSERT_NE(0u, truth.dwMajorVersion);
  const WindowsVersion& v = GetWindowsVersion();
  EXPECT_EQ(truth.dwPlatformId, v.platform);
  EXPECT_EQ(truth.dwMajorVersion, v.major);
  EXPECT_EQ(truth.dwMinorVersion, v.minor);
  EXPECT_EQ(truth.dwBuildNumber & 0xFFFF, v.build & 0xFFFF);
  if (v.platform == kPlatformNT) {
    EXPECT_EQ(truth.wServicePackMajor, v.service_pack_major);
    EXPECT_EQ(truth.wServicePackMinor, v.service_pack_minor);
    EXPECT_EQ(truth.wProductType, v.product_type);
    char service_pack[128];
    WideCharToMultiByte(CP_ACP, 0, truth.szCSDVersion, -1, service_pack, sizeof(service_pack),
                        nullptr, nullptr);
    EXPECT_STREQ(service_pack, v.service_pack);
  }
  // The record is filled once: every call gives the same object.
  EXPECT_EQ(&v, &GetWindowsVersion());
}

TEST(WindowsVersionWin, EditionOnlyFromVistaOn) {
  const WindowsVersion& v = GetWindowsVersion();
  if (v.major > 5) {
    DWORD edition = 0;
    ASSERT_TRUE(GetProductInfo(v.major, v.minor, v.service_pack_major, v.service_pack_minor,
                               &edition));
    EXPECT_EQ(edition, v.edition);
  } else {
    EXPECT_EQ(0u, v.edition);
  }
}

TEST(WindowsVersionWin, ArchitectureAndRedirection) {
  const WindowsVersion& v = GetWindowsVersion();
  SYSTEM_INFO native = {};
  GetNativeSystemInfo(&native);
  const bool machine_64 = native.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                          native.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
  if (v.major > 4) {
    EXPECT_EQ(machine_64, Is64BitWindows());
  }
  BOOL wow64 = FALSE;
  ::IsWow64Process(GetCurrentProcess(), &wow64);
  EXPECT_EQ(wow64 != FALSE, core::IsWow64Process());
  EXPECT_EQ(wow64 != FALSE, core::IsWow64Process(GetCurrentProcess()));

  char system_dir[MAX_PATH];
  GetSystemDirectoryA(system_dir, MAX_PATH);
  const std::string kernel = std::string(system_dir) + "\\kernel32.dll";
  EXPECT_EQ(0x14Cu, MachineOf(kernel.c_str()));  // this 32-bit process sees its own system files
  void* previous = reinterpret_cast<void*>(1);
  if (DisableFsRedirection(&previous)) {
    EXPECT_TRUE(wow64);
    // Without redirection the system folder holds the 64-bit system files.
    EXPECT_EQ(0x8664u, MachineOf(kernel.c_str()));
    EXPECT_TRUE(RevertFsRedirection(previous));
    EXPECT_EQ(0x14Cu, MachineOf(kernel.c_str()));
  } else {
    EXPECT_EQ(nullptr, previous);
    // Without WOW64 there is no redirection to switch off.
    EXPECT_FALSE(wow64);
  }
}

TEST(WindowsVersionWin, NameAndBitOfTheRunningSystem) {
  const WindowsVersion& v = GetWindowsVersion();
  const std::string full = Text(WindowsName(0));
  EXPECT_EQ(Text(WindowsName(v, 0)), full);
  EXPECT_EQ(0u, full.rfind("Windows ", 0)) << full;
  EXPECT_EQ(WindowsVersionBit(v), WindowsVersionBit());
  EXPECT_EQ(IsWindowsNT(v), IsWindowsNT());
  EXPECT_EQ(IsVistaOrLater(v), IsVistaOrLater());
  EXPECT_EQ(v.media_center, IsMediaCenter());
  EXPECT_EQ(v.server_r2, IsServerR2());
  const char* expected_name = std::getenv("VANTORELL_EXPECT_WINDOWS_NAME");
  const char* expected_bit = std::getenv("VANTORELL_EXPECT_WINDOWS_BIT");
  // The default prefix names no expectation: the checks above are all there is then.
  if (expected_name == nullptr || expected_bit == nullptr) return;
  EXPECT_EQ(expected_name, full);
  EXPECT_EQ(std::strtoul(expected_bit, nullptr, 0), WindowsVersionBit());
}

}  // namespace
}  // namespace core
