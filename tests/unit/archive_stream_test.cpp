// The archive read in pieces from the executable: the checksum pass before any record, blocks
// read one at a time, long records delivered in pieces as often as asked, and the same records,
// fields and stops as the archive read from memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "builder/archive_writer.h"
#include "core/fatal.h"
#include "payload/archive.h"
#include "payload/archive_hooks.h"
#include "payload/language.h"
#include "payload/pack_writer.h"
#include "payload/packed.h"
#include "unit/archive_test_bytes.h"
#include "unit/fatal_line.h"

namespace payload {
namespace {

using test_bytes::AppendPiece;
using test_bytes::Bytes;
using test_bytes::Describe;
using test_bytes::Expected;
using test_bytes::Noise;
using test_bytes::StoredBlocks;

using builder::ArchiveFile;
using builder::ArchiveImage;
using builder::ArchiveLayout;

constexpr int kEngineBytes = 300;   // what lies in the file before the section
constexpr int kSettingsBytes = 60;  // what lies in the section before the archive

// Sizes chosen so that records start and end at every offset modulo 4 and cross block cuts.
core::Vector<ArchiveFile> Files() {
  core::Vector<ArchiveFile> files;
  const int sizes[] = {0, 1, 3, 70001, 5, 12002, 40003, 2};
  for (int i = 0; i < static_cast<int>(sizeof(sizes) / sizeof(sizes[0])); ++i) {
    ArchiveFile f;
    f.source_name = Bytes("dir\\file" + std::to_string(i) + ".bin");
    f.kind = i == 3 ? kPackageKind : 0;
    f.options = i == 6 ? 0x3 : 0;
    f.attributes = 0x20 + i;
    f.contents = Bytes(Noise(sizes[i], 77 + i));
    f.file_time = {2020, 1 + i, 2, 3, 4, 5};
    f.kind_text = Bytes("text " + std::to_string(i));
    f.shortcut_icon = "icon.ico";
    f.shortcut_arguments = "/a";
    f.destination_override = Bytes("%InstallDir%\\sub" + std::to_string(i) + "\\");
    f.shortcut_working_folder = "%InstallDir%";
    f.package_option = 9;
    files.Append(f);
  }
  return files;
}

// The executable's bytes served from memory, noting each read.
class MemoryBytes : public ExecutableBytes {
 public:
  bool ReadAt(int64_t offset, void* buffer, int n) override {
    reads.push_back({offset, n});
    if (offset < 0 || n < 0 || offset + n > static_cast<int64_t>(file.size())) return false;
    std::memcpy(buffer, file.data() + offset, n);
    return true;
  }
  struct Read {
    int64_t offset;
    int n;
  };
  std::string file;
  std::vector<Read> reads;
};

bool StopAtFirstPiece(void*, const char*, int) { return false; }

std::string Delivered(const FileRecord& r) {
  std::string out;
  EXPECT_EQ(r.data->Deliver(&AppendPiece, &out), FileContents::Delivery::kDelivered);
  return out;
}

// An installer whose archive lies in its section (or behind it, in the file).
struct Installer {
  Installer(const ArchiveImage& image, bool packed, bool in_file) {
    figures.archive_offset = kSettingsBytes;
    figures.archive_size = image.archive_size;
    figures.archive_checksum = image.archive_checksum;
    figures.file_sizes = image.file_sizes;
    settings.packed_blocks = packed;
    settings.archive_in_file = in_file;
    settings.check_block_checksums = true;
    section = std::string(kSettingsBytes, 'S');
    if (!in_file) section.append(image.kept.Text(), image.kept.Length());
    figures.archive_end = in_file ? kSettingsBytes : kSettingsBytes + image.kept.Length();
    bytes.file = std::string(kEngineBytes, 'E') + section;
    if (in_file) bytes.file.append(image.kept.Text(), image.kept.Length());
    executable.Assign(Bytes(bytes.file));
  }
  ArchiveSources Sources(bool streamed) {
    ArchiveSources sources;
    sources.section = section.data();
    sources.section_size = static_cast<int32_t>(section.size());
    sources.executable = &executable;
    sources.executable_size = static_cast<int64_t>(bytes.file.size());
    sources.raw_data_offset = kEngineBytes;
    if (streamed) sources.stream_from = &bytes;
    return sources;
  }
  // Every record, its contents delivered (twice when asked, to see they come out the same).
  std::vector<std::string> ReadAll(bool streamed, bool deliver_twice = false) {
    ArchiveReader reader(figures, settings, Sources(streamed));
    const char* assembled = reader.AssembleArchive();
    EXPECT_EQ(assembled == nullptr, streamed);
    std::vector<std::string> out;
    for (int i = 0; i < figures.file_sizes.Count(); ++i) {
      const FileRecord& r = reader.NextFileRecord();
      const std::string contents = Delivered(r);
      if (deliver_twice) {
        EXPECT_EQ(Delivered(r), contents);
      }
      out.push_back(Describe(r, contents));
    }
    reader.FinishArchive();
    return out;
  }

