// The rollback journal on real files and the real registry under Wine: a rollback undoes
// created files and folders, replaced and deleted files (byte for byte, attributes and all),
// registry values and restart registrations in reverse order; a commit keeps the new files and
// leaves no aside copy; and the file writer stops between pieces once a Cancel is confirmed.
#include "engine/rollback_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/path.h"
#include "engine/command_line.h"
#include "engine/install_log.h"
#include "engine/installation_state.h"
#include "file_test_support.h"
#include "pending_renames.h"
#include "install/file_install.h"
#include "payload/archive.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "support/scoped_state_reset.h"

namespace engine {
namespace {

using core::String;

constexpr char kTestKey[] = "Software\\Vantorell Tests\\Rollback";

std::string S(const String& s) { return std::string(s.Text(), static_cast<size_t>(s.Length())); }

// Bytes that a text-mode copy or a truncation would spoil: zeros, CR-LF, a high byte.
const std::string kOldBytes("old\0\r\n\xE9 contents", 16);

using pending_renames::ClearPendingRenames;
using pending_renames::PendingRenames;
using pending_renames::PendingValueExists;

// A value of the test key: its type and bytes; false when missing.
bool ReadTestValue(const char* name, DWORD* type, std::string* data) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kTestKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  bool found = RegQueryValueExA(key, name, nullptr, type, nullptr, &size) == ERROR_SUCCESS;
  if (found) {
    data->assign(size, '\0');
    found = RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(&(*data)[0]),
                             &size) == ERROR_SUCCESS;
  }
  RegCloseKey(key);
  return found;
}

void WriteTestValue(const char* name, DWORD type, const std::string& data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                 static_cast<DWORD>(data.size()));
  RegCloseKey(key);
}

