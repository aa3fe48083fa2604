// Installers whose archive continues in volumes, read by the engine in pieces: a file of several
// MiB (longer than what the reader gathers into one piece) spans several volumes, blocks span the
// cuts between the executable and the volumes, and every file arrives whole. Each layout
// installs unattended with the checksums on and is removed again by its uninstaller.
#include <gtest/gtest.h>

#include <string>

#include "engine_process.h"

namespace install {
namespace {

constexpr int kTimeoutMs = 120000;
constexpr int kBatchTimeoutMs = 30000;  // the self-deleting batch works after the uninstaller

// Bytes that do not pack, with a stretch of text in every 64 KiB so that packed blocks vary.
std::string Noise(size_t length, uint32_t seed) {
  std::string bytes(length, '\0');
  uint32_t state = seed;
  for (size_t i = 0; i < length; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes[i] = i % 65536 < 4096 ? static_cast<char>('a' + i % 23) : static_cast<char>(state >> 24);
  }
  return bytes;
}

struct VolumeLayout {
  const char* name;
  const char* output;  // the project's [output] lines
  int min_volumes;     // volume files the layout makes at least
};

class VolumesE2E : public ::testing::TestWithParam<VolumeLayout> {};

TEST_P(VolumesE2E, FilesSpanningVolumesInstallWholeAndUninstall) {
  const VolumeLayout& layout = GetParam();
  const std::string product = std::string("Volumes ") + layout.name;
  const std::string dir = "C:\\VT\\" + product;
  ProjectFolder folder(std::string("volumes-") + layout.name);
  const std::string big = Noise((3 << 20) + 5, 0x9E3779B9u);
  const std::string middle = Noise(900001, 0x7F4A7C15u);
  folder.Add("payload/big.bin", big);
  folder.Add("payload/middle.bin", middle);
  folder.Add("payload/small.txt", "a small file between the large ones\r\n");
  folder.Add("payload/empty.dat", "");
  const std::string installer = folder.Build(
      "[product]\nname = \"" + product + "\"\nversion = \"1.0\"\n"
      "[folders]\ninstall_dir = '" + dir + "'\n"
      "[options]\ntest_checksums = true\n"
      "[output]\nvolume_base_name = \"sv\"\n" + layout.output + "\n"
      "[[file]]\nsource = \"payload\"\n",
      "sv");
  ASSERT_FALSE(installer.empty());
  for (int n = 2; n < 2 + layout.min_volumes; ++n) {
    ASSERT_TRUE(PathExists(folder.path() + "\\sv" + std::to_string(n) + ".ZOV")) << n;
  }

  DWORD code = 99;
  ASSERT_TRUE(RunToExit(installer, "/a", kTimeoutMs, &code));
  EXPECT_EQ(code, 1u);
  const std::string log = ReadFileText(dir + "\\Uninstall\\Install.LOG");
  const EvidenceOnFailure evidence({{"Install.LOG", log}});
  EXPECT_TRUE(ReadFileText(dir + "\\big.bin") == big);
  EXPECT_TRUE(ReadFileText(dir + "\\middle.bin") == middle);
  EXPECT_EQ(ReadFileText(dir + "\\small.txt"), "a small file between the large ones\r\n");
  EXPECT_TRUE(PathExists(dir + "\\empty.dat"));
  EXPECT_EQ(log.find("FAILURE SUMMARY"), std::string::npos);

  const std::string command = UninstallValue(product, "QuietUninstallString");
  ASSERT_GT(command.size(), 2u);
  const size_t end = command.find('"', 1);
  ASSERT_NE(end, std::string::npos) << command;
  ASSERT_TRUE(RunToExit(command.substr(1, end - 1), command.substr(end + 2), kTimeoutMs, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(ProductKeyExists(product));
  EXPECT_TRUE(WaitUntilGone(dir, kBatchTimeoutMs))
      << dir << " still holds: " << ::testing::PrintToString(ListFolder(dir));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, VolumesE2E,
    ::testing::Values(
        // Plain 256 KiB blocks, 700,001 bytes kept in the section and per volume.
        VolumeLayout{"Plain", "packed = false\nblock_size = 262144\nvolume_size = 700001\n", 5},
        // Packed 1 MiB blocks behind the section in the file, volumes of 1,000,003 bytes.
        VolumeLayout{"PackedInFile",
                     "level = \"fast\"\nblock_size = 1048576\narchive_in_file = true\n"
                     "volume_size = 1000003\n",
                     3}),
    [](const ::testing::TestParamInfo<VolumeLayout>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace install
