/*
 * Checks the archive reader against archives that the builder writes or that are put together by
 * hand, with section, file and volumes all held in memory. An Installer turns an archive image
 * into the figures, settings and sources the reader takes, and its ReadAll keeps the order
 * assemble, one record per entry of the size table, finish. Fake hooks note what the reader
 * reports in the fixture's Recorder, found through a global pointer, and answer the volume
 * question from a scripted queue. Tests adjust the Installer after building it and before ReadAll,
 * which is when the sources are taken. Fatal stops end the process, so they run in a death-test
 * child and are told apart by message.
 */
#include "payload/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "builder/archive_writer.h"
#include "builder/lzma_packer.h"
#include "core/fatal.h"
#include "payload/archive_hooks.h"
#include "payload/language.h"
#include "payload/lzma_block.h"
#include "payload/pack_writer.h"
#include "unit/archive_test_bytes.h"
#include "unit/fatal_line.h"

namespace payload {
namespace {

using builder::ArchiveFile;
using builder::ArchiveImage;
using builder::ArchiveLayout;

// --- fakes -----------------------------------------------------------------------------------

constexpr uint32_t kFirstIdentifier = 0x5EED0001;
// Handed to the reader as the executable's directory; the expected volume questions name its
// drive, C.
const char kDirectory[] = "C:\\Setup";

// Number 2 gives C:\Setup\prod2.ZOV. The "prod" must equal the volume_base_name that Installer
// sets, or the reader would look for other paths than the tests fill.
std::string VolumePath(int number) {
  return std::string(kDirectory) + "\\prod" + std::to_string(number) + ".ZOV";
}

// The length is passed explicitly so that zero bytes inside the contents do not end the string.
core::String Bytes(const std::string& s) {
  return core::String(s.data(), static_cast<int>(s.size()));
}

// Volumes in memory that also note every path opened and can claim a larger size than they hold.
class RecordingVolumes : public MemoryVolumeFiles {
 public:
  bool Open(const core::String& path) override {
    // Noted before the attempt, so that a failed open counts too; the question tests count on
    // seeing each retry.
    opened.push_back(path.Text());
    return MemoryVolumeFiles::Open(path);
  }
  int64_t Size() override {
    const int64_t size = MemoryVolumeFiles::Size();
    // A negative size passes through unchanged: adding claimed_extra to it could turn a failure
    // into a believable size, as -1 + 1 gives 0.
    return size < 0 ? size : size + claimed_extra;
  }
  // Volume number n in the installer's directory.
  std::string Get(int n) {
    // A volume that is not there gives an empty string, the same as one with no bytes.
    const core::String* v = Find(Bytes(VolumePath(n)));
    return v ? std::string(v->Text(), v->Length()) : std::string();
  }
  // Also serves as the user's act of inserting a disk, when a scripted answer calls it in the
  // middle of a read.
  void Set(int n, const std::string& bytes) { Put(Bytes(VolumePath(n)), Bytes(bytes)); }
  void Erase(int n) { Remove(Bytes(VolumePath(n))); }

