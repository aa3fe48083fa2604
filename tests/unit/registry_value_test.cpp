/*
 * Checks how a Variant converts between its kinds and how a HierarchicalStore walks a path. The
 * Variant tests read one value as text, integer, double and emptiness, since each reading has its
 * own rules. RecordingStore overrides the steps that OpenPath calls and logs them, so the walk is
 * judged by its exact order of calls as well as its result.
 */
#include "core/registry_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace core {
namespace {

std::string Bytes(const String& s) { return std::string(s.Text(), s.Length()); }

TEST(RegistryVariant, NewVariantIsEmpty) {
  Variant v;
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_TRUE(v.CountsAsEmpty());
  EXPECT_EQ(Bytes(v.ToText()), "");
  EXPECT_EQ(v.ToInt(), 0);
  EXPECT_EQ(v.ToDouble(), 0.0);
}

// Emptiness depends on the kind: integer 0 counts as empty, floating-point 0.0 does not. Text
// converts by its leading number, so "123abc" gives 123 and "abc" gives 0. Negative zero prints
// without its sign.
TEST(RegistryVariant, Conversions) {
  struct Case {
    Variant value;
    const char* text;
    int32_t integer;
    double number;
    bool counts_as_empty;
  } cases[] = {
      {Variant(int32_t{42}), "42", 42, 42.0, false},
      {Variant(int32_t{-7}), "-7", -7, -7.0, false},
      {Variant(int32_t{0}), "0", 0, 0.0, true},
      {Variant(static_cast<int32_t>(0x80000000u)), "-2147483648", INT32_MIN, -2147483648.0,
       false},
      {Variant("123abc"), "123abc", 123, 123.0, false},
      {Variant("2.5"), "2.5", 2, 2.5, false},
      {Variant("abc"), "abc", 0, 0.0, false},
      {Variant(""), "", 0, 0.0, true},
      {Variant("0"), "0", 0, 0.0, false},  // a text is empty only when it has no bytes
      {Variant(3.0), "3", 3, 3.0, false},
      {Variant(2.5), "2.5", 2, 2.5, false},
      {Variant(-0.0), "0", 0, 0.0, false},
      {Variant(0.0), "0", 0, 0.0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(c.value.ToText()), c.text);
    EXPECT_EQ(c.value.ToInt(), c.integer) << c.text;
    EXPECT_DOUBLE_EQ(c.value.ToDouble(), c.number) << c.text;
    EXPECT_EQ(c.value.CountsAsEmpty(), c.counts_as_empty) << c.text;
  }
}

// Casting a double beyond the int32 range is undefined in C++, so ToInt must give 0 there.
// -2147483648.0 is still in range, and -7.9 is cut towards zero to -7.
TEST(RegistryVariant, FloatOutsideTheIntegerRangeHasNoIntegerForm) {
  EXPECT_EQ(Variant(1e300).ToInt(), 0);
  EXPECT_EQ(Variant(-3e9).ToInt(), 0);
  EXPECT_EQ(Variant(-2147483648.0).ToInt(), INT32_MIN);
  EXPECT_EQ(Variant(-7.9).ToInt(), -7);
}

TEST(RegistryVariant, TextKeepsZeroBytes) {
  // The array has no terminator, so its length must be passed along.
  const char bytes[] = {'a', 0, 'b'};
  Variant v(String(bytes, 3));
  ASSERT_TRUE(v.IsText());
  EXPECT_EQ(v.Text().Length(), 3);
  EXPECT_EQ(Bytes(v.ToText()), std::string(bytes, 3));
}

// The expected texts come from Format itself, so this test does not fix the layout, only that the
// two kinds print differently.
TEST(RegistryVariant, DatesPrintInTheirDefaultFormats) {
  DateTime when;
  when.Set(12, 7, 2013, 15, 4, 5);
  const Variant date(when.date);
  const Variant date_time(when);
  EXPECT_EQ(date.kind(), Variant::Kind::kDate);
  EXPECT_EQ(Bytes(date.ToText()), Bytes(when.date.Format()));
  EXPECT_EQ(Bytes(date_time.ToText()), Bytes(when.Format()));
  EXPECT_NE(Bytes(date.ToText()), Bytes(date_time.ToText()));
  EXPECT_FALSE(date.CountsAsEmpty());
}

TEST(RegistryVariant, SettingReplacesTheKind) {
  Variant v(int32_t{5});
  v.SetText(String("x"));
  EXPECT_TRUE(v.IsText());
  EXPECT_EQ(Bytes(v.ToText()), "x");
  v.SetInteger(9);
  EXPECT_TRUE(v.IsInteger());
  // Text reads the stored text without converting; ToText is the call that would give "9".
  EXPECT_EQ(Bytes(v.Text()), "") << "the old text does not linger";
  v.Clear();
  EXPECT_TRUE(v.IsEmpty());
}

// A store that records what OpenPath asks of it.
class RecordingStore : public HierarchicalStore {
 public:
  bool GoToRoot() override {
    calls.push_back("root");
    return root_ok;
  }
  bool Exchange(const char*, Variant*) override { return false; }
  void Close() override { calls.push_back("close"); }
  bool OpenChildForExchange(const char* name) override {
    // Logged before the outcome is decided, so a failing open still appears as the last call.
    calls.push_back(std::string("open ") + name);
    return fail_at != name;
  }

  std::vector<std::string> calls;
  bool root_ok = true;
  // No row has a component of this name, so opens succeed by default. An empty default would fail
  // the "A\\B" row, which opens a child with an empty name.
  std::string fail_at = "-";
};

// The part after the last backslash is never opened: "A\B\C" opens A and B only. A leading
// backslash or an empty path goes to the root first, and the first failure ends the walk.
TEST(RegistryStore, OpenPathWalksComponentsThatASeparatorEnds) {
  struct Case {
    const char* path;
    bool root_ok;
    const char* fail_at;
    bool result;
    std::vector<std::string> calls;
  } cases[] = {
      {"A\\B\\C", true, "-", true, {"open A", "open B"}},
      {"A\\B\\", true, "-", true, {"open A", "open B"}},
      {"A", true, "-", true, {}},
      {"", true, "-", true, {"root"}},
      {"", false, "-", false, {"root"}},
      {"\\A\\B", true, "-", true, {"root", "open A"}},
      {"\\A\\B", false, "-", false, {"root"}},
      {"A\\B\\C\\D", true, "B", false, {"open A", "open B"}},
      {"A\\\\B", true, "-", true, {"open A", "open "}},
  };
  for (const Case& c : cases) {
    RecordingStore store;
    store.root_ok = c.root_ok;
    store.fail_at = c.fail_at;
    EXPECT_EQ(store.OpenPath(c.path), c.result) << c.path;
    EXPECT_EQ(store.calls, c.calls) << c.path;
  }
}

}  // namespace
}  // namespace core
