// An archive that continues in volumes, read in pieces: the checksum pass across the executable's
// part and every volume, blocks and records read across the volume boundaries, volumes taken away
// or replaced between the passes, and the same records and fields as the archive in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "builder/archive_writer.h"
#include "core/fatal.h"
#include "payload/archive.h"
#include "payload/archive_hooks.h"
#include "payload/language.h"
#include "unit/archive_test_bytes.h"
#include "unit/fatal_line.h"

namespace payload {
namespace {

using test_bytes::AppendPiece;
using test_bytes::Bytes;
using test_bytes::Describe;
using test_bytes::Expected;
using test_bytes::Noise;
using test_bytes::Str;
using test_bytes::StoredBlocks;

using builder::ArchiveFile;
using builder::ArchiveImage;
using builder::ArchiveLayout;

constexpr int kEngineBytes = 200;   // what lies in the file before the section
constexpr int kSettingsBytes = 48;  // what lies in the section before the archive
constexpr uint32_t kFirstIdentifier = 0x70AD0001;
const char kDirectory[] = "D:\\Media";

std::string VolumePath(int number) {
  return std::string(kDirectory) + "\\pack" + std::to_string(number) + ".ZOV";
}

// Records of every length modulo 4, two of them longer than a volume.
core::Vector<ArchiveFile> Files() {
  core::Vector<ArchiveFile> files;
  const int sizes[] = {3, 70001, 0, 12002, 5, 40003, 1, 2};
  for (int i = 0; i < static_cast<int>(sizeof(sizes) / sizeof(sizes[0])); ++i) {
    ArchiveFile f;
    f.source_name = Bytes("sub\\part" + std::to_string(i) + ".dat");
    f.kind = i == 4 ? kPackageKind : 0;
    f.options = i == 1 ? 0x3 : 0;
    f.attributes = 0x80 + i;
    f.contents = Bytes(Noise(sizes[i], 31 + i));
    f.file_time = {2021, 1 + i, 3, 4, 5, 6};
    f.kind_text = Bytes("kind " + std::to_string(i));
    f.shortcut_icon = "part.ico";
    f.shortcut_arguments = "/s";
    f.destination_override = "%InstallDir%\\x\\";
    f.shortcut_working_folder = "%InstallDir%";
    f.package_option = 4;
    files.Append(f);
  }
  return files;
}

// The executable's bytes from memory, noting each read.
class MemoryBytes : public ExecutableBytes {
 public:
  bool ReadAt(int64_t offset, void* buffer, int n) override {
    reads.push_back(n);
    if (offset < 0 || n < 0 || offset + n > static_cast<int64_t>(file.size())) return false;
    std::memcpy(buffer, file.data() + offset, n);
    return true;
  }
  std::string file;
  std::vector<int> reads;
};

// Volumes from memory, noting every open and the size of every read behind an identifier.
class RecordingVolumes : public MemoryVolumeFiles {
 public:
  bool Open(const core::String& path) override {
    opened.push_back(path.Text());
    return MemoryVolumeFiles::Open(path);
  }
  bool Read(void* buffer, int n) override {
    if (n != kVolumeHeadSize) reads.push_back(n);
    return MemoryVolumeFiles::Read(buffer, n);
  }
  std::string Get(int n) {
    const core::String* v = Find(Bytes(VolumePath(n)));
    return v ? Str(*v) : std::string();
  }
  void Set(int n, const std::string& bytes) { Put(Bytes(VolumePath(n)), Bytes(bytes)); }
  void Erase(int n) { Remove(Bytes(VolumePath(n))); }