  // In the order of the attempts. It is not cleared between passes, so a test that wants only part
  // of a read needs a copy taken at that point.
  std::vector<std::string> opened;
  int64_t claimed_extra = 0;  // Size() reports this much more than the volume holds
};

// One answer of the user to the volume question: OK or Cancel, then (after Cancel) No or Yes
// for the confirmation; before answering, the user may insert a disk.
struct Answer {
  // With true the answer is used up by FakeAsk alone; with false it stays in the queue until
  // FakeConfirmCancel has read yes.
  bool ok;
  bool yes = false;
  // Run by FakeAsk before it returns, so a volume set here is in place when the reader next tries
  // to open it.
  std::function<void()> before = nullptr;
};

// Thrown through the reader out of the hook and caught in VolumeQuestionTest::Read, which turns it
// into an ordinary test failure.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the volume question was asked once too often") {}
};

// The volume question was asked once too often: a fault of the reader under test. With
// exceptions the test fails; without them (the Windows build) the test program ends, loudly.
[[noreturn]] void StopExhaustedScript() {
#if defined(__cpp_exceptions)
  throw ScriptExhausted();
#else
  std::fputs("the volume question was asked once too often\n", stderr);
  std::abort();
#endif
}

// What the reader told the engine, in order.
struct Recorder {
  // Holds progress, status, hold, pump and confirm calls in one sequence; questions are kept apart
  // and do not appear here.
  std::vector<std::string> events;
  std::vector<int> progress;
  std::vector<std::string> questions;  // text "|" caption
  // Consumed from the front. A reader that asks more often than the script foresees ends in
  // StopExhaustedScript instead of looping on the question.
  std::deque<Answer> answers;
};

// The hooks are plain functions without a context argument, so they reach the running test's
// recorder through this pointer. ArchiveTest sets it in SetUp and clears it in TearDown; the fakes
// must not be called outside that span.
Recorder* g_recorder = nullptr;

void FakeProgress(int percent) {
  // Noted in both lists: the plain numbers serve tests of the percentages alone, the text serves
  // tests of the order among the other events.
  g_recorder->progress.push_back(percent);
  g_recorder->events.push_back("progress " + std::to_string(percent));
}
void FakeStatus(int n) { g_recorder->events.push_back("status " + std::to_string(n)); }
void FakeHold() { g_recorder->events.push_back("hold"); }
void FakePump() { g_recorder->events.push_back("pump"); }
bool FakeAsk(const core::String& text, const core::String& caption) {
  // Noted before the queue is looked at, so that even the question that exhausts the script is on
  // record.
  g_recorder->questions.push_back(std::string(text.Text()) + "|" + caption.Text());
  if (g_recorder->answers.empty()) StopExhaustedScript();
  // A reference into the queue, so the entry may be popped only after its last use below.
  Answer& answer = g_recorder->answers.front();
  if (answer.before) answer.before();
  if (answer.ok) {
    g_recorder->answers.pop_front();
    return true;
  }
  // The entry is left in the queue on Cancel, because the confirmation that follows belongs to the
  // same answer and reads its yes.
  return false;
}
void FakeConfirmCancel() {
  g_recorder->events.push_back("confirm");
  if (g_recorder->answers.empty()) StopExhaustedScript();
  // Copied, since pop_front destroys the entry before yes is tested.
  const Answer answer = g_recorder->answers.front();
  g_recorder->answers.pop_front();
  // Yes ends the process with code 1, which the death test expects. No simply returns, and the
  // reader goes on to try the volume again.
  if (answer.yes) {
    std::fputs("abandoned by the user\n", stderr);
    std::exit(1);
  }
}

// Writes the fatal message on one line (death-test output is matched line by line on Windows),
// with an end mark so that "Error code: 5" cannot match "Error code: 55".
void OneLineHandler(const char* message) {
  test_support::WriteFatalLine("", message, " #end\n");
}

// --- installers ------------------------------------------------------------------------------

constexpr int kSettingsBytes = 40;  // what lies in the section before the archive
// Together with the settings bytes this puts the start of the archive at 100 + 40 = 140 in the
// file.
constexpr int kEngineBytes = 100;   // what lies in the file before the section
// A record the reader gave, with its contents as they lie in memory.
std::string Describe(const FileRecord& r) {
  // Needs the contents in memory, so it suits only records short enough to be gathered; a record
  // delivered in pieces has a null contents pointer.
  return test_bytes::Describe(r, std::string(r.contents, r.size));
}

// The expected side of a comparison, in the same text form as a record that was read.
std::string Describe(const ArchiveFile& f) { return test_bytes::Expected(f); }

// The executable's bytes served from memory, for an archive read in pieces.
class FileBytes : public ExecutableBytes {
 public:
  // A range that does not lie wholly in the file is refused without copying anything. The sum is
  // taken in 64 bits, so a large offset plus n does not wrap.
  bool ReadAt(int64_t offset, void* buffer, int n) override {
    if (offset < 0 || n < 0 || offset + n > static_cast<int64_t>(file.size())) return false;
    std::memcpy(buffer, file.data() + offset, n);
    return true;
  }
  std::string file;
};

// An installer as the engine sees it: the mapped section, the executable's file, the volumes;
// with streamed, the archive is read in pieces from the executable's bytes and the volumes.
struct Installer {
  // Lays the same image out in one of two ways. In the file, the section holds just the 40
  // settings bytes and the archive follows it; otherwise the kept part lies in the section itself.
  // Block checksums are tested unless a test turns them off afterwards.
  Installer(const ArchiveImage& image, bool in_file) {
    figures.archive_offset = kSettingsBytes;
    figures.archive_size = image.archive_size;
    figures.archive_checksum = image.archive_checksum;
    figures.file_sizes = image.file_sizes;
    settings.archive_in_file = in_file;
    settings.volume_base_name = "prod";
    settings.first_volume_identifier = kFirstIdentifier;
    settings.check_block_checksums = true;
    const core::String head(std::string(kSettingsBytes, 'S').c_str(), kSettingsBytes);
    section = head;
    if (in_file) {
      // Equal to archive_offset, which says that no part of the archive lies in the section.
      figures.archive_end = kSettingsBytes;
      core::String file(std::string(kEngineBytes, 'E').c_str(), kEngineBytes);
      file.Append(head);
      file.Append(image.kept);
      executable.Assign(file);
      // The same bytes as the executable stream, for a read in pieces.
      bytes.file.assign(file.Text(), file.Length());
    } else {
      section.Append(image.kept);
      figures.archive_end = image.ArchiveEnd(kSettingsBytes);
      // Engine bytes go in front of the section here too, so that raw_data_offset plus
      // archive_offset finds the archive in the file just as in the other layout. The executable
      // stream stays empty in this layout.
      bytes.file = std::string(kEngineBytes, 'E') + std::string(section.Text(), section.Length());
    }
    for (int i = 0; i < image.volumes.Count(); ++i) {
      const core::String& v = image.volumes.At(i);
      // The first volume is number 2, so image.volumes.At(0) is stored as prod2.ZOV, the next as
      // prod3.ZOV.
      volumes.Put(Bytes(VolumePath(kFirstVolumeNumber + i)), v);
    }
  }

  // The result points into this Installer, which must therefore outlive the reader and stay where
  // it is. Sizes are taken at the time of the call, so a test that lengthens or replaces the
  // executable beforehand is seen with its new size.
  ArchiveSources Sources() {
    ArchiveSources sources;
    sources.section = section.Text();
    sources.section_size = section.Length();
    sources.executable = &executable;
    sources.executable_size = executable.Size();
    sources.raw_data_offset = kEngineBytes;
    sources.volumes = &volumes;
    sources.executable_directory = kDirectory;
    // Setting this is what switches the reader from assembling in memory to reading in pieces.
    if (streamed) sources.stream_from = &bytes;
    return sources;
  }

  // Assembles, reads every record and finishes; returns the records' fields as copies.
  std::vector<std::string> ReadAll() {
    ArchiveReader reader(figures, settings, Sources());
    const char* archive = reader.AssembleArchive();
    // A read in pieces has no assembled archive to hand out; in memory a pointer is expected even
    // for an archive of no bytes.
    EXPECT_EQ(archive == nullptr, streamed);
    if (archive != nullptr) assembled.assign(archive, reader.Size());
    // Taken before the first record, because a read in pieces opens the volumes again for the
    // records and would blur the count of retries.
    opened_assembling = volumes.opened;
    std::vector<std::string> out;
    // The size table decides how many records are asked for, whatever the blocks hold; the damage
    // cases use this to ask for too many. Each record is turned into text at once, so nothing
    // relies on it after the next call.
    for (int i = 0; i < figures.file_sizes.Count(); ++i)
      out.push_back(Describe(reader.NextFileRecord()));
    reader.FinishArchive();
    return out;
  }

