#include "core/version_compare.h"

#include <gtest/gtest.h>

#include "install/wizard_rules.h"

namespace core {
namespace {

struct VersionCase {
  const char* a;
  const char* b;
  int expected;  // CompareVersions(a, b)
};

// Every case is also checked the other way round, with the opposite result.
TEST(CompareVersionsTest, ComponentsThenCountThenSuffix) {
  const VersionCase cases[] = {
      // Components are integers, compared in order.
      {"1.10", "1.9", 1},
      {"2.0", "1.9", 1},
      {"10", "9", 1},
      {"3.0.0.0", "3.0.0.0", 0},
      {"1-2_3", "1.2.3", 0},          // any non-digit byte separates
      {"1. 9. 0. 2", "1.9.0.2", 0},   // a resource's "1, 9, 0, 2" with commas read as dots
      {"1..2", "1.2", 0},             // dots after the first digit only separate
      // Leading zeros do not count.
      {"01.002", "1.2", 0},
      {"1.02", "1.2", 0},
      {"000", "0", 0},
      {"0.0", "0", 1},                // but a zero component is still a component
      // Differing component counts: with the shared ones equal, the longer list is newer.
      {"1.2", "1.2.0", -1},
      {"1.2", "1.2.1", -1},
      {"1.3", "1.2.9", 1},            // a greater shared component outranks the count
      // Every '.' before the first digit adds a 0 component.
      {".5", "0.5", 0},
      {".5", "5", -1},
      {"..1", "0.1", -1},             // [0, 0, 1] against [0, 1]
      {"..1", "0.0.1", 0},
      {"v.1", "0.1", 1},              // [0, 1] with the suffix 'v'
      {"v.1", "0.1v", 0},
      // Digit runs of any length compare as integers, beyond 64 bits.
      {"99999999999999999999", "99999999999999999998", 1},
      {"1.99999999999999999999", "1.99999999999999999998", 1},
      {"12345678901234567890", "12345678901234567891", -1},
      {"100000000000000000000", "99999999999999999999", 1},   // 21 digits against 20
      {"0000000000000000000000000001", "1", 0},              // zeros then a short number
      {"18446744073709551616", "18446744073709551615", 1},  // 2^64 against 2^64 - 1
      {"4294967296", "4294967295", 1},                      // beyond 32 bits
      // The last letter is the suffix; it decides only between equal lists.
      {"1.2b", "1.2a", 1},
      {"2.0b", "2.0a", 1},
      {"1.2", "1.2a", -1},            // no suffix sorts before any letter
      {"2.0a", "2.0a", 0},
      {"1.2a", "1.2.0", -1},          // a further component outranks the suffix
      {"1.2a.3", "1.2b.3", -1},       // the letter counts even in the middle
      {"1a2b", "1b2a", 1},            // the last letter wins: b against a
      {"a1b2", "1.2", 1},
      {"v1.2", "1.2", 1},             // a letter before the digits is a suffix too
      {"v3", "2.9", 1},
      {"build 7", "7", 1},            // 7 with the suffix 'd'
      {"1.2B", "1.2a", -1},           // suffixes compare by byte value: 'B' < 'a'
      // Empty and digitless texts are the empty list.
      {"", "", 0},
      {"", "0", -1},
      {"", "a", -1},
      {"beta", "alpha", 0},           // no numbers, and both last letters are 'a'
  };
  for (const VersionCase& c : cases) {
    EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(CompareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

// The wizard's existing-installation question asks the same comparison as the file rules.
TEST(CompareVersionsTest, WizardQuestionUsesTheSameComparison) {
  EXPECT_EQ(install::ExistingInstallationString(true, "..1", "0.1"), 5);
  EXPECT_EQ(install::ExistingInstallationString(true, "0.1", "..1"), 6);
  EXPECT_EQ(install::ExistingInstallationString(true, "99999999999999999999", "99999999999999999998"),
            6);
  EXPECT_EQ(install::ExistingInstallationString(true, "01.2", "1.2"), 4);
}

}  // namespace
}  // namespace core