  std::vector<std::string> opened;
  std::vector<int> reads;
};

// The answers of the user to the volume question, in order: true for OK; after Cancel the
// confirmation answers No. Each answer may first change the volumes.
struct Answer {
  bool ok;
  void (*before)(RecordingVolumes* volumes) = nullptr;
};

struct Script {
  std::vector<std::string> questions;
  std::deque<Answer> answers;
  RecordingVolumes* volumes = nullptr;
};
Script* g_script = nullptr;

bool ScriptedAsk(const core::String& text, const core::String& caption) {
  g_script->questions.push_back(std::string(text.Text()) + "|" + caption.Text());
  if (g_script->answers.empty()) {
    // Asked once too often: the reader would wait for ever; end loudly instead.
    std::fputs("the volume question was asked once too often\n", stderr);
    std::abort();
  }
  const Answer answer = g_script->answers.front();
  g_script->answers.pop_front();
  if (answer.before != nullptr) answer.before(g_script->volumes);
  return answer.ok;
}

void ConfirmNo() {}

// An installer whose archive starts in the executable (in its section or behind it in the file)
// and continues in volumes.
struct Installer {
  Installer(const ArchiveImage& image, bool packed, bool in_file) {
    figures.archive_offset = kSettingsBytes;
    figures.archive_size = image.archive_size;
    figures.archive_checksum = image.archive_checksum;
    figures.file_sizes = image.file_sizes;
    settings.packed_blocks = packed;
    settings.archive_in_file = in_file;
    settings.check_block_checksums = true;
    settings.volume_base_name = "pack";
    settings.first_volume_identifier = kFirstIdentifier;
    section = std::string(kSettingsBytes, 'S');
    if (!in_file) section += Str(image.kept);
    figures.archive_end = in_file ? kSettingsBytes : kSettingsBytes + image.kept.Length();
    bytes.file = std::string(kEngineBytes, 'E') + section;
    if (in_file) bytes.file += Str(image.kept);
    executable.Assign(Bytes(bytes.file));
    for (int i = 0; i < image.volumes.Count(); ++i) {
      volumes.Set(kFirstVolumeNumber + i, Str(image.volumes.At(i)));
    }
  }
  ArchiveSources Sources(bool streamed) {
    ArchiveSources sources;
    sources.section = section.data();
    sources.section_size = static_cast<int32_t>(section.size());
    sources.executable = &executable;
    sources.executable_size = static_cast<int64_t>(bytes.file.size());
    sources.raw_data_offset = kEngineBytes;
    sources.volumes = &volumes;
    sources.executable_directory = kDirectory;
    if (streamed) sources.stream_from = &bytes;
    return sources;
  }

  ArchiveFigures figures;
  ArchiveSettings settings;
  std::string section;
  MemoryBytes bytes;
  core::MemoryStream executable;
  RecordingVolumes volumes;
};

// Every record with its contents as delivered, twice, to see that a second delivery (which
// reads the volumes again) gives the same bytes.
std::vector<std::string> ReadAll(Installer* installer, bool streamed,
                                 const std::function<void()>& assembled_hook = nullptr) {
  ArchiveReader reader(installer->figures, installer->settings, installer->Sources(streamed));
  const char* assembled = reader.AssembleArchive();
  EXPECT_EQ(assembled == nullptr, streamed);
  if (assembled_hook) assembled_hook();
  std::vector<std::string> out;
  for (int i = 0; i < installer->figures.file_sizes.Count(); ++i) {
    const FileRecord& r = reader.NextFileRecord();
    std::string first, second;
    EXPECT_EQ(r.data->Deliver(&AppendPiece, &first), FileContents::Delivery::kDelivered);
    EXPECT_EQ(r.data->Deliver(&AppendPiece, &second), FileContents::Delivery::kDelivered);
    EXPECT_EQ(first, second);
    out.push_back(Describe(r, first));
  }
  reader.FinishArchive();
  return out;
}

// The stored blocks of an archive: their positions and lengths with their heads.
std::vector<std::pair<int, int>> Blocks(const ArchiveImage& image) {
  std::vector<std::pair<int, int>> blocks = StoredBlocks(image.archive);
  for (auto& block : blocks) block.second += kBlockHeadSize;
  return blocks;
}

// The archive positions where one source ends and the next begins.
std::vector<int> Boundaries(const ArchiveImage& image) {
  std::vector<int> cuts;
  int position = image.kept.Length();
  for (int i = 0; i < image.volumes.Count(); ++i) {
    if (position > 0) cuts.push_back(position);
    position += image.volumes.At(i).Length() - kVolumeHeadSize;
  }
  return cuts;
}

int BlocksAcrossBoundaries(const ArchiveImage& image) {
  int across = 0;
  for (const auto& block : Blocks(image)) {
    for (int cut : Boundaries(image)) {
      if (block.first < cut && cut < block.first + block.second) ++across;
    }
  }
  return across;
}

class VolumeStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_script = &script_;
    ArchiveHooks hooks = DefaultArchiveHooks();
    hooks.ask_ok_cancel = &ScriptedAsk;
    hooks.confirm_cancel = &ConfirmNo;
    previous_ = SetArchiveHooks(hooks);
    core::Vector<core::String>& table = LanguageTable();
    table.Clear();
    for (int i = 0; i < 100; ++i) table.Append(core::String());
    table.At(26) = "Insert disk %d into drive %c:";
    table.At(27) = "Next disk";
    table.At(30) = "Wrong disk.";
  }
  void TearDown() override {
    SetArchiveHooks(previous_);
    LanguageTable().Clear();
    g_script = nullptr;
  }
  Script script_;
  ArchiveHooks previous_;
};