  ArchiveFigures figures;
  ArchiveSettings settings;
  core::String section;
  core::MemoryStream executable;
  RecordingVolumes volumes;
  std::string assembled;
  // To be set before ReadAll, which passes it on through Sources.
  bool streamed = false;
  FileBytes bytes;
  // The volumes opened while the archive was assembled (read in pieces, the records' passes
  // open them again).
  std::vector<std::string> opened_assembling;
};

// Files that use every field: shortcut icon (options 0x3), package option (kind 11), a valid
// and an empty file time, an empty file, compressible and incompressible contents.
core::Vector<ArchiveFile> SampleFiles() {
  core::Vector<ArchiveFile> files;
  ArchiveFile readme;
  readme.source_name = "readme.txt";
  std::string text;
  // Repeated wording, which packs well, in contrast to the tool's bytes below.
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + " of the readme\r\n";
  readme.contents = Bytes(text);
  readme.file_time = {2014, 5, 17, 13, 45, 2};
  readme.attributes = 0x21;
  files.Append(readme);

  ArchiveFile program;
  program.source_name = "bin\\tool.exe";
  // Both bits of 0x3 are set, so the shortcut icon is stored with this record.
  program.options = 0x3 | 0x4;
  std::string binary;
  uint32_t x = 12345;
  for (int i = 0; i < 9000; ++i) {
    // A fixed seed and unsigned arithmetic, which wraps modulo 2^32, give the same bytes on each
    // run.
    x = x * 1103515245u + 12345u;
    // Keeps bits 23 to 30. The low bits of such a generator repeat after short periods and would
    // make the contents compressible.
    binary.push_back(static_cast<char>(x >> 23));
  }
  program.contents = Bytes(binary);
  program.kind_text = "Tool";
  program.shortcut_icon = "tool.ico";
  program.shortcut_arguments = "/quiet";
  program.destination_override = "%InstallDir%\\bin\\";
  program.shortcut_working_folder = "%InstallDir%";
  files.Append(program);

  ArchiveFile empty;
  empty.source_name = "empty.dat";
  // The options stay at their default, so the icon must not come back from the reader, and the
  // expected text has to leave it out as well.
  empty.shortcut_icon = "not stored without options 0x3";
  files.Append(empty);

  ArchiveFile package;
  package.source_name = "runtime.msi";
  package.kind = kPackageKind;
  package.contents = Bytes(std::string(5000, 'M'));
  package.package_option = 7;
  files.Append(package);
  return files;
}

// Unpacked blocks of 4 KiB, the first kept bytes in the executable and the rest in volumes.
ArchiveLayout VolumeLayout(int kept_bytes, int volume_size) {
  ArchiveLayout layout;
  layout.block_size = 4096;
  layout.kept_bytes = kept_bytes;
  layout.volume_size = volume_size;
  // Must be the identifier that Installer puts in the settings; otherwise the reader would refuse
  // the volumes and ask.
  layout.first_volume_identifier = kFirstIdentifier;
  return layout;
}

// Puts the recording hooks and a small language table in place for each test and restores the
// earlier hooks afterwards, so that tests do not affect each other through these globals.
class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_recorder = &recorder_;
    previous_hooks_ = SetArchiveHooks(
        {&FakeProgress, &FakeStatus, &FakeHold, &FakePump, &FakeAsk, &FakeConfirmCancel, nullptr});
    core::Vector<core::String>& table = LanguageTable();
    table.Clear();
    // A hundred empty strings, so that every index up to 99 exists; the tests then fill in the
    // ones they look at.
    for (int i = 0; i < 100; ++i) table.Append(core::String());
    // The reader puts the volume number and the drive letter in here: disk 2 into drive C.
    table.At(26) = "Please insert disk %d into drive %c:";
    table.At(27) = "Next disk";
    table.At(30) = "That is not the right disk.";
  }
  void TearDown() override {
    // The hooks go back before g_recorder is cleared, so no fake is installed while the pointer is
    // null.
    SetArchiveHooks(previous_hooks_);
    LanguageTable().Clear();
    g_recorder = nullptr;
  }

  Recorder recorder_;
  ArchiveHooks previous_hooks_;
};

// --- round trips -----------------------------------------------------------------------------

struct LayoutCase {
  const char* name;
  bool packed;
  int block_size;
  int kept_bytes;   // -1: all in the executable
  int volume_size;  // 0: one volume for the rest
  bool in_file;
  // Stated by hand and checked against the image, so that a case cannot quietly stop covering the
  // spread over volumes it is there for.
  int volumes;  // volumes the layout makes
  // Comes last with a default, so that cases without LZMA can leave it out.
  bool lzma = false;  // packed blocks are LZMA blocks
};

class ArchiveRoundTripTest : public ArchiveTest,
                             public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ArchiveRoundTripTest, ReaderReturnsEveryFieldOfEveryRecord) {
  const LayoutCase& c = GetParam();
  const core::Vector<ArchiveFile> files = SampleFiles();
  ArchiveLayout layout;
  layout.packed = c.packed;
  layout.lzma = c.lzma;
  layout.block_size = c.block_size;
  layout.kept_bytes = c.kept_bytes;
  layout.volume_size = c.volume_size;
  layout.first_volume_identifier = kFirstIdentifier;
  const ArchiveImage image = builder::WriteArchive(files, layout);
  // Stops the test on a mismatch, since the checks below would then be about another layout than
  // the case names.
  ASSERT_EQ(image.volumes.Count(), c.volumes);
  for (int i = 0; i < image.volumes.Count(); ++i) {
    // Volumes 2, 3, 4 carry v, v + 1, v + 2.
    uint32_t id;
    // The identifier is the first four bytes of a volume; copying them avoids reading a number
    // from memory that may not be aligned for it.
    std::memcpy(&id, image.volumes.At(i).Text(), 4);
    EXPECT_EQ(id, kFirstIdentifier + i);
  }

  Installer installer(image, c.in_file);
  // The image does not tell the reader how its blocks are packed, so these two settings must agree
  // with the layout it was written with.
  installer.settings.packed_blocks = c.packed;
  installer.settings.lzma_blocks = c.lzma;
  const std::vector<std::string> records = installer.ReadAll();

  // The parts from executable and volumes must join to the whole archive byte for byte, not merely
  // yield the right records.
  EXPECT_EQ(installer.assembled, std::string(image.archive.Text(), image.archive.Length()));
  // Asserted, because the loop below indexes records by the number of files.
  ASSERT_EQ(records.size(), 4u);
  for (int i = 0; i < files.Count(); ++i) EXPECT_EQ(records[i], Describe(files.At(i))) << i;
  // One open per volume means that each was accepted at the first try.
  EXPECT_EQ(installer.volumes.opened.size(), static_cast<size_t>(c.volumes));
  EXPECT_TRUE(recorder_.questions.empty());
}

