// The pending-file-operations clean-up: which (source, target) pairs are dropped, what goes to
// the Recycle Bin, the log lines, and the padding of an odd list.
#include "engine/pending_operations.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace engine {
namespace {

using core::String;

std::string Bytes(const String& s) {
  return std::string(s.Text(), static_cast<size_t>(s.Length()));
}

core::Vector<String> ListOf(std::initializer_list<const char*> items) {
  core::Vector<String> list;
  for (const char* item : items) list.Append(String(item));
  return list;
}

std::vector<std::string> Items(const core::Vector<String>& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(Bytes(list[i]));
  return out;
}

class PendingOperationsTest : public ::testing::Test {
 protected:
  void Add(const char* path) { paths_.Set(String(path), true); }
  PathSet paths_;
};

// A pair with an empty second item is a deletion. The pair that stays is returned exactly as it
// was, prefix and case included; only the log shows the stripped lower-case path.
TEST_F(PendingOperationsTest, DeletionOfAnInstalledFileIsDroppedAndLoggedWithoutPrefix) {
  Add("c:\\app\\x.dll");
  const PendingCleanup result = CleanPendingOperations(
      ListOf({"\\??\\C:\\App\\x.dll", "", "\\??\\C:\\Other\\y.dll", ""}), paths_);
  EXPECT_EQ(Items(result.items), (std::vector<std::string>{"\\??\\C:\\Other\\y.dll", ""}));
  EXPECT_EQ(result.removed, 1);
  EXPECT_TRUE(result.recycled.IsEmpty());
  EXPECT_EQ(Bytes(result.log),
            "File \"c:\\app\\x.dll\" was removed from the list of pending deletions.\r\n"
            "Ignoring delayed deletion: c:\\other\\y.dll\r\n");
}

// For a move the target decides, not the source: the first pair goes because "C:\App\New.dll" is
// in the set.
TEST_F(PendingOperationsTest, MoveOntoAnInstalledFileIsDroppedAndItsSourceRecycled) {
  Add("c:\\app\\new.dll");
  const PendingCleanup result =
      CleanPendingOperations(ListOf({"\\??\\C:\\Temp\\KWT1.tmp", "!\\??\\C:\\App\\New.dll",
                                     "\\??\\C:\\Temp\\KWT2.tmp", "!\\??\\C:\\Else\\Keep.dll"}),
                             paths_);
  EXPECT_EQ(Items(result.items),
            (std::vector<std::string>{"\\??\\C:\\Temp\\KWT2.tmp", "!\\??\\C:\\Else\\Keep.dll"}));
  // The leftover source is listed without its prefix but in its original case, unlike the path in
  // the log.
  EXPECT_EQ(Items(result.recycled), (std::vector<std::string>{"C:\\Temp\\KWT1.tmp"}));
  EXPECT_EQ(result.removed, 1);
  EXPECT_EQ(Bytes(result.log),
            "File \"c:\\app\\new.dll\" was removed from the list of pending moves.\r\n"
            "Ignoring delayed move: !\\??\\C:\\Else\\Keep.dll\r\n");
}

TEST_F(PendingOperationsTest, OddListIsPaddedSoItsLastItemIsADeletion) {
  Add("c:\\app\\last.dll");
  // Three items are padded to four, which gives the pairs (A, B) and (LAST.dll, ""). The second is
  // then a deletion of a file in the set and is removed.
  PendingCleanup result = CleanPendingOperations(
      ListOf({"\\??\\C:\\A", "\\??\\C:\\B", "\\??\\C:\\App\\LAST.dll"}), paths_);
  EXPECT_EQ(Items(result.items), (std::vector<std::string>{"\\??\\C:\\A", "\\??\\C:\\B"}));
  EXPECT_EQ(result.removed, 1);

  // Nothing matches: the padding stays, and the list is not to be written back.
  paths_.Clear();
  // Here the result has four items where the input had three, so a change must be judged by the
  // removed count and not by the length of the list.
  result = CleanPendingOperations(ListOf({"\\??\\C:\\A", "\\??\\C:\\B", "\\??\\C:\\C"}), paths_);
  EXPECT_EQ(Items(result.items),
            (std::vector<std::string>{"\\??\\C:\\A", "\\??\\C:\\B", "\\??\\C:\\C", ""}));
  EXPECT_EQ(result.removed, 0);
}

TEST_F(PendingOperationsTest, EmptyDeletionIsAlwaysDropped) {
  const PendingCleanup result = CleanPendingOperations(ListOf({"\\??\\", "", "", ""}), paths_);
  EXPECT_TRUE(result.items.IsEmpty());
  EXPECT_EQ(result.removed, 2);
  EXPECT_EQ(Bytes(result.log),
            "File \"\" was removed from the list of pending deletions.\r\n"
            "File \"\" was removed from the list of pending deletions.\r\n");
}

TEST_F(PendingOperationsTest, ConsecutiveMatchesAreAllRemoved) {
  // Removing a pair does not skip the one that moves into its place.
  Add("c:\\a");
  Add("c:\\b");
  Add("c:\\c");
  // The first three of the four pairs match, a move between two deletions, so a removal of either
  // kind is followed by another match.
  const PendingCleanup result =
      CleanPendingOperations(ListOf({"\\??\\C:\\a", "", "\\??\\C:\\tmp", "\\??\\C:\\b",
                                     "\\??\\C:\\c", "", "\\??\\C:\\keep", ""}),
                             paths_);
  EXPECT_EQ(Items(result.items), (std::vector<std::string>{"\\??\\C:\\keep", ""}));
  EXPECT_EQ(result.removed, 3);
}

// Number and order of the three characters do not matter, so "?!\" vanishes entirely. A long
// network path keeps its "UNC\" and does not turn back into "\\Srv\S".
TEST(PendingPrefixTest, LeadingRunOfBackslashQuestionAndBangIsRemoved) {
  struct Case {
    const char* path;
    bool lower;
    const char* stripped;
  } cases[] = {
      {"\\??\\C:\\App\\X.dll", true, "c:\\app\\x.dll"},
      {"!\\??\\C:\\App\\X.dll", false, "C:\\App\\X.dll"},
      {"\\\\?\\UNC\\Srv\\S", false, "UNC\\Srv\\S"},
      {"C:\\a?b!", true, "c:\\a?b!"},  // only the leading run
      {"?!\\", true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(StripPendingPrefix(c.path, c.lower)), c.stripped) << c.path;
  }
}

}  // namespace
}  // namespace engine