class RollbackJournalWin32 : public core::file_test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    Options().automatic_mode = true;
    Options().installation_directory = dir_;
    payload::SetLanguageString(payload::kStringCannotWriteFile, "Could not write");
    ClearPendingRenames();
    RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey);
    ASSERT_TRUE(OpenStepLog());
    InstallationJournal().Open();
  }
  void TearDown() override {
    CloseStepLog();
    ClearPendingRenames();
    RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey);
    ScratchTest::TearDown();
  }

  void MakeBytes(const char* name, const std::string& bytes) const {
    ASSERT_EQ(core::SaveFile(Path(name), bytes.data(), static_cast<int>(bytes.size())), 0) << name;
  }
  std::string Bytes(const char* name) const { return S(Load(name)); }
  bool Exists(const char* name) const {
    return core::GetAttributes(Path(name)) != core::kNoAttributes;
  }
  // The names in the scratch folder (folders with a final backslash), recursively, sorted.
  std::vector<std::string> Listing(const String& folder = String()) const {
    const String base = folder.IsEmpty() ? dir_ : folder;
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(core::JoinPath(base, "*").Text(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      const std::string name = data.cFileName;
      if (name == "." || name == "..") continue;
      const String full = core::JoinPath(base, name.c_str());
      const std::string relative = S(full).substr(dir_.Length() + 1);
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        names.push_back(relative + "\\");
        for (const std::string& inner : Listing(full)) names.push_back(inner);
      } else {
        names.push_back(relative);
      }
    } while (FindNextFileA(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
  }
  int AsideCount() const {
    int count = 0;
    for (const std::string& name : Listing()) {
      if (IsAsideName(core::FileNamePart(name.c_str()))) ++count;
    }
    return count;
  }

  // Every process-wide record (the journal and the cancel request among them) as a new process
  // has them.
  ScopedStateReset reset_;
};

TEST_F(RollbackJournalWin32, RollBackUndoesEveryChangeInReverseOrder) {
  MakeBytes("replaced.bin", kOldBytes);
  ASSERT_TRUE(core::SetAttributes(Path("replaced.bin"), FILE_ATTRIBUTE_ARCHIVE));
  MakeBytes("protected.bin", kOldBytes + "p");
  ASSERT_TRUE(core::SetAttributes(Path("protected.bin"), FILE_ATTRIBUTE_READONLY));
  MakeBytes("deleted.txt", "deleted by a rule");
  WriteTestValue("Existing", REG_BINARY, std::string("\x01\x00\x02", 3));
  const std::vector<std::string> before = Listing();

  // A new folder chain with a new file in it: the folders can only go after the file.
  ASSERT_TRUE(CreateDirectoriesJournaled(Path("new\\deeper")));
  JournalCreatedFile(Path("new\\deeper\\a.txt"));
  MakeBytes("new\\deeper\\a.txt", "new file");
  // A plain existing file is renamed aside; a read-only one is copied aside and then
  // overwritten in place, as the writer meets it.
  ASSERT_TRUE(KeepAside(Path("replaced.bin")));
  EXPECT_FALSE(Exists("replaced.bin")) << "a writable file is moved aside, not copied";
  MakeBytes("replaced.bin", "replacement");
  ASSERT_TRUE(KeepAside(Path("protected.bin")));
  EXPECT_EQ(Bytes("protected.bin"), kOldBytes + "p") << "a protected file stays in place";
  ASSERT_TRUE(core::SetAttributes(Path("protected.bin"), 0));
  MakeBytes("protected.bin", "overwritten");
  // The same new file written twice: created, then replaced by the run itself.
  JournalCreatedFile(Path("twice.txt"));
  MakeBytes("twice.txt", "first");
  ASSERT_TRUE(KeepAside(Path("twice.txt")));
  MakeBytes("twice.txt", "second");
  ASSERT_TRUE(DeleteKeepingAside(Path("deleted.txt")));
  EXPECT_FALSE(Exists("deleted.txt"));
  JournalRegistryValue(HKEY_CURRENT_USER, kTestKey, "Existing");
  WriteTestValue("Existing", REG_SZ, "changed");
  JournalRegistryValue(HKEY_CURRENT_USER, kTestKey, "Added");
  WriteTestValue("Added", REG_DWORD, std::string("\x05\x00\x00\x00", 4));
  EXPECT_EQ(AsideCount(), 4);

  RollBackJournal(InstallationJournal());

  EXPECT_EQ(Listing(), before) << "no new file, folder or aside copy is left";
  EXPECT_EQ(Bytes("replaced.bin"), kOldBytes);
  EXPECT_EQ(core::GetAttributes(Path("replaced.bin")), static_cast<uint32_t>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(Bytes("protected.bin"), kOldBytes + "p");
  EXPECT_NE(core::GetAttributes(Path("protected.bin")) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(Bytes("deleted.txt"), "deleted by a rule");
  EXPECT_FALSE(Exists("twice.txt")) << "undone newest first: the run's own first copy goes too";
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(ReadTestValue("Existing", &type, &data));
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(data, std::string("\x01\x00\x02", 3));
  EXPECT_FALSE(ReadTestValue("Added", &type, &data));
  EXPECT_FALSE(InstallationJournal().IsOpen());
  EXPECT_EQ(InstallationJournal().Count(), 0);
}

TEST_F(RollbackJournalWin32, CommitKeepsTheNewFilesAndLeavesNoAsideCopy) {
  MakeBytes("replaced.bin", kOldBytes);
  MakeBytes("protected.bin", kOldBytes);
  ASSERT_TRUE(core::SetAttributes(Path("protected.bin"), FILE_ATTRIBUTE_HIDDEN));
  MakeBytes("deleted.txt", "deleted by a rule");
  ASSERT_TRUE(KeepAside(Path("replaced.bin")));
  MakeBytes("replaced.bin", "replacement");
  ASSERT_TRUE(KeepAside(Path("protected.bin")));
  ASSERT_TRUE(DeleteKeepingAside(Path("deleted.txt")));
  ASSERT_EQ(AsideCount(), 3);

  CommitJournal(InstallationJournal());

  EXPECT_EQ(AsideCount(), 0);
  EXPECT_EQ(Bytes("replaced.bin"), "replacement");
  EXPECT_EQ(Bytes("protected.bin"), kOldBytes);
  EXPECT_FALSE(Exists("deleted.txt"));
  // Past the point of no return nothing is kept aside any more.
  EXPECT_FALSE(KeepAside(Path("replaced.bin")));
  EXPECT_FALSE(DeleteKeepingAside(Path("replaced.bin")));
  EXPECT_EQ(Bytes("replaced.bin"), "replacement");
  EXPECT_EQ(AsideCount(), 0);
}

TEST_F(RollbackJournalWin32, AFileInUseIsUnscheduledFromTheRestartOnRollback) {
  MakeBytes("busy.dll", kOldBytes);
  const String path = Path("busy.dll");
  // An unrelated pending replacement of another program stays as it is.
  const String other = Path("other.dll");
  const String other_new = Path("other.new");
  MakeBytes("other.new", "x");
  ASSERT_TRUE(MoveFileExA(other_new.Text(), other.Text(), MOVEFILE_DELAY_UNTIL_REBOOT));
  const std::string pending_before = PendingRenames();
  ASSERT_FALSE(pending_before.empty());

  core::file_test::HeldFile held;
  ASSERT_TRUE(held.Start(path));
  // Held without any sharing: it can be neither renamed nor copied aside, and the write fails;
  // the new contents wait in a temporary file for the restart.
  const install::FileDataResult result = install::InstallFileData(
      path, "new", 3, core::FileTimestamp(), core::kNoAttributes, true);
  ASSERT_TRUE(result.replaced_at_restart);
  EXPECT_NE(PendingRenames(), pending_before);
  EXPECT_EQ(AsideCount(), 0);

  RollBackJournal(InstallationJournal());
  held.Release();

  EXPECT_EQ(PendingRenames(), pending_before);
  core::Vector<core::FileInfo> temporaries;
  core::ListFiles(Path("KWT*.tmp"), &temporaries, 0);
  EXPECT_EQ(temporaries.Count(), 0) << "the temporary file of the replacement goes";
  EXPECT_EQ(Bytes("busy.dll"), kOldBytes);

  // A list that only the run's pair made is removed altogether.
  ClearPendingRenames();
  InstallationJournal().Open();
  ASSERT_TRUE(held.Start(path));
  ASSERT_TRUE(install::InstallFileData(path, "new", 3, core::FileTimestamp(),
                                       core::kNoAttributes, true)
                  .replaced_at_restart);
  ASSERT_TRUE(PendingValueExists());
  RollBackJournal(InstallationJournal());
  held.Release();
  EXPECT_FALSE(PendingValueExists()) << PendingRenames();
}

TEST_F(RollbackJournalWin32, ACopyAsideOfAFileThatCouldNotBeWrittenIsDroppedAtOnce) {
  MakeBytes("shared.dll", kOldBytes);
  const String path = Path("shared.dll");
  // Open for reading with read sharing only, as a loaded library is: it can be copied but not
  // moved aside, and not written; its new contents wait for the restart instead.
  HANDLE reader = CreateFileA(path.Text(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const install::FileDataResult result = install::InstallFileData(
      path, "new", 3, core::FileTimestamp(), core::kNoAttributes, true);
  EXPECT_FALSE(result.installed);
  EXPECT_TRUE(result.replaced_at_restart);
  EXPECT_EQ(AsideCount(), 0) << "the copy of an unwritten file is not kept";
  ASSERT_EQ(InstallationJournal().Count(), 1);
  EXPECT_EQ(InstallationJournal().At(0).kind, RollbackKind::kScheduledMove);
  RollBackJournal(InstallationJournal());
  CloseHandle(reader);
  EXPECT_EQ(Bytes("shared.dll"), kOldBytes);
  EXPECT_EQ(Listing(), std::vector<std::string>{"shared.dll"});
}

// Contents in four pieces; a Cancel is confirmed while the first one is written, as the window
// messages that the delivery dispatches between pieces would bring it.
class CancelledDelivery : public payload::FileContents {
 public:
  Delivery Deliver(Sink sink, void* context) override {
    ++deliveries;
    for (int piece = 0; piece < 4; ++piece) {
      if (!sink(context, "0123456789", 10)) return Delivery::kStopped;
      ++pieces;
      if (piece == 0) RequestCancel();
    }
    return Delivery::kDelivered;
  }
  int deliveries = 0;
  int pieces = 0;
};

// The volume question's Cancel can come in the middle of a file read in pieces, while the
// writer holds the destination open: the rollback closes it first, so that a new file goes and
// a replaced one comes back, byte for byte.
TEST_F(RollbackJournalWin32, ARollbackClosesTheFileBeingWrittenFirst) {
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "replaced" : "created");
    InstallationJournal().Open();
    if (existed) {
      MakeBytes("held.bin", kOldBytes);
      ASSERT_TRUE(KeepAside(Path("held.bin")));
    } else {
      JournalCreatedFile(Path("held.bin"));
    }
    core::File file;
    ASSERT_EQ(file.Open(Path("held.bin"), core::FOPEN_FOR_WRITING), core::FILE_OK);
    ASSERT_TRUE(file.Write("half of the new", 15));
    SetFileBeingWritten(&file);

    RollBackInstallation();

    if (existed) {
      EXPECT_EQ(Bytes("held.bin"), kOldBytes);
    } else {
      EXPECT_FALSE(Exists("held.bin"));
    }
    EXPECT_EQ(AsideCount(), 0);
    core::DeleteFile(Path("held.bin"), 0);
  }
}

TEST_F(RollbackJournalWin32, AConfirmedCancelStopsALongWriteBetweenPieces) {
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an existing file" : "a new file");
    CurrentState().cancel_requested = false;
    InstallationJournal().Open();
    if (existing) MakeBytes("big.bin", kOldBytes);
    const std::vector<std::string> before = Listing();
    CancelledDelivery contents;
    const install::FileDataResult result = install::InstallFileData(
        Path("big.bin"), contents, 40, core::FileTimestamp(), core::kNoAttributes, existing);
    EXPECT_FALSE(result.installed);
    EXPECT_FALSE(result.replaced_at_restart);
    EXPECT_EQ(contents.deliveries, 1) << "no second attempt after a Cancel";
    EXPECT_EQ(contents.pieces, 1);
    EXPECT_EQ(S(FailureSummary()), "") << "a cancelled write is no failure";

    RollBackJournal(InstallationJournal());
    EXPECT_EQ(Listing(), before);
    if (existing) {
      EXPECT_EQ(Bytes("big.bin"), kOldBytes);
    }
  }
}

}  // namespace
}  // namespace engine