// ThreeVolumes worked through: the contents alone are 7090 + 9000 + 5000 = 21090 bytes. The 5000
// kept bytes and two volumes of 6000 carry 17000, so a third is needed, and 23000 is enough for
// the record fields and block heads as well. A change to SampleFiles can shift these counts.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ArchiveRoundTripTest,
    ::testing::Values(LayoutCase{"PlainOneBlockInPlace", false, 1 << 20, -1, 0, false, 0},
                      LayoutCase{"PackedOneBlockInPlace", true, 1 << 20, -1, 0, false, 0},
                      LayoutCase{"PlainRecordsSpanningBlocks", false, 777, -1, 0, false, 0},
                      LayoutCase{"PackedRecordsSpanningBlocks", true, 777, -1, 0, false, 0},
                      LayoutCase{"TinyBlocks", false, 3, -1, 0, false, 0},
                      LayoutCase{"OneVolume", true, 4096, 1000, 0, false, 1},
                      LayoutCase{"ThreeVolumes", false, 4096, 5000, 6000, false, 3},
                      LayoutCase{"NothingKeptInTheExecutable", false, 4096, 0, 0, false, 1},
                      LayoutCase{"ArchiveInFile", true, 4096, -1, 0, true, 0},
                      LayoutCase{"ArchiveInFileWithVolumes", false, 2000, 3000, 5000, true, 4},
                      LayoutCase{"LzmaOneBlockInPlace", true, 1 << 20, -1, 0, false, 0, true},
                      LayoutCase{"LzmaRecordsSpanningBlocks", true, 777, -1, 0, false, 0, true},
                      LayoutCase{"LzmaArchiveInFileWithVolumes", true, 2000, 300, 0, true, 1,
                                 true}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST_F(ArchiveTest, BlockCutsNeverSplitALengthField) {
  // With 3-byte blocks every record length field would straddle a cut; the writer moves the
  // cuts so that each field lies whole in one block, which the reader requires.
  const core::Vector<ArchiveFile> files = SampleFiles();
  const core::String blocks = builder::EncodeBlocks(files, 3, false);
  // One entry for each block. The blocks are not packed, so their lengths add up to positions in
  // the record stream.
  std::vector<std::pair<int, int>> contents;  // offset in the record stream, length
  int stream = 0;
  for (int p = 0; p < blocks.Length();) {
    int32_t length;
    std::memcpy(&length, blocks.Text() + p, 4);
    contents.emplace_back(stream, length);
    stream += length;
    // Each block has a head of 8 bytes, the length and the checksum, before its contents.
    p += 8 + length;
  }
  int field = 0;
  for (int i = 0; i < files.Count(); ++i) {
    const int record = builder::EncodeFileRecord(files.At(i)).Length();
    bool whole = false;
    // The field covers the bytes from field up to field + 4 and must fall inside a single block. A
    // block of 3 bytes can never hold one, so the writer has to make some blocks longer.
    for (const auto& c : contents) whole |= c.first <= field && field + 4 <= c.first + c.second;
    EXPECT_TRUE(whole) << "length field of record " << i;
    // The length field counts the record alone, so its own 4 bytes are added to reach the next
    // one.
    field += 4 + record;
  }
  // The cuts may move, but no byte of the stream may be lost or added.
  EXPECT_EQ(field, stream);
}

TEST_F(ArchiveTest, EmptyArchiveHasNoBlocksAndFinishes) {
  const ArchiveImage image = builder::WriteArchive(core::Vector<ArchiveFile>(), ArchiveLayout());
  EXPECT_EQ(image.archive_size, 0);
  Installer installer(image, false);
  // With an empty size table ReadAll asks for no record, so this runs assembling and finishing
  // directly after each other.
  EXPECT_TRUE(installer.ReadAll().empty());
}

// --- progress ----------------------------------------------------------------------------------

TEST_F(ArchiveTest, CompleteArchiveGoesStraightToTwentyOneAndCountsFiles) {
  const core::Vector<ArchiveFile> files = SampleFiles();
  ArchiveLayout layout;
  layout.block_size = 1 << 20;  // one block for all four records
  Installer installer(builder::WriteArchive(files, layout), false);
  installer.ReadAll();
  // The whole sequence is compared, so a stray hook call fails the test too. The percentages use
  // whole-number division: 62 * 1 / 4 is 15, giving 43, and 62 * 3 / 4 is 46, giving 74.
  const std::vector<std::string> expected = {"hold",        "status 62",   "progress 21",
                                             "hold",        "status 54",   "progress 26",
                                             "status 29",   "progress 28",
                                             "pump",  // file 0 of 4: the one block is read first
                                             "progress 43", "pump",   // 28 + 62 * 1 / 4
                                             "progress 59", "pump",   // 28 + 62 * 2 / 4
                                             "progress 74", "pump"};  // 28 + 62 * 3 / 4
  EXPECT_EQ(recorder_.events, expected);
  EXPECT_TRUE(installer.volumes.opened.empty());
}

TEST_F(ArchiveTest, VolumesMoveProgressFromThreeToTwenty) {
  // A first write with everything kept in the executable, made just to learn the size from which
  // the volumes are cut.
  const int size = builder::WriteArchive(SampleFiles(), VolumeLayout(-1, 0)).archive_size;
  const ArchiveImage image =
      builder::WriteArchive(SampleFiles(), VolumeLayout(size / 4, size / 4 + 1));
  ASSERT_EQ(image.volumes.Count(), 3);
  Installer installer(image, false);
  installer.ReadAll();
  std::vector<int> before_checksum(recorder_.progress.begin(), recorder_.progress.begin() + 4);
  const int64_t q = size / 4, v = size / 4 + 1;
  // A quarter of 17 is 4.25, cut to 4, so the first value is 7; a half gives 8 + 3 = 11 and three
  // quarters 12 + 3 = 15. The jump to 21 follows once the archive is complete.
  EXPECT_EQ(before_checksum, (std::vector<int>{static_cast<int>(q * 17 / size + 3),
                                               static_cast<int>((q + v) * 17 / size + 3),
                                               static_cast<int>((q + 2 * v) * 17 / size + 3), 21}));
  EXPECT_EQ(before_checksum[0], 7);
}

// Runs a whole read in a death-test child with the one-line fatal handler.
void ReadInChild(Installer* installer) {
  // Called inside EXPECT_EXIT, so the handler is replaced in the child process and the test
  // program keeps its own.
  core::SetFatalHandler(&OneLineHandler);
  installer->ReadAll();
  // Reached when nothing stopped the read; this text and exit code 0 both miss what the death
  // tests expect.
  std::fputs("no stop\n", stderr);
  std::exit(0);
}

using ArchiveDeathTest = ArchiveTest;

// --- the volume question -----------------------------------------------------------------------

// The volume question is the same whether the archive is assembled in memory or read in pieces
// (the parameter).
class VolumeQuestionTest : public ArchiveTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // First, because the hooks and the language table must be in place before anything is read.
    ArchiveTest::SetUp();
    image_ = builder::WriteArchive(SampleFiles(), VolumeLayout(100, 0));
    installer_ = std::make_unique<Installer>(image_, false);
    installer_->streamed = GetParam();
    // Saved before the volume is removed, so that a scripted answer can insert the right disk
    // later.
    volume2_ = installer_->volumes.Get(2);
    installer_->volumes.Erase(2);
  }
  std::function<void()> Insert(const std::string& bytes) {
    // The bytes are captured by value, since the function runs during the read, when the caller's
    // argument may be gone.
    return [this, bytes] { installer_->volumes.Set(2, bytes); };
  }
  std::vector<std::string> Read() {
#if defined(__cpp_exceptions)
    try {
      return installer_->ReadAll();
    } catch (const ScriptExhausted& e) {
      // The empty result also fails the callers' check for four records.
      ADD_FAILURE() << e.what();
      return {};
    }
#else
    return installer_->ReadAll();
#endif
  }
  // Builds the text in the form FakeAsk notes it, question and caption with a bar between.
  std::string Question(bool prefix) {
    return std::string(prefix ? "That is not the right disk.\r\n\r\n" : "") +
           "Please insert disk 2 into drive C:|Next disk";
  }

  ArchiveImage image_;
  std::unique_ptr<Installer> installer_;
  std::string volume2_;
};

