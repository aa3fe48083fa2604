// The rollback journal's record: it takes entries only while open, drops the latest entry of a
// path, names aside files recognisably, and lists the folders a creation would add.
#include "engine/rollback_journal.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace engine {
namespace {

// The aside path stays empty unless given; the tests here set it only for replaced files.
RollbackEntry Entry(RollbackKind kind, const char* path, const char* aside = "") {
  RollbackEntry entry;
  entry.kind = kind;
  entry.path = path;
  entry.aside = aside;
  return entry;
}

// Entries keep their order of arrival, so a folder stays ahead of the file created inside it.
// Closing empties the journal and refuses further entries, just as before the first Open.
TEST(RollbackJournal, TakesEntriesOnlyWhileOpenAndForgetsThemWhenClosed) {
  RollbackJournal journal;
  EXPECT_FALSE(journal.Add(Entry(RollbackKind::kCreatedFile, "C:\\a")));
  EXPECT_EQ(journal.Count(), 0);
  journal.Open();
  EXPECT_TRUE(journal.Add(Entry(RollbackKind::kCreatedFolder, "C:\\d")));
  EXPECT_TRUE(journal.Add(Entry(RollbackKind::kCreatedFile, "C:\\d\\a")));
  ASSERT_EQ(journal.Count(), 2);
  EXPECT_STREQ(journal.At(0).path.Text(), "C:\\d");
  EXPECT_STREQ(journal.At(1).path.Text(), "C:\\d\\a");
  journal.Close();
  EXPECT_FALSE(journal.IsOpen());
  EXPECT_EQ(journal.Count(), 0);
  EXPECT_FALSE(journal.Add(Entry(RollbackKind::kCreatedFile, "C:\\b")));
}

// Kind and path must both match, and the newest match goes. Of the two entries for C:\f, at 0 and
// 2, the one at 2 is removed and C:\h moves up from 3 to 2.
TEST(RollbackJournal, DropLatestRemovesOnlyTheNewestMatchingEntry) {
  RollbackJournal journal;
  journal.Open();
  journal.Add(Entry(RollbackKind::kReplacedFile, "C:\\f", "C:\\~vrb0001.tmp"));
  journal.Add(Entry(RollbackKind::kCreatedFile, "C:\\g"));
  journal.Add(Entry(RollbackKind::kReplacedFile, "C:\\f", "C:\\~vrb0002.tmp"));
  journal.Add(Entry(RollbackKind::kCreatedFolder, "C:\\h"));

  RollbackEntry removed;
  // Each of these two calls names a path that is recorded, but under another kind, so nothing may
  // be removed.
  EXPECT_FALSE(journal.DropLatest(RollbackKind::kReplacedFile, "C:\\g", &removed));
  EXPECT_FALSE(journal.DropLatest(RollbackKind::kDeletedFile, "C:\\f", &removed));
  ASSERT_TRUE(journal.DropLatest(RollbackKind::kReplacedFile, "C:\\f", &removed));
  EXPECT_STREQ(removed.aside.Text(), "C:\\~vrb0002.tmp");
  ASSERT_EQ(journal.Count(), 3);
  EXPECT_STREQ(journal.At(0).aside.Text(), "C:\\~vrb0001.tmp");
  EXPECT_STREQ(journal.At(1).path.Text(), "C:\\g");
  EXPECT_STREQ(journal.At(2).path.Text(), "C:\\h");
}

TEST(RollbackJournal, AsideNamesAreShortRecognisableAndRoundTrip) {
  // The number becomes four uppercase hex digits, 0x2f giving 002F. A separator is added only
  // where the folder lacks one, so "C:\" does not get a second.
  EXPECT_STREQ(AsideName("C:\\Program Files\\Tool", 0x2f).Text(),
               "C:\\Program Files\\Tool\\~vrb002F.tmp");
  EXPECT_STREQ(AsideName("C:\\", 0xFFFF).Text(), "C:\\~vrbFFFF.tmp");
  // Numbers beyond four digits wrap instead of lengthening the name.
  EXPECT_STREQ(AsideName("D:\\x", 0x10001).Text(), "D:\\x\\~vrb0001.tmp");

  // Letter case is ignored, but the name must have exactly four hex digits and nothing after the
  // extension.
  const struct {
    const char* name;
    bool aside;
  } cases[] = {
      {"~vrb0000.tmp", true},  {"~VRB12aF.TMP", true},   {"~vrb002F.tmp", true},
      {"~vrb002G.tmp", false}, {"~vrb02F.tmp", false},   {"~vrb0002F.tmp", false},
      {"vrb0002.tmp", false},  {"~vrb0002.exe", false},  {"~vrb0002.tmpx", false},
      {"setup.exe", false},    {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAsideName(c.name), c.aside) << c.name;
  for (int n : {0, 1, 0xABCD, 0xFFFF}) {
    const core::String path = AsideName("C:\\dir", n);
    // Skips the seven characters of "C:\dir\", because IsAsideName takes the bare file name.
    EXPECT_TRUE(IsAsideName(path.Text() + 7)) << path.Text();
  }
}

// Exists is a plain function with no state of its own, so it finds the current row's folders
// through this pointer, which must be set before MissingFolders runs.
std::set<std::string>* g_existing = nullptr;
bool Exists(const core::String& folder) { return g_existing->count(folder.Text()) != 0; }

// A drive root or a server's share is never listed, even when nothing exists, and a trailing
// backslash adds no extra entry.
TEST(RollbackJournal, MissingFoldersListsWhatACreationAddsOutermostFirst) {
  const struct {
    const char* directory;
    std::set<std::string> existing;
    std::vector<std::string> missing;
  } cases[] = {
      {"C:\\VT\\App\\bin", {"C:\\VT"}, {"C:\\VT\\App", "C:\\VT\\App\\bin"}},
      {"C:\\VT\\App\\bin\\", {"C:\\VT"}, {"C:\\VT\\App", "C:\\VT\\App\\bin"}},
      {"C:\\VT\\App", {}, {"C:\\VT", "C:\\VT\\App"}},
      {"C:\\VT\\App", {"C:\\VT\\App"}, {}},
      {"C:\\", {}, {}},
      {"C:", {}, {}},
      {"\\\\server\\share\\App\\x", {}, {"\\\\server\\share\\App", "\\\\server\\share\\App\\x"}},
      {"\\\\server\\share", {}, {}},
  };
  for (const auto& c : cases) {
    // The row is const and g_existing points to a non-const set, hence the copy.
    std::set<std::string> existing = c.existing;
    g_existing = &existing;
    const core::Vector<core::String> missing = MissingFolders(c.directory, &Exists);
    std::vector<std::string> got;
    for (int i = 0; i < missing.Count(); ++i) got.push_back(missing[i].Text());
    EXPECT_EQ(got, c.missing) << c.directory;
  }
  // The last row's set is gone once the loop ends, so the pointer must not keep its address.
  g_existing = nullptr;
}

}  // namespace
}  // namespace engine
