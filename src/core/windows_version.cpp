// The naming, the version bit and the tests over a WindowsVersion record.
#include "core/windows_version.h"

#include <cstring>

namespace core {
namespace {

// Turns a WindowsVersion record into a display name, a one-bit classification and yes/no tests,
// without asking the system anything. WindowsName picks a helper by platform and major version,
// then adds the edition, " x64" and the service pack in that order. WindowsVersionBit branches
// over the same fields on its own, so a change to how releases are told apart has to be made in
// both places.
struct EditionRow {
  uint32_t edition;
  const char* suffix;
};

// GetProductInfo's product types that have a suffix, in ascending order.
constexpr EditionRow kEditions[] = {
    {1, " Ultimate"},
    {2, " Home Basic"},
    {3, " Home Premium"},
    {4, " Enterprise"},
    {5, " Home Basic N"},
    {6, " Business"},
    {7, " Server Standard"},
    {8, " Datacenter"},
    {9, " Small Business Server"},
    {10, " Enterprise"},
    {11, " Starter"},
    {12, " Datacenter (core)"},
    {13, " Server Standard (core)"},
    {14, " Enterprise (core)"},
    {15, " Enterprise for Itanium"},
    {16, " Business N"},
    {17, " Web Server"},
    {18, " Cluster Server"},
    {20, " Storage Server Express"},
    {21, " Storage Server Standard"},
    {22, " Storage Server Workgroup"},
    {23, " Storage Server Enterprise"},
    {24, " for Windows Essential Server Solutions"},
    {25, " Small Business Server Premium"},
    {26, " Home Premium N"},
    {27, " Enterprise N"},
    {28, " Ultimate N"},
    {29, " Web Server (core)"},
    {30, " Essential Business Server Management Server"},
    {31, " Essential Business Server Security Server"},
    {32, " Essential Business Server Messaging Server"},
    {33, " Server Foundation"},
    {35, " for Windows Essential Server Solutions (without Hyper-V)"},
    {36, " Server Standard (without Hyper-V)"},
    {37, " Server Datacenter (without Hyper-V)"},
    {38, " Server Enterprise (without Hyper-V)"},
    {39, " Server Datacenter (without Hyper-V) (core)"},
    {40, " Server Standard (without Hyper-V) (core)"},
    {41, " Server Enterprise (without Hyper-V) (core)"},
    {42, " Hyper-V Server"},
    {43, " Storage Server Express (core)"},
    {44, " Storage Server Standard (core)"},
    {45, " Storage Server Workgroup (core)"},
    {46, " Storage Server Enterprise (core)"},
    {47, " Starter N"},
    {48, " Professional"},
    {49, " Professional N"},
    {56, " MultiPoint Server"},
    {57, " MultiPoint Server (core)"},
    {63, " Small Business Server Premium (core)"},
    {64, " Cluster Server (without Hyper-V)"},
};

// A product type of 0, the record's default, counts as a server here.
bool IsWorkstation(const WindowsVersion& v) { return v.product_type == kWorkstation; }

bool HasSuite(const WindowsVersion& v, uint16_t bit) { return (v.suite_mask & bit) != 0; }

// The name part of the 9x family (platform 1).
void AppendWindows9x(const WindowsVersion& v, bool detailed, String* name) {
  // On the 9x family the high word of the build number repeats the major and minor version, so
  // only the low word can be compared. Windows 98 SE reports 0x040A08AE, whose low word 0x08AE is
  // 2222.
  const uint32_t low_build = v.build & 0xFFFF;
  if (v.major != 4) {
    name->AppendFormat("9x %u.%u", v.major, v.minor);
  } else if (v.minor < 10) {
    name->Append("95");
    if (detailed && low_build == 1111) name->Append(" OSR2");
  } else if (v.minor < 90) {
    // Minors 10 to 89 land here; 98 itself is 4.10 and Me is 4.90.
    name->Append("98");
    if (detailed && low_build == 2222) name->Append(" SE");
  } else {
    name->Append("ME");
  }
}

// The name part of NT 5.x.
void AppendNT5(const WindowsVersion& v, bool detailed, String* name) {
  switch (v.minor) {
    case 0:
      name->Append("2000");
      // Returning early skips only the edition words; WindowsName still adds the service pack
      // afterwards unless its option forbids it.
      if (!detailed) return;
      if (IsWorkstation(v)) {
        name->Append(" Professional");
      } else if (HasSuite(v, kSuiteEnterprise)) {
        name->Append(" Advanced Server");
      } else if (HasSuite(v, kSuiteDatacenter)) {
        name->Append(" Datacenter Server");
      } else {
        name->Append(" Server");
      }
      return;
    case 1:
      name->Append("XP");
      if (!detailed) return;
      name->Append(HasSuite(v, kSuitePersonal) ? " Home" : " Professional");
      // From here on the tests are independent, so one name can collect several of these words, in
      // this fixed order.
      if (HasSuite(v, kSuiteEmbeddedNT)) name->Append(" Embedded");
      if (v.media_center) name->Append(" Media Center");
      if (v.starter) name->Append(" Starter");
      if (v.tablet_pc) name->Append(" Tablet PC");
      return;
    case 2:
      // The 64-bit XP for x64 reports version 5.2 like Server 2003, so the product type has to
      // separate them before the server names are tried. WindowsName adds the " x64".
      if (v.is_64bit && IsWorkstation(v)) {
        name->Append(detailed ? "XP Professional" : "XP");
        return;
      }
      // The storage variant replaces the base name, so it shows in the short form too.
      name->Append(HasSuite(v, kSuiteStorageServer) ? "Storage Server 2003" : "Server 2003");
      if (!detailed) return;
      if (v.server_r2) name->Append(" R2");
      if (HasSuite(v, kSuiteEnterprise)) name->Append(" Enterprise");
      if (HasSuite(v, kSuiteDatacenter)) name->Append(" Datacenter");
      if (HasSuite(v, kSuiteBlade)) name->Append(" Web");
      if (HasSuite(v, kSuiteComputeServer)) name->Append(" Compute Cluster");
      return;
    default:
      name->AppendFormat("NT 5.%u", v.minor);
      return;
  }
}

// The name part of NT 6.x.
void AppendNT6(const WindowsVersion& v, bool detailed, String* name) {
  const bool workstation = IsWorkstation(v);
  // Set for both Server 2008 and its R2, the two names that can take their edition from the suite
  // bits below.
  bool server_2008 = false;
  switch (v.minor) {
    case 0:
      if (workstation) {
        name->Append("Vista");
        // Edition 0 means that no product type was obtained, so the suite bit stands in. With a
        // known edition WindowsName appends the suffix itself, and adding " Home" here as well
        // would double it.
        if (detailed && v.edition == 0 && HasSuite(v, kSuitePersonal)) name->Append(" Home");
      } else {
        name->Append("Server 2008");
        server_2008 = true;
      }
      break;
    case 1:
      name->Append(workstation ? "7" : "Server 2008 R2");
      server_2008 = !workstation;
      break;
    case 2:
      name->Append(workstation ? "8" : "Server 2012");
      break;
    case 3:
      name->Append(workstation ? "8.1" : "Server 2012 R2");
      break;
    default:
      name->AppendFormat("NT 6.%u", v.minor);
      break;
  }
  // The same fallback as for Vista: the suite bits name the edition only when EditionSuffix has no
  // number to work from.
  if (server_2008 && detailed && v.edition == 0) {
    if (HasSuite(v, kSuiteDatacenter)) name->Append(" Datacenter");
    if (HasSuite(v, kSuiteEnterprise)) name->Append(" Enterprise");
  }
}

}  // namespace

// Searches the table from the start, so the result does not depend on the row order. Numbers
// without a row, such as 0, 19 or 34, give "", so a caller can append the result without a null
// check. The pointer refers to a string literal and needs no freeing.
const char* EditionSuffix(uint32_t edition) {
  for (const EditionRow& row : kEditions) {
    if (row.edition == edition) return row.suffix;
  }
  return "";
}

// A major above 6 has no helper and gets its number: version 10.0 with edition 48 on x64 becomes
// "Windows NT 10.0 Professional x64", followed by any service pack.
String WindowsName(const WindowsVersion& v, unsigned options) {
  const bool detailed = (options & WINNAME_SHORT) == 0;
  String name("Windows ");
  switch (v.platform) {
    case kPlatformWin32s:
      name.AppendFormat("%u.%u", v.major, v.minor);
      break;
    case kPlatformWindows9x:
      AppendWindows9x(v, detailed, &name);
      break;
    case kPlatformNT:
      if (v.major == 5) {
        AppendNT5(v, detailed, &name);
      } else if (v.major == 6) {
        AppendNT6(v, detailed, &name);
      } else {
        name.AppendFormat("NT %u.%u", v.major, v.minor);
      }
      break;
    // An unknown platform adds nothing here, but the edition, " x64" and service-pack steps below
    // still apply.
    default:
      break;
  }
  if (detailed) {
    // Applies to every major from 6 up, which is why AppendNT6 leaves known editions alone.
    if (v.major >= 6) name.Append(EditionSuffix(v.edition));
    if (v.is_64bit) name.Append(" x64");
  }
  if ((options & WINNAME_NO_SERVICE_PACK) == 0) {
    // The record's text is cut to its field even when the system left no terminator.
    const String service_pack(v.service_pack, static_cast<int>(strnlen(v.service_pack,
                                                                       sizeof(v.service_pack))));
    // An empty service pack also gets a blank here; the trim below removes it.
    if (!service_pack.StartsWith(' ')) name.AppendChar(' ');
    name.Append(service_pack);
  }
  name.TrimRight(" \t\r\n");
  return name;
}

// Each return gives a single bit, so callers can test it against a mask of systems. 0x1 is the
// answer for any combination not listed, including NT with a major above 6.
uint32_t WindowsVersionBit(const WindowsVersion& v) {
  if (v.platform == kPlatformWin32s) return 0x2;
  if (v.platform == kPlatformWindows9x) {
    if (v.major != 4) return 0x1;
    if (v.minor < 10) return 0x4;
    if (v.minor < 90) return 0x8;
    return 0x10;
  }
  if (v.platform != kPlatformNT) return 0x1;
  const bool workstation = IsWorkstation(v);
  if (v.major <= 3) return 0x20;
  if (v.major == 4) return 0x40;
  if (v.major == 5) {
    if (v.minor == 0) return 0x80;
    if (v.minor == 1) return 0x100;
    // A 5.2 workstation shares the bit of XP, and a 5.2 server has its own.
    if (v.minor == 2) return workstation ? 0x100 : 0x200;
    return 0x1;
  }
  if (v.major == 6) {
    switch (v.minor) {
      case 0:
        return workstation ? 0x400 : 0x800;
      case 1:
        // Server 2008 R2 shares 0x800 with Server 2008, whereas Windows 7 has a bit apart from
        // Vista's.
        return workstation ? 0x1000 : 0x800;
      case 2:
      case 3:
        // 6.2 and 6.3 are not told apart: 8 and 8.1 share one bit, Server 2012 and its R2 the
        // other.
        return workstation ? 0x2000 : 0x4000;
      default:
        return 0x1;
    }
  }
  return 0x1;
}

bool IsWindowsNT(const WindowsVersion& v) { return v.platform == kPlatformNT; }
bool IsNT5OrLater(const WindowsVersion& v) { return IsWindowsNT(v) && v.major > 4; }
bool IsVistaOrLater(const WindowsVersion& v) { return IsWindowsNT(v) && v.major > 5; }
// The workstation test is needed because Server 2008 R2 is 6.1 as well.
bool IsWindows7(const WindowsVersion& v) {
  return IsWindowsNT(v) && v.major == 6 && v.minor == 1 && IsWorkstation(v);
}
bool IsWindows9x4(const WindowsVersion& v) {
  return v.platform == kPlatformWindows9x && v.major == 4;
}
// Compares exact minors where the naming uses ranges: a 4.3 record is named 95 but fails this
// test.
bool IsWindows95Or98(const WindowsVersion& v) {
  return IsWindows9x4(v) && (v.minor == 0 || v.minor == 10);
}
bool Is64BitWindows(const WindowsVersion& v) { return v.is_64bit; }

}  // namespace core