TEST_P(VolumeQuestionTest, MissingVolumeAsksWithoutPrefixThenWithPrefixAfterSecondFailure) {
  // Traced: the first open fails and asks without the prefix, the second and third fail and ask
  // with it. The third answer inserts the volume, and the fourth open succeeds, which makes three
  // questions and four opens.
  recorder_.answers = {{true}, {true}, {true, false, Insert(volume2_)}};
  EXPECT_EQ(Read().size(), 4u);
  EXPECT_EQ(recorder_.questions,
            (std::vector<std::string>{Question(false), Question(true), Question(true)}));
  EXPECT_EQ(installer_->opened_assembling, std::vector<std::string>(4, VolumePath(2)));
}

TEST_P(VolumeQuestionTest, TranslatedQuestionIsNeverAFormat) {
  // A translation with conversions the question has no values for: they stay as written, and
  // nothing is read beyond the volume number and the drive.
  LanguageTable().At(26) = "%s%s%n%x disk %d drive %c %d %s";
  // The second %d and the %s stay in the expected text, because the number and the drive are each
  // put in once.
  recorder_.answers = {{true, false, Insert(volume2_)}};
  EXPECT_EQ(Read().size(), 4u);
  EXPECT_EQ(recorder_.questions,
            (std::vector<std::string>{"%s%s%n%x disk 2 drive C %d %s|Next disk"}));
}

TEST_P(VolumeQuestionTest, WrongIdentifierOrTooShortVolumeAsksWithPrefix) {
  std::string wrong = volume2_;
  // One changed bit in the first byte is enough to make the identifier a different one.
  wrong[0] ^= 1;
  // The right identifier with nothing behind it, so that only the length can be the reason for
  // refusal.
  const std::string four_bytes = volume2_.substr(0, 4);
  installer_->volumes.Set(2, wrong);
  recorder_.answers = {{true, false, Insert(four_bytes)}, {true, false, Insert(volume2_)}};
  EXPECT_EQ(Read().size(), 4u);
  // The file is found on each of these tries, so even the first question has the prefix, unlike
  // the one for a missing volume.
  EXPECT_EQ(recorder_.questions, (std::vector<std::string>{Question(true), Question(true)}));
}

TEST_P(VolumeQuestionTest, CancelThenNoTriesTheVolumeAgainWithoutAsking) {
  // The volume is inserted while the question is up, then Cancel and No follow. The second open
  // finds it, so no further question is asked.
  recorder_.answers = {{false, false, Insert(volume2_)}};
  EXPECT_EQ(Read().size(), 4u);
  EXPECT_EQ(recorder_.questions, std::vector<std::string>{Question(false)});
  EXPECT_EQ(std::count(recorder_.events.begin(), recorder_.events.end(), "confirm"), 1);
  EXPECT_EQ(installer_->opened_assembling.size(), 2u);
}

