/*
 * Checks how a Windows version record is turned into a display name, a version bit and yes/no
 * classifications, using hand-filled records so that the results do not depend on the system
 * running the tests. A table row goes through Make into a WindowsVersion, which is then handed to
 * WindowsName, WindowsVersionBit or the predicates. Properties that a row cannot express, such as
 * the media center or R2 flags, are set on the WindowsVersion after Make. The edition suffixes are
 * checked directly as well as through the names they end up in. The tests share no mutable state
 * and can run in any order.
 */
#include "core/windows_version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace core {
namespace {

// The tables fill this by position. The first four fields have the same type, so swapping two of
// them would still compile and silently change what every row means.
struct Record {
  uint32_t platform, major, minor, build;
  uint8_t product_type;
  uint16_t suites;
  uint32_t edition;
  bool is_64bit;
  const char* service_pack;
};

// Fields without a counterpart in Record, such as server_r2 or tablet_pc, keep the values a new
// WindowsVersion starts with; tests that need them set them afterwards.
WindowsVersion Make(const Record& r) {
  WindowsVersion v;
  v.platform = r.platform;
  v.major = r.major;
  v.minor = r.minor;
  v.build = r.build;
  v.product_type = r.product_type;
  v.suite_mask = r.suites;
  v.edition = r.edition;
  v.is_64bit = r.is_64bit;
  // Copies at most one byte less than the field holds, so the last byte stays as v was
  // initialised. Shorter texts are padded with zeros up to there.
  std::strncpy(v.service_pack, r.service_pack, sizeof(v.service_pack) - 1);
  return v;
}

std::string Name(const WindowsVersion& v, unsigned options) {
  const String name = WindowsName(v, options);
  return std::string(name.Text(), name.Length());
}

constexpr uint8_t kServer = 3;
constexpr uint32_t k9x = kPlatformWindows9x;
constexpr uint32_t kNT = kPlatformNT;

// One record with the names expected for three option values. The options are bits: 1 drops the
// service pack, and 3 adds the short form, which leaves just the product name.
struct NameCase {
  Record record;
  const char* full;       // options 0
  const char* no_sp;      // options 1
  const char* short_form;  // options 3
  // Does not depend on the options and is coarser than the name: 8 and 8.1 share 0x2000, Server
  // 2008 and its R2 share 0x800, and versions without a bit of their own give 0x1.
  uint32_t bit;
};

// A full name is built as product, suite words or edition suffix, " x64", then service pack. For
// the 6.1 workstation with edition 3 that is "Windows 7" + " Home Premium" + " x64" + " Service
// Pack 1"; option 1 takes off the last part and option 3 everything after "Windows 7".
TEST(WindowsName, EveryBranchWithItsVersionBit) {
  // Suites are read differently by version. Enterprise with Datacenter gives just "Advanced
  // Server" on 5.0, "Enterprise Datacenter" on 5.2 and "Datacenter Enterprise" on 6.0. The word
  // order comes from the naming code, since a mask has no order.
  const NameCase cases[] = {
      {{0, 3, 10, 0, 0, 0, 0, false, ""}, "Windows 3.10", "Windows 3.10", "Windows 3.10", 0x2},
      {{k9x, 4, 0, 950, 0, 0, 0, false, ""}, "Windows 95", "Windows 95", "Windows 95", 0x4},
      // OSR2 is told by the low 16 bits of the build only.
      {{k9x, 4, 0, 0x04000000 | 1111, 0, 0, 0, false, " B"},
       "Windows 95 OSR2 B", "Windows 95 OSR2", "Windows 95", 0x4},
      {{k9x, 4, 10, 1998, 0, 0, 0, false, ""}, "Windows 98", "Windows 98", "Windows 98", 0x8},
      {{k9x, 4, 10, 0x040A0000 | 2222, 0, 0, 0, false, " A "},
       "Windows 98 SE A", "Windows 98 SE", "Windows 98", 0x8},
      {{k9x, 4, 89, 0, 0, 0, 0, false, ""}, "Windows 98", "Windows 98", "Windows 98", 0x8},
      {{k9x, 4, 90, 3000, 0, 0, 0, false, ""}, "Windows ME", "Windows ME", "Windows ME", 0x10},
      {{k9x, 5, 1, 0, 0, 0, 0, false, ""}, "Windows 9x 5.1", "Windows 9x 5.1", "Windows 9x 5.1",
       0x1},
      {{kNT, 3, 51, 1057, kWorkstation, 0, 0, false, "Service Pack 5"},
       "Windows NT 3.51 Service Pack 5", "Windows NT 3.51", "Windows NT 3.51", 0x20},
      {{kNT, 4, 0, 1381, kWorkstation, 0, 0, false, "Service Pack 6"},
       "Windows NT 4.0 Service Pack 6", "Windows NT 4.0", "Windows NT 4.0", 0x40},
      {{kNT, 5, 0, 2195, kWorkstation, 0, 0, false, "Service Pack 4"},
       "Windows 2000 Professional Service Pack 4", "Windows 2000 Professional", "Windows 2000",
       0x80},
      {{kNT, 5, 0, 2195, kServer, kSuiteEnterprise | kSuiteDatacenter, 0, false, ""},
       "Windows 2000 Advanced Server", "Windows 2000 Advanced Server", "Windows 2000", 0x80},
      {{kNT, 5, 0, 2195, kServer, kSuiteDatacenter, 0, false, ""},
       "Windows 2000 Datacenter Server", "Windows 2000 Datacenter Server", "Windows 2000", 0x80},
      {{kNT, 5, 0, 2195, kServer, 0, 0, false, ""},
       "Windows 2000 Server", "Windows 2000 Server", "Windows 2000", 0x80},
      {{kNT, 5, 1, 2600, kWorkstation, 0, 0, false, "Service Pack 3"},
       "Windows XP Professional Service Pack 3", "Windows XP Professional", "Windows XP", 0x100},
      {{kNT, 5, 1, 2600, kWorkstation, kSuitePersonal | kSuiteEmbeddedNT, 0, false, ""},
       "Windows XP Home Embedded", "Windows XP Home Embedded", "Windows XP", 0x100},
      // XP Professional x64 Edition is a 5.2 workstation.
      {{kNT, 5, 2, 3790, kWorkstation, 0, 0, true, ""},
       "Windows XP Professional x64", "Windows XP Professional x64", "Windows XP", 0x100},
      {{kNT, 5, 2, 3790, kWorkstation, 0, 0, true, "Service Pack 2"},
       "Windows XP Professional x64 Service Pack 2", "Windows XP Professional x64",
       "Windows XP", 0x100},
      // A 32-bit 5.2 workstation is named as a server but keeps the workstation bit.
      {{kNT, 5, 2, 3790, kWorkstation, 0, 0, false, ""},
       "Windows Server 2003", "Windows Server 2003", "Windows Server 2003", 0x100},
      {{kNT, 5, 2, 3790, kServer,
        kSuiteEnterprise | kSuiteDatacenter | kSuiteBlade | kSuiteComputeServer, 0, false,
        "Service Pack 1"},
       "Windows Server 2003 Enterprise Datacenter Web Compute Cluster Service Pack 1",
       "Windows Server 2003 Enterprise Datacenter Web Compute Cluster", "Windows Server 2003",
       0x200},
      {{kNT, 5, 2, 3790, kServer, kSuiteStorageServer, 0, true, ""},
       "Windows Storage Server 2003 x64", "Windows Storage Server 2003 x64",
       "Windows Storage Server 2003", 0x200},
      {{kNT, 5, 3, 0, kWorkstation, 0, 0, false, ""}, "Windows NT 5.3", "Windows NT 5.3",
       "Windows NT 5.3", 0x1},
      {{kNT, 6, 0, 6000, kWorkstation, kSuitePersonal, 0, false, ""},
       "Windows Vista Home", "Windows Vista Home", "Windows Vista", 0x400},
      // With an edition the suites give nothing; the edition's suffix does.
      {{kNT, 6, 0, 6002, kWorkstation, kSuitePersonal, 3, false, "Service Pack 2"},
       "Windows Vista Home Premium Service Pack 2", "Windows Vista Home Premium",
       "Windows Vista", 0x400},
      {{kNT, 6, 0, 6001, kServer, kSuiteDatacenter | kSuiteEnterprise, 0, true, ""},
       "Windows Server 2008 Datacenter Enterprise x64",
       "Windows Server 2008 Datacenter Enterprise x64", "Windows Server 2008", 0x800},
      {{kNT, 6, 1, 7601, kServer, kSuiteEnterprise, 0, true, ""},
       "Windows Server 2008 R2 Enterprise x64", "Windows Server 2008 R2 Enterprise x64",
       "Windows Server 2008 R2", 0x800},
      {{kNT, 6, 1, 7601, kServer, kSuiteEnterprise, 10, true, ""},
       "Windows Server 2008 R2 Enterprise x64", "Windows Server 2008 R2 Enterprise x64",
       "Windows Server 2008 R2", 0x800},
      {{kNT, 6, 1, 7601, kWorkstation, 0, 3, true, "Service Pack 1"},
       "Windows 7 Home Premium x64 Service Pack 1", "Windows 7 Home Premium x64", "Windows 7",
       0x1000},
      {{kNT, 6, 2, 9200, kWorkstation, 0, 48, false, ""},
       "Windows 8 Professional", "Windows 8 Professional", "Windows 8", 0x2000},
      {{kNT, 6, 2, 9200, kServer, 0, 7, true, ""},
       "Windows Server 2012 Server Standard x64", "Windows Server 2012 Server Standard x64",
       "Windows Server 2012", 0x4000},
      {{kNT, 6, 3, 9600, kWorkstation, 0, 4, true, ""},
       "Windows 8.1 Enterprise x64", "Windows 8.1 Enterprise x64", "Windows 8.1", 0x2000},
      {{kNT, 6, 3, 9600, kServer, 0, 0, false, ""},
       "Windows Server 2012 R2", "Windows Server 2012 R2", "Windows Server 2012 R2", 0x4000},
      {{kNT, 6, 4, 9841, kWorkstation, 0, 0, false, ""},
       "Windows NT 6.4", "Windows NT 6.4", "Windows NT 6.4", 0x1},
      {{kNT, 10, 0, 19045, kWorkstation, 0, 48, true, ""},
       "Windows NT 10.0 Professional x64", "Windows NT 10.0 Professional x64",
       "Windows NT 10.0", 0x1},
      // An edition without a suffix (19) adds only " x64".
      {{kNT, 10, 0, 19045, kWorkstation, 0, 19, true, ""},
       "Windows NT 10.0 x64", "Windows NT 10.0 x64", "Windows NT 10.0", 0x1},
      // An unknown platform names nothing behind "Windows".
      {{7, 6, 1, 0, kWorkstation, 0, 0, false, ""}, "Windows", "Windows", "Windows", 0x1},
  };
  for (const NameCase& c : cases) {
    const WindowsVersion v = Make(c.record);
    // Names the row in a failure message, as the expectations below are the same lines for every
    // row.
    SCOPED_TRACE(c.full);
    EXPECT_EQ(c.full, Name(v, 0));
    EXPECT_EQ(c.no_sp, Name(v, WINNAME_NO_SERVICE_PACK));
    EXPECT_EQ(c.short_form, Name(v, WINNAME_NO_SERVICE_PACK | WINNAME_SHORT));
    EXPECT_EQ(c.bit, WindowsVersionBit(v));
  }
}

TEST(WindowsName, SystemMetricsAddTheirWordsInOrder) {
  WindowsVersion xp = Make({kNT, 5, 1, 2600, kWorkstation, 0, 0, false, ""});
  // The order of these assignments does not matter; the words must come out as Media Center,
  // Starter, Tablet PC.
  xp.media_center = xp.starter = xp.tablet_pc = true;
  EXPECT_EQ("Windows XP Professional Media Center Starter Tablet PC", Name(xp, 0));
  // The short option alone also removes the words that come from the system metrics.
  EXPECT_EQ("Windows XP", Name(xp, WINNAME_SHORT));

  WindowsVersion server = Make({kNT, 5, 2, 3790, kServer, kSuiteEnterprise, 0, false, ""});
  server.server_r2 = true;
  // R2 belongs to the product, so it stands before the suite word.
  EXPECT_EQ("Windows Server 2003 R2 Enterprise", Name(server, 0));
  // R2 of 2003 comes from the metric only, never for a workstation's XP x64 name.
  WindowsVersion xp64 = Make({kNT, 5, 2, 3790, kWorkstation, 0, 0, true, ""});
  // The flag is set on purpose where it must have no effect: this 5.2 record is named as XP.
  xp64.server_r2 = true;
  EXPECT_EQ("Windows XP Professional x64", Name(xp64, 0));
}

TEST(WindowsName, ServicePackTextSpacingAndTrim) {
  WindowsVersion v = Make({kNT, 5, 1, 2600, kWorkstation, 0, 0, false, ""});
  // Two leading blanks and a mixed white-space tail: the first must survive as they are, the
  // second must vanish.
  std::strcpy(v.service_pack, "  Service Pack 2\t\r\n ");
  // A text that begins with a blank gets no extra one; trailing white space goes.
  EXPECT_EQ("Windows XP Professional  Service Pack 2", Name(v, 0));
  // A field filled to the end without a terminator is read within its bounds.
  std::memset(v.service_pack, 'x', sizeof(v.service_pack));
  // The fill overwrites the terminator too, so reading has to stop at the field's 128 bytes. The
  // text does not begin with a blank, so one separating blank is added before it.
  EXPECT_EQ(std::string("Windows XP Professional ") + std::string(128, 'x'), Name(v, 0));
}

// Each suffix carries its own leading blank, so it can be appended to a name directly. The codes
// are picked from both ends and the middle of the table.
TEST(WindowsVersionEdition, SuffixTable) {
  EXPECT_STREQ(" Ultimate", EditionSuffix(1));
  EXPECT_STREQ(" Cluster Server", EditionSuffix(18));
  EXPECT_STREQ(" Storage Server Express", EditionSuffix(20));
  EXPECT_STREQ(" Ultimate N", EditionSuffix(28));
  EXPECT_STREQ(" Server Foundation", EditionSuffix(33));
  EXPECT_STREQ(" for Windows Essential Server Solutions (without Hyper-V)", EditionSuffix(35));
  EXPECT_STREQ(" Professional N", EditionSuffix(49));
  EXPECT_STREQ(" MultiPoint Server (core)", EditionSuffix(57));
  EXPECT_STREQ(" Small Business Server Premium (core)", EditionSuffix(63));
  EXPECT_STREQ(" Cluster Server (without Hyper-V)", EditionSuffix(64));
  // Gaps inside the table and codes beyond it give an empty string, not null; the count below
  // relies on that when it reads the first character.
  for (uint32_t none : {0u, 19u, 34u, 50u, 55u, 58u, 62u, 65u, 0xABCDu}) {
    EXPECT_STREQ("", EditionSuffix(none)) << none;
  }
  int with_suffix = 0;
  // Each comparison adds 1 or 0. The total catches an entry lost or added among the codes not
  // checked by text above, so it has to change along with the table.
  for (uint32_t e = 0; e < 100; ++e) with_suffix += EditionSuffix(e)[0] != '\0';
  EXPECT_EQ(51, with_suffix);
}

TEST(WindowsVersionTests, ClassifyRecords) {
  // The flags overlap instead of excluding one another: a 6.1 workstation is NT, NT 5 or later,
  // Vista or later and Windows 7 at once. The "or later" checks ignore the product type, whereas
  // the Windows 7 check wants a workstation of exactly 6.1, so the 6.1 server and 10.0 are false.
  struct TestCase {
    Record record;
    bool nt, nt5, vista, win7, win9x4, win95_98, x64;
  };
  // The flags follow the field order of TestCase. Among the 9x rows, 4.90 and 4.3 count as 9x of
  // major version 4 but not as 95 or 98, so the minor version has to match 0 or 10 and is not
  // treated as a range.
  const TestCase cases[] = {
      {{0, 3, 10, 0, 0, 0, 0, false, ""}, false, false, false, false, false, false, false},
      {{k9x, 4, 0, 0, 0, 0, 0, false, ""}, false, false, false, false, true, true, false},
      {{k9x, 4, 10, 0, 0, 0, 0, false, ""}, false, false, false, false, true, true, false},
      {{k9x, 4, 90, 0, 0, 0, 0, false, ""}, false, false, false, false, true, false, false},
      {{k9x, 4, 3, 0, 0, 0, 0, false, ""}, false, false, false, false, true, false, false},
      {{kNT, 4, 0, 0, kWorkstation, 0, 0, false, ""}, true, false, false, false, false, false,
       false},
      {{kNT, 5, 0, 0, kWorkstation, 0, 0, false, ""}, true, true, false, false, false, false,
       false},
      {{kNT, 6, 1, 0, kWorkstation, 0, 0, true, ""}, true, true, true, true, false, false, true},
      {{kNT, 6, 1, 0, kServer, 0, 0, true, ""}, true, true, true, false, false, false, true},
      {{kNT, 10, 0, 0, kWorkstation, 0, 0, false, ""}, true, true, true, false, false, false,
       false},
  };
  for (const TestCase& c : cases) {
    const WindowsVersion v = Make(c.record);
    // The generated name labels the row, which tells the 6.1 workstation from the 6.1 server in a
    // failure.
    SCOPED_TRACE(Name(v, 0));
    EXPECT_EQ(c.nt, IsWindowsNT(v));
    EXPECT_EQ(c.nt5, IsNT5OrLater(v));
    EXPECT_EQ(c.vista, IsVistaOrLater(v));
    EXPECT_EQ(c.win7, IsWindows7(v));
    EXPECT_EQ(c.win9x4, IsWindows9x4(v));
    EXPECT_EQ(c.win95_98, IsWindows95Or98(v));
    EXPECT_EQ(c.x64, Is64BitWindows(v));
  }
}

}  // namespace
}  // namespace core