struct VolumeCase {
  const char* name;
  bool packed;
  int block_size;
  int kept;         // archive bytes kept in the executable
  int volume_size;  // archive bytes per volume
  bool in_file;
  int32_t gather_limit;
};

class VolumeStreamCaseTest : public VolumeStreamTest,
                             public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeStreamCaseTest, ReadInPiecesAcrossVolumesGivesWhatMemoryGives) {
  const VolumeCase& c = GetParam();
  const core::Vector<ArchiveFile> files = Files();
  ArchiveLayout layout;
  layout.packed = c.packed;
  layout.block_size = c.block_size;
  layout.kept_bytes = c.kept;
  layout.volume_size = c.volume_size;
  layout.first_volume_identifier = kFirstIdentifier;
  const ArchiveImage image = builder::WriteArchive(files, layout);
  ASSERT_GE(image.volumes.Count(), 2);
  // The layouts are chosen so that blocks straddle the cuts between the sources, and the two
  // long records are longer than a volume, so that they span volumes.
  EXPECT_GT(BlocksAcrossBoundaries(image), 0);
  EXPECT_GT(files[1].contents.Length(), c.volume_size);

  Installer installer(image, c.packed, c.in_file);
  installer.settings.gather_limit = c.gather_limit;
  const std::vector<std::string> expected = Expected(files);
  EXPECT_EQ(ReadAll(&installer, false), expected);
  installer.volumes.reads.clear();
  installer.bytes.reads.clear();
  // The first pass reads every archive byte once (in pieces of at most 1 MiB, here whole
  // volumes); every later read is at most one stored block.
  int largest_block = 0;
  for (const auto& block : Blocks(image)) largest_block = std::max(largest_block, block.second);
  ASSERT_LT(largest_block, c.volume_size);
  EXPECT_EQ(ReadAll(&installer, true, [&] {
              int64_t read = 0;
              for (int n : installer.volumes.reads) read += n;
              for (int n : installer.bytes.reads) read += n;
              EXPECT_EQ(read, image.archive_size);
              installer.volumes.reads.clear();
              installer.bytes.reads.clear();
            }),
            expected);
  ASSERT_FALSE(installer.volumes.reads.empty());
  for (int n : installer.volumes.reads) EXPECT_LE(n, largest_block);
  for (int n : installer.bytes.reads) EXPECT_LE(n, largest_block);
  EXPECT_TRUE(script_.questions.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, VolumeStreamCaseTest,
    ::testing::Values(
        VolumeCase{"PlainInSectionEveryRecordInPieces", false, 4093, 10000, 30011, false, 0},
        VolumeCase{"PlainInSectionGathered", false, 4093, 10000, 30011, false,
                   kDefaultGatherLimit},
        VolumeCase{"PackedInSectionLongRecordsInPieces", true, 5001, 7777, 20001, false, 1000},
        VolumeCase{"PlainInFileEveryRecordInPieces", false, 3001, 9999, 25003, true, 0},
        VolumeCase{"PackedInFileGathered", true, 4093, 3, 15001, true, kDefaultGatherLimit},
        VolumeCase{"NothingKeptInPieces", false, 4093, 0, 30011, false, 0}),
    [](const ::testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.name); });