  ArchiveFigures figures;
  ArchiveSettings settings;
  std::string section;
  MemoryBytes bytes;
  core::MemoryStream executable;
};

ArchiveLayout Layout(bool packed) {
  ArchiveLayout layout;
  layout.packed = packed;
  layout.block_size = 4093;  // odd, so that cuts fall inside words of the data
  return layout;
}


class ArchiveStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetArchiveHooks(DefaultArchiveHooks());
    core::Vector<core::String>& table = LanguageTable();
    table.Clear();
    for (int i = 0; i < 100; ++i) table.Append(core::String());
  }
  void TearDown() override {
    SetArchiveHooks(previous_);
    LanguageTable().Clear();
  }
  ArchiveHooks previous_;
};

struct StreamCase {
  const char* name;
  bool packed;
  bool in_file;
  int32_t gather_limit;
};

class ArchiveStreamCaseTest : public ArchiveStreamTest,
                              public ::testing::WithParamInterface<StreamCase> {};

TEST_P(ArchiveStreamCaseTest, ReadInPiecesGivesWhatMemoryGives) {
  const StreamCase& c = GetParam();
  const core::Vector<ArchiveFile> files = Files();
  Installer installer(builder::WriteArchive(files, Layout(c.packed)), c.packed, c.in_file);
  installer.settings.gather_limit = c.gather_limit;
  const std::vector<std::string> expected = Expected(files);
  EXPECT_EQ(installer.ReadAll(false), expected);
  installer.bytes.reads.clear();
  EXPECT_EQ(installer.ReadAll(true, true), expected);
  // The checksum pass reads the (small) archive at once; every later read is a block head or a
  // block, and nothing is read outside the archive.
  const int64_t start = kEngineBytes + kSettingsBytes;
  ASSERT_FALSE(installer.bytes.reads.empty());
  EXPECT_EQ(installer.bytes.reads[0].offset, start);
  EXPECT_EQ(installer.bytes.reads[0].n, installer.figures.archive_size);
  for (size_t i = 0; i < installer.bytes.reads.size(); ++i) {
    const MemoryBytes::Read& read = installer.bytes.reads[i];
    if (i > 0) {
      EXPECT_LE(read.n, 4093 + 4096);
    }
    EXPECT_GE(read.offset, start);
    EXPECT_LE(read.offset + read.n, start + installer.figures.archive_size);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ArchiveStreamCaseTest,
    ::testing::Values(StreamCase{"PlainInSectionEveryRecordInPieces", false, false, 0},
                      StreamCase{"PackedInSectionEveryRecordInPieces", true, false, 0},
                      StreamCase{"PackedInFileLongRecordsInPieces", true, true, 1000},
                      StreamCase{"PlainInFileGathered", false, true, kDefaultGatherLimit}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// The archive's one block packed by hand: runs for long stretches of zeros, and every other byte
// as a literal run of one whose count takes 48 bits, so that the stream falls behind the output.
ArchiveImage PackedBehindItsOutput(const core::Vector<ArchiveFile>& files) {
  ArchiveLayout layout;
  layout.packed = false;
  layout.block_size = 1 << 24;
  const ArchiveImage plain = builder::WriteArchive(files, layout);
  const char* content = plain.archive.Text() + kBlockHeadSize;
  const int length = plain.archive.Length() - kBlockHeadSize;
  PackedStreamWriter w;
  for (int i = 0; i < length;) {
    int zeros = 0;
    while (i + zeros < length && content[i + zeros] == 0) ++zeros;
    if (zeros >= 1000) {
      w.Run(0, static_cast<uint64_t>(zeros));
      i += zeros;
      continue;
    }
    w.bits().WriteBit(false);
    w.bits().WriteGamma(0, kLiteralCountBase, kLiteralCountStep, 15);
    w.bits().WriteBits(static_cast<unsigned char>(content[i]), 8);
    ++i;
  }
  const core::String packed = w.Finish(length);
  ArchiveImage image = plain;
  char head[kBlockHeadSize];
  const int32_t packed_length = packed.Length();
  const uint32_t checksum = core::Checksum(packed.Text(), packed.Length());
  std::memcpy(head, &packed_length, 4);
  std::memcpy(head + 4, &checksum, 4);
  image.archive.Assign(head, kBlockHeadSize);
  image.archive.Append(packed);
  image.kept = image.archive;
  image.archive_size = image.archive.Length();
  image.archive_checksum = core::Checksum(image.archive.Text(), image.archive.Length());
  return image;
}

// A block that cannot be unpacked where it was read is read again and unpacked from a copy:
// the same records as from memory.
TEST_F(ArchiveStreamTest, BlockOvertakenInPlaceIsUnpackedFromACopy) {
  core::Vector<ArchiveFile> files = Files();
  files[3].contents = Bytes(std::string(300000, '\0') + Noise(20000, 5));
  const ArchiveImage image = PackedBehindItsOutput(files);
  // The premise: unpacked where it lies, this block is overtaken.
  const char* block = image.archive.Text() + kBlockHeadSize;
  const int block_length = image.archive_size - kBlockHeadSize;
  core::String room;
  room.SetLengthExact(InPlaceRoom(block, block_length));
  std::memcpy(room.Data() + room.Length() - block_length, block, block_length);
  ASSERT_EQ(UnpackInPlace(&room, block_length), InPlaceResult::kOvertaken);

  const std::vector<std::string> expected = Expected(files);
  for (const bool in_file : {false, true}) {
    SCOPED_TRACE(in_file ? "in file" : "in section");
    Installer installer(image, true, in_file);
    installer.settings.gather_limit = 1000;  // the long record is delivered in pieces
    EXPECT_EQ(installer.ReadAll(false), expected);
    EXPECT_EQ(installer.ReadAll(true, true), expected);
  }
}

// --- LZMA blocks read in pieces ---------------------------------------------------------------

constexpr int kReadPiece = 1 << 20;  // the reader's piece of stored bytes

// The small records with one of 4.5 MiB among them that starts in the first LZMA block and ends
// in the second; the blocks are cut at 2.5 MiB, so that both stored blocks are longer than the
// reading piece.
core::Vector<ArchiveFile> LzmaFiles() {
  const core::Vector<ArchiveFile> small = Files();
  core::Vector<ArchiveFile> files;
  for (int i = 0; i < small.Count(); ++i) {
    if (i == 4) {
      ArchiveFile big;
      big.source_name = "big.bin";
      big.contents = Bytes(Noise((9 << 19) + 1, 31));
      files.Append(big);
    }
    files.Append(small[i]);
  }
  return files;
}

const ArchiveImage& LzmaImage() {
  static const ArchiveImage image = [] {
    ArchiveLayout layout;
    layout.packed = true;
    layout.lzma = true;
    layout.block_size = 5 << 19;
    return builder::WriteArchive(LzmaFiles(), layout);
  }();
  return image;
}

Installer LzmaInstaller(const ArchiveImage& image, bool in_file) {
  Installer installer(image, true, in_file);
  installer.settings.lzma_blocks = true;
  return installer;
}

struct LzmaStreamCase {
  const char* name;
  bool in_file;
  int32_t gather_limit;
};

class LzmaStreamCaseTest : public ArchiveStreamTest,
                           public ::testing::WithParamInterface<LzmaStreamCase> {};

TEST_P(LzmaStreamCaseTest, BlocksAreReadInPiecesAndGiveWhatMemoryGives) {
  const LzmaStreamCase& c = GetParam();
  const ArchiveImage& image = LzmaImage();
  const std::vector<std::pair<int, int>> blocks = StoredBlocks(image.kept);
  ASSERT_EQ(blocks.size(), 2u);
  for (const auto& block : blocks) ASSERT_GT(block.second, kReadPiece + 1000);
  Installer installer = LzmaInstaller(image, c.in_file);
  installer.settings.gather_limit = c.gather_limit;
  const std::vector<std::string> expected = Expected(LzmaFiles());
  EXPECT_EQ(installer.ReadAll(false), expected);
  installer.bytes.reads.clear();
  EXPECT_EQ(installer.ReadAll(true, true), expected);
  // No read, in the checksum pass or of a block, is longer than a piece: the stored block is
  // never read (or held) whole. The blocks are read again for the second delivery.
  const int64_t start = kEngineBytes + kSettingsBytes;
  int64_t read = 0;
  for (const MemoryBytes::Read& r : installer.bytes.reads) {
    EXPECT_LE(r.n, kReadPiece);
    EXPECT_GE(r.offset, start);
    EXPECT_LE(r.offset + r.n, start + installer.figures.archive_size);
    read += r.n;
  }
  EXPECT_GT(read, 2 * static_cast<int64_t>(installer.figures.archive_size));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LzmaStreamCaseTest,
    ::testing::Values(LzmaStreamCase{"InSectionGathered", false, kDefaultGatherLimit},
                      LzmaStreamCase{"InFileGathered", true, kDefaultGatherLimit},
                      LzmaStreamCase{"InSectionEveryRecordInPieces", false, 0},
                      LzmaStreamCase{"InFileLongRecordsInPieces", true, 1000}),
    [](const ::testing::TestParamInfo<LzmaStreamCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(ArchiveStreamTest, ChecksumPassReadsTheWholeArchiveBeforeAnyRecordInPieces) {
  // Above the checksum pass's piece, so that it takes several reads and its last is short.
  core::Vector<ArchiveFile> files;
  ArchiveFile f;
  f.source_name = "big.bin";
  f.contents = Bytes(Noise((3 << 20) + 3, 5));
  files.Append(f);
  ArchiveLayout layout = Layout(false);
  layout.block_size = 1 << 20;
  Installer installer(builder::WriteArchive(files, layout), false, true);
  ArchiveReader reader(installer.figures, installer.settings, installer.Sources(true));
  EXPECT_EQ(reader.AssembleArchive(), nullptr);
  int64_t covered = 0;
  for (const MemoryBytes::Read& read : installer.bytes.reads) {
    EXPECT_LE(read.n, 1 << 20);
    covered += read.n;
  }
  EXPECT_EQ(covered, installer.figures.archive_size);
  const FileRecord& r = reader.NextFileRecord();
  EXPECT_EQ(r.contents, nullptr);
  std::string out;
  EXPECT_EQ(r.data->Deliver(&StopAtFirstPiece, nullptr), FileContents::Delivery::kStopped);
  EXPECT_EQ(r.data->Deliver(&AppendPiece, &out), FileContents::Delivery::kDelivered);
  EXPECT_EQ(out, std::string(f.contents.Text(), f.contents.Length()));
  reader.FinishArchive();
}

TEST_F(ArchiveStreamTest, RecordsLeftUndeliveredOrStoppedDoNotDisturbTheNext) {
  const core::Vector<ArchiveFile> files = Files();
  Installer installer(builder::WriteArchive(files, Layout(true)), true, false);
  installer.settings.gather_limit = 0;
  const std::vector<std::string> expected = Expected(files);
  ArchiveReader reader(installer.figures, installer.settings, installer.Sources(true));
  reader.AssembleArchive();
  for (int i = 0; i < files.Count(); ++i) {
    const FileRecord& r = reader.NextFileRecord();
    if (i % 3 == 1) r.data->Deliver(&StopAtFirstPiece, nullptr);
    if (i % 3 == 2) {
      EXPECT_EQ(Describe(r, Delivered(r)), expected[i]);
    }
  }
  reader.FinishArchive();
}

// --- stops ------------------------------------------------------------------------------------

void OneLineHandler(const char* message) {
  test_support::WriteFatalLine("", message, " #end\n");
}

// Reads everything in a child process, delivering every record.
void ReadInChild(Installer* installer) {
  core::SetFatalHandler(&OneLineHandler);
  ArchiveReader reader(installer->figures, installer->settings, installer->Sources(true));
  reader.AssembleArchive();
  for (int i = 0; i < installer->figures.file_sizes.Count(); ++i) {
    const FileRecord& r = reader.NextFileRecord();
    std::string out;
    r.data->Deliver(&AppendPiece, &out);
  }
  reader.FinishArchive();
  std::fputs("no stop\n", stderr);
  std::exit(0);
}

// One long record in plain blocks whose data byte at is changed, with the archive checksum made
// to match again and the block checksums left untested, so that only the file checksum can see it.
Installer DamagedData(int at) {
  core::Vector<ArchiveFile> files;
  ArchiveFile f;
  f.source_name = "long.bin";
  f.contents = Bytes(Noise(20000, 9));
  files.Append(f);
  ArchiveImage image = builder::WriteArchive(files, Layout(false));
  // The data starts in the record stream behind the length field and the name, kind, options
  // and attributes; the stream is cut into blocks of 4093 bytes, each behind its head.
  const int p = kRecordLengthSize + 9 + 12 + at;
  char* bytes = image.kept.Data();
  bytes[(p / 4093) * (4093 + kBlockHeadSize) + kBlockHeadSize + p % 4093] ^= 0x10;
  image.archive_checksum = core::Checksum(image.kept.Text(), image.kept.Length());
  image.archive_size = image.kept.Length();
  Installer installer(image, false, false);
  installer.settings.check_block_checksums = false;
  installer.settings.gather_limit = 0;
  return installer;
}

using ArchiveStreamDeathTest = ArchiveStreamTest;

TEST_F(ArchiveStreamDeathTest, DamagedDataStopsWithOneHundredBeforeAnyDelivery) {
  Installer installer = DamagedData(15000);
  EXPECT_EXIT(ReadInChild(&installer), ::testing::ExitedWithCode(1),
              "Error code: 100 #end");
}

TEST_F(ArchiveStreamDeathTest, ArchiveChecksumStopsWithFiftyFiveBeforeAnyRecord) {
  Installer installer(builder::WriteArchive(Files(), Layout(true)), true, true);
  installer.figures.archive_checksum ^= 4;
  EXPECT_EXIT(ReadInChild(&installer), ::testing::ExitedWithCode(1), "Error code: 55 #end");
}

TEST_F(ArchiveStreamDeathTest, RecordLongerThanTheArchiveStopsWithSixtyThree) {
  core::Vector<ArchiveFile> files;
  ArchiveFile f;
  f.source_name = "x";
  f.contents = Bytes(Noise(9000, 3));
  files.Append(f);
  ArchiveImage image = builder::WriteArchive(files, Layout(false));
  // The record claims a megabyte more than the blocks carry.
  char* length = image.kept.Data() + kBlockHeadSize;
  const int32_t claimed = 9000 + (1 << 20);
  std::memcpy(length, &claimed, 4);
  image.archive_checksum = core::Checksum(image.kept.Text(), image.kept.Length());
  Installer installer(image, false, false);
  installer.settings.check_block_checksums = false;
  installer.settings.gather_limit = 0;
  EXPECT_EXIT(ReadInChild(&installer), ::testing::ExitedWithCode(1), "Error code: 63 #end");
}

// An LZMA block with one changed byte: with the block checksums tested the checksum's code,
// wherever the change lies (also where the decoder would stop at once), else the unpacking's; and
// no byte of the long record, which ends in the changed second block, is delivered first.
struct LzmaDamage {
  const char* name;
  int at;            // offset of the changed byte behind the second block's head
  bool check;        // the block checksums are tested
  bool fix_checksum;  // the block's checksum is made to match again
  const char* code;
};

class LzmaDamageDeathTest : public ArchiveStreamTest,
                            public ::testing::WithParamInterface<LzmaDamage> {};

bool NoBigRecord(void* context, const char*, int) {
  if (*static_cast<bool*>(context)) {
    std::fputs("delivered from the damaged block\n", stderr);
    std::exit(3);
  }
  return true;
}

void ReadLzmaInChild(Installer* installer) {
  core::SetFatalHandler(&OneLineHandler);
  ArchiveReader reader(installer->figures, installer->settings, installer->Sources(true));
  reader.AssembleArchive();
  for (int i = 0; i < installer->figures.file_sizes.Count(); ++i) {
    const FileRecord& r = reader.NextFileRecord();
    bool big = std::strcmp(r.source_name.Text(), "big.bin") == 0;
    r.data->Deliver(&NoBigRecord, &big);
  }
  reader.FinishArchive();
  std::fputs("no stop\n", stderr);
  std::exit(0);
}

TEST_P(LzmaDamageDeathTest, StopsWithItsCodeBeforeTheBlockIsUsed) {
  const LzmaDamage& d = GetParam();
  ArchiveImage image = LzmaImage();
  const std::pair<int, int> second = StoredBlocks(image.kept)[1];
  ASSERT_LT(d.at, second.second);
  char* block = image.kept.Data() + second.first;
  char* stored = block + kBlockHeadSize;
  stored[d.at] ^= 0x01;
  if (d.fix_checksum) {
    const uint32_t checksum = core::Checksum(stored, second.second);
    std::memcpy(block + 4, &checksum, 4);
  }
  image.archive = image.kept;
  image.archive_checksum = core::Checksum(image.kept.Text(), image.kept.Length());
  for (const bool in_file : {false, true}) {
    SCOPED_TRACE(in_file ? "in file" : "in section");
    Installer installer = LzmaInstaller(image, in_file);
    installer.settings.check_block_checksums = d.check;
    EXPECT_EXIT(ReadLzmaInChild(&installer), ::testing::ExitedWithCode(1), d.code);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Damages, LzmaDamageDeathTest,
    ::testing::Values(
        // The head's unpacked length: the decoder refuses the block before its first piece ends.
        LzmaDamage{"LengthChecked", 6, true, false, "Error code: 62 #end"},
        LzmaDamage{"LengthUnchecked", 6, false, false, "Error code: 60 #end"},
        LzmaDamage{"LengthWithItsChecksumFixed", 6, true, true, "Error code: 60 #end"},
        // A byte of the stream in the first piece and one in the last.
        LzmaDamage{"FirstPieceChecked", 5000, true, false, "Error code: 62 #end"},
        LzmaDamage{"LastPieceChecked", (1 << 20) + 500, true, false, "Error code: 62 #end"}),
    [](const ::testing::TestParamInfo<LzmaDamage>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace payload
