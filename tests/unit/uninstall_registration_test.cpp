// The texts of the uninstall key's values and the installation size estimate.
#include "install/uninstall_registration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace install {
namespace {

using core::String;

// Copies Length() bytes rather than stopping at a zero byte, so a stray terminator or extra tail
// byte in the result fails the comparison.
std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

TEST(UninstallRegistrationTest, KeyPathAndCommands) {
  EXPECT_EQ(Bytes(UninstallKeyPath("Prod 2")),
            "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Prod 2");
  EXPECT_EQ(Bytes(UninstallCommand("C:\\Prod\\uninstal.exe", "Prod 2")),
            "\"C:\\Prod\\uninstal.exe\" /u:\"Prod 2\"");
  EXPECT_EQ(Bytes(QuietUninstallCommand("C:\\Prod\\uninstal.exe", "Prod 2")),
            "\"C:\\Prod\\uninstal.exe\" /a /u:\"Prod 2\"");
}

// The text is F2 * 2^32 + F1 read as signed. The last case gives 0x40000 * 4294967296 + 0x4004 =
// 1125899906842624 + 16388 = 1125899906859012.
TEST(UninstallRegistrationTest, ProductFlagsAreOneSigned64BitNumber) {
  struct Case {
    uint32_t f1;
    uint32_t f2;
    const char* text;
  };
  const Case cases[] = {
      {8, 0, "8"},
      {0xFFFFFFFFu, 0xFFFFFFFFu, "-1"},
      {0, 1, "4294967296"},
      {0x80000000u, 0, "2147483648"},  // F1's top bit stays positive: F2 holds the sign
      {0, 0x80000000u, "-9223372036854775808"},
      {0x4004, 0x40000, "1125899906859012"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(ProductFlagsText(c.f1, c.f2)), c.text) << c.f1 << " " << c.f2;
  }
}

// The number before the first dot is major and the one after it is minor; each ends at the first
// non-digit. "3.1.4" gives 3 and 1, while a part that does not begin with a digit counts as 0, as
// in "v1.2" and ".5".
TEST(UninstallRegistrationTest, VersionNumbersOnlyWithADot) {
  struct Case {
    const char* version;
    bool stored;
    uint32_t major;
    uint32_t minor;
  };
  const Case cases[] = {
      {"2.15", true, 2, 15}, {"2014", false, 0, 0},      {"", false, 0, 0},
      {"3.1.4", true, 3, 1}, {"10.0 beta", true, 10, 0}, {".5", true, 0, 5},
      {"v1.2", true, 0, 2},  {"7.", true, 7, 0},
  };
  for (const Case& c : cases) {
    // No case expects 99, so a result that was left unwritten cannot pass as a stored one.
    uint32_t major = 99;
    uint32_t minor = 99;
    ASSERT_EQ(VersionNumbers(c.version, &major, &minor), c.stored) << c.version;
    if (c.stored) {
      EXPECT_EQ(major, c.major) << c.version;
      EXPECT_EQ(minor, c.minor) << c.version;
    }
  }
}

TEST(UninstallRegistrationTest, EstimatedSizeInKibOrDeleted) {
  struct Case {
    int64_t bytes;
    bool stored;
    uint32_t kib;
  };
  const Case cases[] = {
      {3584LL * 1024 * 1024, true, 3670016},  // 3.5 GB
      {0, false, 0},
      {1023, false, 0},  // rounds down to 0 KiB
      {1024, true, 1},
      {2047, true, 1},
      {0xFFFFFFFFLL * 1024, true, 0xFFFFFFFFu},
      {0x100000000LL * 1024, false, 0},  // does not fit 32 bits
      {-4096, false, 0},
  };
  for (const Case& c : cases) {
    // The preset 7 matches no expected size. Refused sizes check the return value alone, not what
    // is left in kib.
    uint32_t kib = 7;
    ASSERT_EQ(EstimatedSizeKib(c.bytes, &kib), c.stored) << c.bytes;
    if (c.stored) {
      EXPECT_EQ(kib, c.kib) << c.bytes;
    }
  }
}

TEST(UninstallRegistrationTest, SizesRoundUpToClusters) {
  EXPECT_EQ(SizeOnDisk(0, 4096), 0);
  EXPECT_EQ(SizeOnDisk(1, 4096), 4096);
  EXPECT_EQ(SizeOnDisk(4096, 4096), 4096);
  // 4097 bytes need nine clusters of 512, which is 4608.
  EXPECT_EQ(SizeOnDisk(4097, 512), 4608);
  EXPECT_EQ(SizeOnDisk(1, -1), 4096);  // an unknown cluster size counts as 4096
  EXPECT_EQ(SizeOnDisk(1, 0), 4096);
  EXPECT_EQ(SizeOnDisk(0x40000000, 65536), 0x40000000);

  core::Vector<int> sizes;
  EXPECT_EQ(InstallationSize(123, sizes, 4096), 123);  // the uninstaller is not rounded
  sizes.Append(1);
  // An empty file occupies no cluster, so it adds nothing to the expected total below.
  sizes.Append(0);
  sizes.Append(5000);
  sizes.Append(0x40000000);
  sizes.Append(0x40000000);
  sizes.Append(0x40000000);
  sizes.Append(0x40000000);
  // Four 1 GiB files pass 32 bits; the total must not wrap.
  EXPECT_EQ(InstallationSize(100000, sizes, 4096), 100000 + 4096 + 8192 + 4LL * 0x40000000);
}

}  // namespace
}  // namespace install