TEST_P(VolumeQuestionTest, VolumeNumbersAndIdentifiersFollowEachOther) {
  // Volume 3 carrying volume 2's identifier is refused until the right one is inserted.
  const ArchiveImage image = builder::WriteArchive(SampleFiles(), VolumeLayout(100, 8000));
  // The 100 kept bytes and two volumes of 8000 carry 16100, less than the contents, so volumes 2,
  // 3 and 4 are needed.
  ASSERT_EQ(image.volumes.Count(), 3);
  Installer installer(image, false);
  installer.streamed = GetParam();
  const std::string right = installer.volumes.Get(3);
  std::string stale = right;
  const uint32_t id = kFirstIdentifier;  // volume 2's identifier
  std::memcpy(&stale[0], &id, 4);
  installer.volumes.Set(3, stale);
  // Capturing by reference is sound here, as installer and right live until the test ends.
  recorder_.answers = {{true, false, [&] { installer.volumes.Set(3, right); }}};
  EXPECT_EQ(installer.ReadAll().size(), 4u);
  EXPECT_EQ(recorder_.questions,
            std::vector<std::string>{"That is not the right disk.\r\n\r\n"
                                     "Please insert disk 3 into drive C:|Next disk"});
  EXPECT_EQ(installer.opened_assembling,
            (std::vector<std::string>{VolumePath(2), VolumePath(3), VolumePath(3), VolumePath(4)}));
}

TEST_P(VolumeQuestionTest, WithoutBoxesTheDefaultHooksAbandonWithStringNinetyEight) {
  // Null members take the defaults: the question answers Cancel, the confirmation abandons.
  SetArchiveHooks(ArchiveHooks{});
  LanguageTable().At(98) = "The installation was cancelled.";
  // The end mark shows that the message came through the fatal handler, and the leading anchor
  // that nothing was printed before it.
  EXPECT_EXIT(ReadInChild(installer_.get()), ::testing::ExitedWithCode(1),
              "^The installation was cancelled. #end");
}

TEST_P(VolumeQuestionTest, CancelThenYesAbandons) {
  recorder_.answers = {{false, true}};
  // Read is called directly, because the fake confirmation ends the process itself and no fatal
  // handler is involved.
  EXPECT_EXIT(Read(), ::testing::ExitedWithCode(1), "abandoned by the user");
}

INSTANTIATE_TEST_SUITE_P(Assembly, VolumeQuestionTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "InPieces" : "InMemory");
                         });

// --- damage ------------------------------------------------------------------------------------

// A hand-made archive: blocks of the given contents (each plain unless packed), the size table
// and the figures computed from the bytes.
struct Crafted {
  core::String archive;
  // Kept apart from the blocks, so that a case can claim sizes the records do not have.
  core::Vector<int> sizes;

  void Block(const core::String& content, bool packed = false, bool lzma = false) {
    archive.Append(builder::EncodeBlock(content.Text(), content.Length(), packed, lzma));
  }
  // Writes length and checksum exactly as given, so that either may disagree with the content.
  void RawBlock(int32_t length, uint32_t checksum, const core::String& content) {
    archive.Append(reinterpret_cast<const char*>(&length), 4);
    archive.Append(reinterpret_cast<const char*>(&checksum), 4);
    archive.Append(content);
  }
  ArchiveImage Image() const {
    ArchiveImage image;
    image.archive = archive;
    image.kept = archive;
    image.archive_size = archive.Length();
    // Taken over the finished, damaged bytes, so the archive checksum matches and the damage is
    // left for a later check to find.
    image.archive_checksum = core::Checksum(archive.Text(), archive.Length());
    image.file_sizes = sizes;
    return image;
  }
};

// The record as it lies in the stream, behind its 4-byte length, which does not count itself.
core::String Record(const ArchiveFile& file) {
  core::String record = builder::EncodeFileRecord(file);
  const int32_t length = record.Length();
  core::String out(reinterpret_cast<const char*>(&length), 4);
  out.Append(record);
  return out;
}

// The default contents are 5 bytes long, which is why most cases append 5 to the sizes.
ArchiveFile SmallFile(const char* name = "a.txt", const char* contents = "hello") {
  ArchiveFile file;
  file.source_name = name;
  file.contents = contents;
  return file;
}

// A file of prose, which the LZMA packing codes with the word table.
const char* WordyText() {
  // Static, because callers keep the returned pointer after the function has ended.
  static const std::string text = [] {
    std::string s;
    for (int i = 0; i < 150; ++i) s += "The folder of the product and the registry value.\r\n";
    return s;
  }();
  return text.c_str();
}

// One LZMA block with the word table holding the record of a wordy file, changed by change
// (which may be null) before the block's checksum is taken.
void WordBlock(Crafted* c, const core::String& record, void (*change)(core::String* block)) {
  core::String block = builder::PackLzmaBlock(record.Text(), record.Length(),
                                              builder::PackLevel::kMaximum,
                                              payload::kLzmaFilterWords);
  // Makes sure that the packer really used the word table; without it the cases would test an
  // ordinary block.
  ASSERT_EQ(block.At(0), payload::kLzmaFilterWords);
  // Done before length and checksum are taken, so that the block passes its own check and the
  // change reaches the unpacking.
  if (change != nullptr) change(&block);
  c->RawBlock(block.Length(), core::Checksum(block.Text(), block.Length()), block);
  // Fixed to the length of the wordy text, so record must be that of a file with these contents.
  c->sizes.Append(static_cast<int>(std::strlen(WordyText())));
}

void LzmaBlocks(Installer* i) {
  i->settings.packed_blocks = true;
  i->settings.lzma_blocks = true;
}