// LZMA blocks longer than the reader's piece of 1 MiB, cut by the volumes at other places than
// the pieces: the blocks are read in pieces across the volumes and give the same records.
struct LzmaVolumeCase {
  const char* name;
  bool in_file;
  int32_t gather_limit;
};

class LzmaVolumeStreamTest : public VolumeStreamTest,
                             public ::testing::WithParamInterface<LzmaVolumeCase> {};

TEST_P(LzmaVolumeStreamTest, BlocksReadInPiecesAcrossVolumesGiveWhatMemoryGives) {
  const LzmaVolumeCase& c = GetParam();
  core::Vector<ArchiveFile> files = Files();
  files[5].contents = Bytes(Noise(3 << 20, 77));
  ArchiveLayout layout;
  layout.packed = true;
  layout.lzma = true;
  layout.block_size = 5 << 19;
  // A volume longer than a piece, so that a block's part in it is read in pieces too.
  layout.kept_bytes = 300000;
  layout.volume_size = 1300001;
  layout.first_volume_identifier = kFirstIdentifier;
  const ArchiveImage image = builder::WriteArchive(files, layout);
  constexpr int kPiece = 1 << 20;
  int largest_block = 0;
  for (const auto& block : Blocks(image)) largest_block = std::max(largest_block, block.second);
  ASSERT_GT(largest_block, kPiece + 1000);
  ASSERT_GT(BlocksAcrossBoundaries(image), 1);
  ASSERT_GE(image.volumes.Count(), 2);

  Installer installer(image, true, c.in_file);
  installer.settings.lzma_blocks = true;
  installer.settings.gather_limit = c.gather_limit;
  const std::vector<std::string> expected = Expected(files);
  EXPECT_EQ(ReadAll(&installer, false), expected);
  installer.volumes.reads.clear();
  installer.bytes.reads.clear();
  EXPECT_EQ(ReadAll(&installer, true), expected);
  ASSERT_FALSE(installer.volumes.reads.empty());
  for (int n : installer.volumes.reads) EXPECT_LE(n, kPiece);
  for (int n : installer.bytes.reads) EXPECT_LE(n, kPiece);
  EXPECT_TRUE(script_.questions.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LzmaVolumeStreamTest,
    ::testing::Values(LzmaVolumeCase{"InSectionGathered", false, kDefaultGatherLimit},
                      LzmaVolumeCase{"InFileLongRecordsInPieces", true, 1000}),
    [](const ::testing::TestParamInfo<LzmaVolumeCase>& info) {
      return std::string(info.param.name);
    });

// Plain blocks of 4093 bytes, 10000 bytes kept, volumes of 30011 bytes; block checksums off, so
// that only the file checksums can see changed bytes.
ArchiveImage SmallVolumes() {
  ArchiveLayout layout;
  layout.block_size = 4093;
  layout.kept_bytes = 10000;
  layout.volume_size = 30011;
  layout.first_volume_identifier = kFirstIdentifier;
  return builder::WriteArchive(Files(), layout);
}

// The volume with one byte of its archive bytes changed: same identifier, same size.
std::string Changed(const std::string& volume, int at) {
  std::string changed = volume;
  changed[kVolumeHeadSize + at] ^= 0x41;
  return changed;
}

// A volume changes between the first pass (the archive checksum) and the reading of the records.
struct Replacement {
  const char* name;
  int32_t gather_limit;
  bool after_record;  // changed after record 1's first pass instead of right after assembly
  const char* expected;
};

void OneLineHandler(const char* message) {
  test_support::WriteFatalLine("", message, " #end\n");
}

// Assembles, reads record 0, changes volume 2 (when) and reads record 1, delivering it; prints
// the delivery's outcome.
void ReadWithVolumeChanged(Installer* installer, const Replacement& r) {
  core::SetFatalHandler(&OneLineHandler);
  ArchiveReader reader(installer->figures, installer->settings, installer->Sources(true));
  reader.AssembleArchive();
  std::string ignored;
  reader.NextFileRecord().data->Deliver(&AppendPiece, &ignored);
  // Record 1's 70,001 bytes start near the archive's start and run through volume 2 (archive
  // bytes 10,000 to 40,010) into volume 3: byte 20,000 of volume 2 is one of them.
  const std::string changed = Changed(installer->volumes.Get(2), 20000);
  if (!r.after_record) installer->volumes.Set(2, changed);
  const FileRecord& record = reader.NextFileRecord();
  if (r.after_record) installer->volumes.Set(2, changed);
  const FileContents::Delivery delivery = record.data->Deliver(&AppendPiece, &ignored);
  const char* outcome = delivery == FileContents::Delivery::kChecksumFailed ? "checksum failed"
                        : delivery == FileContents::Delivery::kDelivered  ? "delivered"
                                                                           : "stopped";
  std::fprintf(stderr, "delivery %s\n", outcome);
  std::exit(0);
}

class VolumeReplacedTest : public VolumeStreamTest,
                           public ::testing::WithParamInterface<Replacement> {};

TEST_P(VolumeReplacedTest, ChangedBytesAreCaughtByTheFileChecksum) {
  const Replacement& r = GetParam();
  Installer installer(SmallVolumes(), false, false);
  installer.settings.check_block_checksums = false;
  installer.settings.gather_limit = r.gather_limit;
  script_.volumes = &installer.volumes;
  const int code = std::string(r.expected).rfind("Error", 0) == 0 ? 1 : 0;
  EXPECT_EXIT(ReadWithVolumeChanged(&installer, r), ::testing::ExitedWithCode(code), r.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Replacements, VolumeReplacedTest,
    ::testing::Values(
        // A gathered record is checked as a whole before it is handed out.
        Replacement{"GatheredRecord", kDefaultGatherLimit, false, "Error code: 100 #end"},
        // A record read in pieces is checked in its first pass over the blocks...
        Replacement{"RecordInPiecesBeforeItsScan", 0, false, "Error code: 100 #end"},
        // ...and each delivery checks the bytes it read again: the installation then deletes
        // the partly written file and stops with 100.
        Replacement{"RecordInPiecesBetweenScanAndDelivery", 0, true, "delivery checksum failed"}),
    [](const ::testing::TestParamInfo<Replacement>& info) { return std::string(info.param.name); });

// Volume 2 is gone after the checksum pass; the user is asked for it again with the same
// question and supplies it (or, first, a volume of the same name with other contents).
TEST_F(VolumeStreamTest, VolumeTakenAwayAfterTheCheckIsAskedForAgain) {
  const core::Vector<ArchiveFile> files = Files();
  Installer installer(SmallVolumes(), false, false);
  installer.settings.gather_limit = 0;
  script_.volumes = &installer.volumes;
  static std::string volume2;
  volume2 = installer.volumes.Get(2);
  // First a volume that has volume 2's identifier but another size, then the right one.
  script_.answers = {
      {true, [](RecordingVolumes* v) { v->Set(2, volume2 + "x"); }},
      {true, [](RecordingVolumes* v) { v->Set(2, volume2); }},
  };
  ArchiveReader reader(installer.figures, installer.settings, installer.Sources(true));
  reader.AssembleArchive();
  EXPECT_TRUE(script_.questions.empty());
  installer.volumes.Erase(2);
  std::vector<std::string> out;
  for (int i = 0; i < files.Count(); ++i) {
    const FileRecord& r = reader.NextFileRecord();
    std::string contents;
    EXPECT_EQ(r.data->Deliver(&AppendPiece, &contents), FileContents::Delivery::kDelivered);
    out.push_back(Describe(r, contents));
  }
  reader.FinishArchive();
  EXPECT_EQ(out, Expected(files));
  EXPECT_EQ(script_.questions,
            (std::vector<std::string>{"Insert disk 2 into drive D:|Next disk",
                                      "Wrong disk.\r\n\r\nInsert disk 2 into drive D:|Next disk"}));
}

// The volume question of the checksum pass is the same as when the archive is assembled in
// memory: a missing volume 3 is asked for, and a damaged byte anywhere stops with 55 before
// any record is handed out.
TEST_F(VolumeStreamTest, FirstPassAsksForAMissingVolumeInOrder) {
  Installer installer(SmallVolumes(), false, true);
  script_.volumes = &installer.volumes;
  static std::string volume3;
  volume3 = installer.volumes.Get(3);
  installer.volumes.Erase(3);
  script_.answers = {{true}, {true, [](RecordingVolumes* v) { v->Set(3, volume3); }}};
  EXPECT_EQ(ReadAll(&installer, true), Expected(Files()));
  EXPECT_EQ(script_.questions,
            (std::vector<std::string>{"Insert disk 3 into drive D:|Next disk",
                                      "Wrong disk.\r\n\r\nInsert disk 3 into drive D:|Next disk"}));
  // The first pass opens 2, 3 three times, 4 and 5; the later passes open each volume again
  // as its blocks are needed, once per visit.
  ASSERT_GE(installer.volumes.opened.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(installer.volumes.opened.begin(),
                                     installer.volumes.opened.begin() + 6),
            (std::vector<std::string>{VolumePath(2), VolumePath(3), VolumePath(3), VolumePath(3),
                                      VolumePath(4), VolumePath(5)}));
}

void AssembleInChild(Installer* installer) {
  core::SetFatalHandler(&OneLineHandler);
  ArchiveReader reader(installer->figures, installer->settings, installer->Sources(true));
  reader.AssembleArchive();
  std::fputs("assembled\n", stderr);
  std::exit(0);
}

struct FirstPassDamage {
  const char* name;
  int volume;  // 0: the executable's part
  int at;      // the byte of that source's archive bytes changed; -1: its last byte
  bool extra;  // instead, the volume carries bytes beyond the archive
  const char* expected;
};

class FirstPassDamageTest : public VolumeStreamTest,
                            public ::testing::WithParamInterface<FirstPassDamage> {};

TEST_P(FirstPassDamageTest, StopsBeforeAnyRecord) {
  const FirstPassDamage& d = GetParam();
  const ArchiveImage image = SmallVolumes();
  ASSERT_EQ(image.volumes.Count(), 4);
  Installer installer(image, false, true);
  if (d.volume == 0) {
    // The executable's part is the file's last bytes.
    const size_t start = installer.bytes.file.size() - image.kept.Length();
    installer.bytes.file[start + (d.at < 0 ? image.kept.Length() - 1 : d.at)] ^= 0x01;
  } else if (d.extra) {
    installer.volumes.Set(d.volume, installer.volumes.Get(d.volume) + "extra");
  } else {
    const std::string volume = installer.volumes.Get(d.volume);
    const int last = static_cast<int>(volume.size()) - kVolumeHeadSize - 1;
    installer.volumes.Set(d.volume, Changed(volume, d.at < 0 ? last : d.at));
  }
  EXPECT_EXIT(AssembleInChild(&installer), ::testing::ExitedWithCode(1), d.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, FirstPassDamageTest,
    ::testing::Values(
        FirstPassDamage{"ExecutablePartLastByte", 0, -1, false, "Error code: 55 #end"},
        FirstPassDamage{"SecondVolumeFirstWord", 2, 3, false, "Error code: 55 #end"},
        FirstPassDamage{"ThirdVolumeMiddle", 3, 12345, false, "Error code: 55 #end"},
        FirstPassDamage{"LastVolumeLastByte", 5, -1, false, "Error code: 55 #end"},
        FirstPassDamage{"LastVolumeTooLong", 5, 0, true, "Error code: 50 #end"}),
    [](const ::testing::TestParamInfo<FirstPassDamage>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace payload
