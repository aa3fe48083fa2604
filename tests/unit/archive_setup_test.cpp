// The archive reader's inputs as set up from an opened payload and the installation settings.
#include "payload/archive_setup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "payload/settings_flags.h"

namespace payload {
namespace {

constexpr int32_t kPe = 0x80;
constexpr int32_t kOptional = kPe + 24;

void Put16(std::string* b, int at, uint32_t v) {
  (*b)[at] = static_cast<char>(v);
  (*b)[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string* b, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<char>(v >> (8 * i));
}

// The headers of a PE32 file whose certificate entry names a table at cert_offset of cert_size
// bytes (no table when both are 0).
std::string Head(uint32_t cert_offset, uint32_t cert_size) {
  std::string head(0x200, '\0');
  Put16(&head, kPe + 20, 224);         // optional header size
  Put16(&head, kOptional, 0x10B);      // PE32
  Put32(&head, kOptional + 92, 16);    // data directories
  Put32(&head, kOptional + 128, cert_offset);
  Put32(&head, kOptional + 132, cert_size);
  return head;
}

// An opened payload whose section lies at raw offset 0x1000 of a file of file_size bytes, with
// an archive of 0x300 bytes 0x100 bytes into the section (its end at 0x1400 in the file).
PayloadInfo Opened(int64_t file_size) {
  PayloadInfo opened;
  opened.section.pe_offset = kPe;
  opened.section.raw_offset = 0x1000;
  opened.header.archive_offset = 0x100;
  opened.header.archive_end = 0x180;
  opened.header.archive_size = 0x300;
  opened.header.archive_checksum = 0xC0FFEE;
  opened.file_sizes.Append(5);
  opened.file_sizes.Append(7);
  opened.section_data = "section";
  opened.section_span = 0x200;
  opened.file_size = file_size;
  return opened;
}

TEST(ArchiveSetupTest, TakesTheFiguresSettingsAndSourcesFromThePayload) {
  const PayloadInfo opened = Opened(0x2000);
  InstallSettings settings;
  settings.F1 = kF1PackedBlocks;
  settings.volume_base_name = "base";
  settings.first_volume_id = 41;
  core::MemoryStream executable;
  MemoryVolumeFiles volumes;
  ArchiveAccess access;
  access.executable = &executable;
  access.volumes = &volumes;
  access.volume_directory = "C:\\setup";
  access.check_block_checksums = true;

  const ArchiveSetup setup = SetUpArchive(opened, settings, access);
  EXPECT_EQ(setup.figures.archive_offset, 0x100);
  EXPECT_EQ(setup.figures.archive_end, 0x180);
  EXPECT_EQ(setup.figures.archive_size, 0x300);
  EXPECT_EQ(setup.figures.archive_checksum, 0xC0FFEEu);
  ASSERT_EQ(setup.figures.file_sizes.Count(), 2);
  EXPECT_EQ(setup.figures.file_sizes.At(1), 7);
  EXPECT_TRUE(setup.settings.packed_blocks);
  EXPECT_TRUE(setup.settings.check_block_checksums);
  EXPECT_FALSE(setup.settings.archive_in_file);
  EXPECT_STREQ(setup.settings.volume_base_name.Text(), "base");
  EXPECT_EQ(setup.settings.first_volume_identifier, 41u);
  EXPECT_EQ(setup.sources.section, opened.section_data);
  EXPECT_EQ(setup.sources.section_size, 0x200);
  EXPECT_EQ(setup.sources.executable, &executable);
  EXPECT_EQ(setup.sources.executable_size, 0x2000);
  EXPECT_EQ(setup.sources.raw_data_offset, 0x1000);
  EXPECT_EQ(setup.sources.volumes, &volumes);
  EXPECT_STREQ(setup.sources.executable_directory.Text(), "C:\\setup");

  settings.F1 = 0;
  access.check_block_checksums = false;
  const ArchiveSetup plain = SetUpArchive(opened, settings, access);
  EXPECT_FALSE(plain.settings.packed_blocks);
  EXPECT_FALSE(plain.settings.check_block_checksums);
}

// The executable's size leaves out a signature right behind the archive's bytes in the file,
// and only then. With volumes following, those bytes end at the header's archive end, short of
// the whole archive's end (which lies beyond the file).
TEST(ArchiveSetupTest, ExecutableSizeLeavesOutASignatureBehindAnArchiveInTheFile) {
  constexpr int32_t kWhole = 0x400;    // archive end when every byte is in the file (0x1400)
  constexpr int32_t kPart = 0x180;     // archive end when volumes follow (0x1180)
  constexpr int32_t kUneven = 0x17D;   // the same, with the signature aligned up to 0x1180
  struct Case {
    const char* name;
    bool in_file;
    bool with_head;
    int32_t archive_end;
    uint32_t cert_offset;
    uint32_t cert_size;
    int64_t file_size;
    int64_t expected;
  } cases[] = {
      {"SignedInFile", true, true, kWhole, 0x1400, 0x80, 0x1480, 0x1400},
      {"UnsignedInFile", true, true, kWhole, 0, 0, 0x1480, 0x1480},
      {"SignatureNotAtTheEnd", true, true, kWhole, 0x1400, 0x40, 0x1480, 0x1480},
      {"NoHeadInFile", true, false, kWhole, 0x1400, 0x80, 0x1480, 0x1480},
      {"SignedInSection", false, true, kWhole, 0x1400, 0x80, 0x1480, 0x1480},
      {"SignedInFileWithVolumes", true, true, kPart, 0x1180, 0x80, 0x1200, 0x1180},
      {"SignedUnevenPartWithVolumes", true, true, kUneven, 0x1180, 0x80, 0x1200, 0x117D},
      {"UnsignedInFileWithVolumes", true, true, kPart, 0, 0, 0x1180, 0x1180},
      // A table at the whole archive's end is no signature behind the part in the file.
      {"SignatureAtTheWholeEndWithVolumes", true, true, kPart, 0x1400, 0x80, 0x1480, 0x1480},
      // A table that does not start right behind the part: every byte counts (damage).
      {"SignatureAfterAGapWithVolumes", true, true, kPart, 0x1188, 0x78, 0x1200, 0x1200},
      {"NoHeadInFileWithVolumes", true, false, kPart, 0x1180, 0x80, 0x1200, 0x1200},
  };
  for (const Case& c : cases) {
    PayloadInfo opened = Opened(c.file_size);
    opened.header.archive_end = c.archive_end;
    InstallSettings settings;
    settings.archive_in_file = c.in_file ? 1 : 0;
    const std::string head = Head(c.cert_offset, c.cert_size);
    ArchiveAccess access;
    if (c.with_head) {
      access.head = head.data();
      access.head_length = static_cast<int32_t>(head.size());
    }
    const ArchiveSetup setup = SetUpArchive(opened, settings, access);
    EXPECT_EQ(setup.settings.archive_in_file, c.in_file) << c.name;
    EXPECT_EQ(setup.sources.executable_size, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace payload