// Each case: a crafted archive, optional changes to the installer, the expected code.
struct Damage {
  const char* name;
  int code;
  // Plain function pointers are enough, since the lambdas in the table capture nothing.
  void (*craft)(Crafted* c);
  // Runs after the Installer has been built from the crafted bytes, so it can alter figures
  // already computed from them.
  void (*adjust)(Installer* installer);
};

void NoChange(Installer*) {}
// One sound block holding one sound record.
void OneFile(Crafted* c) {
  c->Block(Record(SmallFile()));
  c->sizes.Append(5);
}

// Each case has to get past the checks that come before the one it is about. Damage inside a block
// is therefore covered by matching checksums, or the block checks are turned off.
const Damage kDamages[] = {
    {"ArchiveChecksum", 55, &OneFile, [](Installer* i) { i->figures.archive_checksum ^= 1; }},
    {"PresentPartBeyondSection", 55, &OneFile,
     [](Installer* i) {
       i->figures.archive_size += 10;  // volumes would follow the part present
       // One byte past the end of the section is the smallest overrun.
       i->figures.archive_end = i->section.Length() + 1;
     }},
    {"ArchiveEndBeforeOffset", 55, &OneFile,
     [](Installer* i) { i->figures.archive_end = i->figures.archive_offset - 1; }},
    {"BlockDoesNotUnpack", 60,
     [](Crafted* c) {
       // Length and checksum are right for this text, so only the unpacking can refuse it.
       c->Block("not a packed block");
       c->sizes.Append(5);
     },
     [](Installer* i) { i->settings.packed_blocks = true; }},
    {"PackedFormatBlockReadAsLzma", 60,
     [](Crafted* c) {
       c->Block(Record(SmallFile()), true);
       c->sizes.Append(5);
     },
     [](Installer* i) {
       i->settings.packed_blocks = true;
       i->settings.lzma_blocks = true;
     }},
    {"LzmaBlockCutShort", 60,
     [](Crafted* c) {
       core::String block = builder::PackLzmaBlock(Record(SmallFile()).Text(),
                                                   Record(SmallFile()).Length(),
                                                   builder::PackLevel::kMaximum, false);
       // Shortened before the head is made, so that length and checksum describe the shorter block
       // and the unpacker is the one to notice.
       block.DeleteLast(1);
       c->RawBlock(block.Length(), core::Checksum(block.Text(), block.Length()), block);
       c->sizes.Append(5);
     },
     [](Installer* i) {
       i->settings.packed_blocks = true;
       i->settings.lzma_blocks = true;
     }},
    {"LzmaBlockChecksum", 62,
     [](Crafted* c) {
       const core::String r = Record(SmallFile());
       const core::String block =
           builder::PackLzmaBlock(r.Text(), r.Length(), builder::PackLevel::kMaximum, false);
       c->RawBlock(block.Length(), core::Checksum(block.Text(), block.Length()) ^ 4, block);
       c->sizes.Append(5);
     },
     [](Installer* i) {
       i->settings.packed_blocks = true;
       i->settings.lzma_blocks = true;
     }},
    {"LzmaBlockFileChecksum", 100,
     [](Crafted* c) {
       core::String r = Record(SmallFile());
       // Offset 22 is the first byte of the contents: 4 for the length field, 6 for "a.txt" with
       // its terminator, 12 for the fields between name and contents. It is changed before
       // packing, so the block itself is sound.
       r.SetAt(4 + 6 + 12, 'j');
       c->Block(r, true, true);
       c->sizes.Append(5);
     },
     [](Installer* i) {
       i->settings.packed_blocks = true;
       i->settings.lzma_blocks = true;
     }},
    {"LzmaWordTableCodedLength", 60,
     [](Crafted* c) {
       WordBlock(c, Record(SmallFile("w.txt", WordyText())), [](core::String* b) {
         b->SetAt(10, static_cast<char>(b->At(10) + 1));  // the coded length, one more
       });
     },
     &LzmaBlocks},
    {"LzmaWordTableFileChecksum", 100,  // the block unpacks: the changed file is found after it
     [](Crafted* c) {
       core::String r = Record(SmallFile("w.txt", WordyText()));
       r.SetAt(4 + 6 + 12 + 100, '#');
       WordBlock(c, r, nullptr);
     },
     &LzmaBlocks},
    {"BlockLengthZero", 61,
     [](Crafted* c) {
       // The checksum is right for no bytes, which leaves the length as the only fault.
       c->RawBlock(0, core::Checksum("", 0), "abcd");
       c->sizes.Append(5);
     },
     &NoChange},
    {"BlockLengthNegative", 61,
     [](Crafted* c) {
       c->RawBlock(-8, 0, "abcdefgh");
       c->sizes.Append(5);
     },
     &NoChange},
    {"BlockChecksum", 62,
     [](Crafted* c) {
       core::String r = Record(SmallFile());
       c->RawBlock(r.Length(), core::Checksum(r.Text(), r.Length()) + 1, r);
       c->sizes.Append(5);
     },
     &NoChange},
    {"BlockLongerThanRest", 63,
     [](Crafted* c) {
       core::String r = Record(SmallFile());
       // Claims one byte more than follows. The checksum of 0 plays no part, because the case
       // turns the block checks off.
       c->RawBlock(r.Length() + 1, 0, r);
       c->sizes.Append(5);
     },
     [](Installer* i) { i->settings.check_block_checksums = false; }},
    {"BlockHeadCutShort", 63,
     [](Crafted* c) {
       c->Block(Record(SmallFile()));
       // Three bytes, too few for a head of 8. The second size below makes the reader go on and
       // ask for a record there.
       c->archive.Append("\1\0\0", 3);
       c->sizes.Append(5);
       c->sizes.Append(5);
     },
     &NoChange},
    {"MoreFilesThanRecords", 63,
     [](Crafted* c) {
       c->Block(Record(SmallFile()));
       c->sizes.Append(5);
       c->sizes.Append(5);
     },
     &NoChange},
    {"RecordLengthSplitBetweenBlocks", 63,
     [](Crafted* c) {
       core::String r = Record(SmallFile());
       // Cuts the 4-byte length field in half, two bytes in each block.
       c->Block(r.Left(2));
       c->Block(r.Mid(2));
       c->sizes.Append(5);
     },
     &NoChange},
    {"EmptyName", 70,
     [](Crafted* c) {
       c->Block(Record(SmallFile("")));
       c->sizes.Append(5);
     },
     &NoChange},
    {"EmptyRecord", 70,
     [](Crafted* c) {
       // A record of length zero has no name at all and stops with the same code as an empty one.
       c->Block(core::String("\0\0\0\0", 4));
       c->sizes.Append(0);
     },
     &NoChange},
    {"NegativeFileSize", 71,
     [](Crafted* c) {
       c->Block(Record(SmallFile()));
       c->sizes.Append(-1);
     },
     &NoChange},
    {"FileAboveOneGibibyte", 72,
     [](Crafted* c) {
       c->Block(Record(SmallFile()));
       // One more than 2^30, the smallest size above the limit.
       c->sizes.Append(0x40000001);
     },
     &NoChange},
    {"FileChecksum", 100,
     [](Crafted* c) {
       core::String r = Record(SmallFile());
       r.SetAt(4 + 6 + 12, 'j');  // "hello" becomes "jello"; the block checksum covers it
       c->Block(r);
       c->sizes.Append(5);
     },
     &NoChange},
    {"FileChecksumWithoutBlockChecks", 100,
     [](Crafted* c) {
       core::String r = Record(SmallFile());
       r.SetAt(4 + 6 + 12, 'j');
       c->RawBlock(r.Length(), 0, r);
       c->sizes.Append(5);
     },
     [](Installer* i) { i->settings.check_block_checksums = false; }},
    {"RecordShorterThanContents", 100,
     [](Crafted* c) {
       c->Block(Record(SmallFile("a.txt", "hi")));
       // The table promises 5000 bytes where the record carries 2; this is reported as a file
       // checksum failure.
       c->sizes.Append(5000);
     },
     &NoChange},
    {"ArchiveBytesLeftUnread", 80,
     [](Crafted* c) {
       c->Block(Record(SmallFile()));
       // A second block that no entry of the size table asks for, so it is still unread at the
       // end.
       c->Block("more");
       c->sizes.Append(5);
     },
     &NoChange},
    {"RecordQueueLeftOver", 83,
     [](Crafted* c) {
       core::String content = Record(SmallFile());
       // These bytes share the block of the last record, so they have been read but belong to no
       // record; hence a different code from an unread block.
       content.Append("xy");
       c->Block(content);
       c->sizes.Append(5);
     },
     &NoChange},
};

class ArchiveCorruptTest : public ArchiveTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(ArchiveCorruptTest, StopsWithItsCode) {
  const Damage& d = GetParam();
  Crafted crafted;
  d.craft(&crafted);
  Installer installer(crafted.Image(), false);
  d.adjust(&installer);
  EXPECT_EXIT(ReadInChild(&installer), ::testing::ExitedWithCode(1),
              "Error code: " + std::to_string(d.code) + " #end");
}

INSTANTIATE_TEST_SUITE_P(Damages, ArchiveCorruptTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ArchiveTest, BlockChecksumsAreIgnoredUnlessAsked) {
  Crafted crafted;
  core::String r = Record(SmallFile());
  // The wrong checksum would stop the read with 62 if it were tested.
  crafted.RawBlock(r.Length(), 0xBAD, r);
  crafted.sizes.Append(5);
  Installer installer(crafted.Image(), false);
  installer.settings.check_block_checksums = false;
  const std::vector<std::string> records = installer.ReadAll();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], Describe(SmallFile()));
}

TEST_F(ArchiveDeathTest, VolumeThatCannotBeReadStopsWithFifty) {
  Installer installer(builder::WriteArchive(SampleFiles(), VolumeLayout(100, 0)), false);
  installer.volumes.claimed_extra = 1;  // the size promises a byte that the read cannot give
  EXPECT_EXIT(ReadInChild(&installer), ::testing::ExitedWithCode(1), "Error code: 50 #end");
}

TEST_F(ArchiveDeathTest, VolumeCarryingMoreThanIsMissingStopsWithFifty) {
  Installer installer(builder::WriteArchive(SampleFiles(), VolumeLayout(100, 0)), false);
  // The volume keeps its identifier and is accepted as the right disk, so the surplus of 5 bytes
  // stops the read instead of raising the question.
  installer.volumes.Set(2, installer.volumes.Get(2) + "extra");
  EXPECT_EXIT(ReadInChild(&installer), ::testing::ExitedWithCode(1), "Error code: 50 #end");
}

TEST_F(ArchiveDeathTest, FileTailLongerThanArchiveStopsWithFiftyFive) {
  Installer installer(builder::WriteArchive(SampleFiles(), ArchiveLayout()), true);
  // Moves to the end so that the four bytes are added behind the archive and do not overwrite it.
  installer.executable.SeekTo(installer.executable.Size());
  installer.executable.Write("tail", 4);
  EXPECT_EXIT(ReadInChild(&installer), ::testing::ExitedWithCode(1), "Error code: 55 #end");
}

TEST_F(ArchiveDeathTest, FileShorterThanArchiveStartFailsTheRead) {
  Installer installer(builder::WriteArchive(SampleFiles(), ArchiveLayout()), true);
  // Five bytes, while the archive should start at 100 + 40 = 140; the expected size is therefore 5
  // - 140 = -135.
  installer.executable.Assign(core::String("short"));
  EXPECT_EXIT(ReadInChild(&installer), ::testing::ExitedWithCode(1),
              "Error code 2: failed to read archive data<CR><LF>size=-135 pos=140 #end");
}

}  // namespace
}  // namespace payload
