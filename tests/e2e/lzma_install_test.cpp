// Installers whose archive blocks are LZMA blocks: built from a project with packing = "lzma" in
// each payload layout (the archive in the section, in the file behind it, and continued in
// volumes), installed unattended with the checksums on, and removed again by the uninstaller that
// the uninstall key names; and the corrupt-installer codes of such blocks in the real engine.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "builder/archive_writer.h"
#include "builder/lzma_packer.h"
#include "builder/payload_writer.h"
#include "builder/settings_writer.h"
#include "core/string.h"
#include "engine_process.h"
#include "payload/lzma_block.h"
#include "payload/settings_flags.h"
#include "ui_driver.h"

namespace install {
namespace {

constexpr int kTimeoutMs = 60000;
constexpr int kBatchTimeoutMs = 30000;  // the self-deleting batch works after the uninstaller
constexpr int kMessageBoxTextId = 0xFFFF;

// Bytes that do not pack, so that the archive outgrows what the layouts keep.
std::string Noise(size_t length) {
  std::string bytes(length, '\0');
  uint32_t state = 0x2545F491u;
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

std::string EngineBytes() {
  std::ifstream file(EnginePath(), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

struct Layout {
  const char* name;    // also the product's name and folder
  const char* output;  // the project's [output] lines besides the packing
  const char* volume;  // a continuation volume the build must write, or null
};

const Layout kLayouts[] = {
    {"Lzma Section", "archive_in_file = false\n", nullptr},
    {"Lzma InFile", "archive_in_file = true\n", nullptr},
    {"Lzma Volumes", "volume_size = 30000\nblock_size = 65536\n", "setup3.ZOV"},
};

TEST(LzmaInstallE2E, InstallsInEveryLayoutAndUninstalls) {
  // A real x86 program (the engine itself) goes through the branch converter.
  const std::string program = EngineBytes();
  ASSERT_GT(program.size(), 100000u);
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    const std::string name = layout.name;
    const std::string folder = "C:\\VT\\" + name;
    ProjectFolder project("lzma-" + name.substr(5));
    std::string readme;
    for (int i = 0; i < 2000; ++i) {
      readme += "Line " + std::to_string(i % 37) + " of the readme.\r\n";
    }
    const std::string data = Noise(50000);
    project.Add("payload/readme.txt", readme);
    project.Add("payload/bin/tool.exe", program);
    project.Add("payload/data/noise.dat", data);
    project.Add("payload/empty.txt", "");
    const std::string toml =
        "[product]\n"
        "name = \"" + name + "\"\n"
        "version = \"1.0\"\n"
        "[folders]\n"
        "install_dir = '" + folder + "'\n"
        "[options]\n"
        "test_checksums = true\n"
        "silent_uninstall = true\n"
        "[[file]]\n"
        "source = \"payload\"\n"
        "[output]\n"
        "packing = \"lzma\"\n" +
        std::string(layout.output);
    builder::Project built;
    const std::string installer = project.Build(toml, "setup", &built);
    ASSERT_FALSE(installer.empty());
    EXPECT_NE(built.settings.F3 & payload::kF3LzmaBlocks, 0u);
    if (layout.volume != nullptr) {
      ASSERT_TRUE(PathExists(project.path() + "\\" + layout.volume)) << "too few volumes";
    }

    DWORD code = 99;
    ASSERT_TRUE(RunToExit(installer, "/a", kTimeoutMs, &code)) << "the installer did not end";
    EXPECT_EQ(code, 1u);
    EXPECT_TRUE(ReadFileText(folder + "\\readme.txt") == readme);
    EXPECT_TRUE(ReadFileText(folder + "\\bin\\tool.exe") == program);
    EXPECT_TRUE(ReadFileText(folder + "\\data\\noise.dat") == data);
    EXPECT_TRUE(PathExists(folder + "\\empty.txt"));
    EXPECT_TRUE(PathExists(folder + "\\Uninstall\\Uninstall.DAT"));

    const std::string command = UninstallValue(name, "UninstallString");
    ASSERT_GT(command.size(), 2u) << "no UninstallString";
    ASSERT_EQ(command[0], '"') << command;
    const size_t end = command.find('"', 1);
    ASSERT_NE(end, std::string::npos) << command;
    const std::string uninstaller = command.substr(1, end - 1);
    code = 99;
    ASSERT_TRUE(RunToExit(uninstaller, command.substr(end + 2), kTimeoutMs, &code))
        << "the uninstaller did not end";
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(ProductKeyExists(name));
    EXPECT_FALSE(PathExists(folder + "\\readme.txt"));
    EXPECT_FALSE(PathExists(folder + "\\bin\\tool.exe"));
    EXPECT_FALSE(PathExists(folder + "\\data\\noise.dat"));
    EXPECT_TRUE(WaitUntilGone(folder, kBatchTimeoutMs)) << "the installation folder is left";
  }
}

void Put32(core::String* s, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->SetAt(at + i, static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint32_t Get32(const core::String& s, int at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    v |= static_cast<uint32_t>(static_cast<unsigned char>(s.At(at + i))) << (8 * i);
  }
  return v;
}

// Block head: length, checksum; then the LZMA block's own head.
constexpr int kBlockContent = 8;

void ResealBlock(core::String* archive) {
  Put32(archive, 4, core::Checksum(archive->Data() + kBlockContent, archive->Length() - 8));
}

// Prose for the block with the word table.
std::string WordyReadme() {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "The product and its folder are installed by the setup.\r\n";
  return text;
}

constexpr char kWordsFolder[] = "C:\\VT\\Words";

// An installer whose archive is one LZMA block holding two files; damage, when given, edits the
// archive bytes before the header's archive size and checksum are taken from them. With words
// the block is coded with the word table, its readme is prose and the files go to kWordsFolder.
core::String LzmaInstaller(void (*damage)(core::String* archive), bool words = false) {
  core::Vector<builder::ArchiveFile> files;
  builder::ArchiveFile readme;
  readme.source_name = "readme.txt";
  readme.contents = words ? core::String(WordyReadme().c_str()) : core::String("Packed by LZMA.\r\n");
  files.Append(readme);
  builder::ArchiveFile data;
  data.source_name = "data.bin";
  data.contents = core::String(std::string(3000, 'z').c_str(), 3000);
  files.Append(data);
  builder::ArchiveLayout layout;
  layout.packed = true;
  layout.lzma = true;
  builder::ArchiveImage image = builder::WriteArchive(files, layout);
  core::String archive = image.archive;
  if (words) {
    // The same records in one block with the word table.
    core::String stream;
    for (const builder::ArchiveFile& file : files) {
      const core::String record = builder::EncodeFileRecord(file);
      const int32_t length = record.Length();
      stream.Append(reinterpret_cast<const char*>(&length), 4);
      stream.Append(record);
    }
    const core::String block = builder::PackLzmaBlock(
        stream.Text(), stream.Length(), builder::PackLevel::kMaximum, payload::kLzmaFilterWords);
    EXPECT_EQ(block.At(0), payload::kLzmaFilterWords);
    archive.Clear();
    const int32_t length = block.Length();
    const uint32_t checksum = core::Checksum(block.Text(), block.Length());
    archive.Append(reinterpret_cast<const char*>(&length), 4);
    archive.Append(reinterpret_cast<const char*>(&checksum), 4);
    archive.Append(block);
  }
  if (damage != nullptr) damage(&archive);

  builder::SettingsData settings;
  if (words) settings.default_directory = kWordsFolder;
  settings.F1 = payload::kF1NoInstallerWindow | payload::kF1PackedBlocks;
  settings.F2 = payload::kF2TestChecksums;
  settings.F3 = payload::kF3StrippedUninstaller | payload::kF3LzmaBlocks;
  builder::PayloadContents contents;
  contents.settings = builder::EncodeSettings(settings);
  contents.file_sizes = image.file_sizes;
  contents.archive = archive;
  contents.archive_size = archive.Length();
  contents.archive_checksum = core::Checksum(archive.Data(), archive.Length());
  const std::string bytes = EngineBytes();
  core::String engine(bytes.data(), static_cast<int>(bytes.size()));
  core::String installer, error;
  EXPECT_TRUE(builder::WriteInstaller(engine, contents, &installer, &error)) << error.Text();
  return installer;
}

struct Damage {
  const char* name;
  void (*edit)(core::String* archive);
  int code;
};

constexpr int kUnpackedLength = kBlockContent + 6;  // U in the LZMA block's head

const Damage kDamages[] = {
    {"block checksum", [](core::String* a) { a->SetAt(a->Length() - 1, 'J'); }, 62},
    {"does not unpack",
     [](core::String* a) {
       Put32(a, kUnpackedLength, Get32(*a, kUnpackedLength) + 1);
       ResealBlock(a);
     },
     60},
    {"unknown filter",
     [](core::String* a) {
       a->SetAt(kBlockContent, 7);
       ResealBlock(a);
     },
     60},
};

// Damage to a block with the word table.
const Damage kWordDamages[] = {
    {"coded length",
     [](core::String* a) {
       Put32(a, kBlockContent + 10, Get32(*a, kBlockContent + 10) - 1);
       ResealBlock(a);
     },
     60},
};

class LzmaInstallE2EBlocks : public ScratchFolderTest {};

TEST_F(LzmaInstallE2EBlocks, SoundBlockInstallsAndEachDamageStopsWithItsCode) {
  {
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(Save("sound", LzmaInstaller(nullptr)), "/a"));
    DWORD code = 99;
    EXPECT_TRUE(run.WaitForExit(kTimeoutMs, &code));  // a box would keep it alive
    EXPECT_EQ(code, 1u);
  }
  {
    // The word table expanded by the engine itself.
    EngineRun run;
    ASSERT_TRUE(run.StartProgram(Save("words", LzmaInstaller(nullptr, true)), "/a"));
    DWORD code = 99;
    EXPECT_TRUE(run.WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(code, 1u);
    EXPECT_TRUE(ReadFileText(std::string(kWordsFolder) + "\\readme.txt") == WordyReadme());
    EXPECT_TRUE(ReadFileText(std::string(kWordsFolder) + "\\data.bin") == std::string(3000, 'z'));
  }
  constexpr size_t kPlain = sizeof(kDamages) / sizeof(kDamages[0]);
  constexpr size_t kCount = kPlain + sizeof(kWordDamages) / sizeof(kWordDamages[0]);
  EngineRun runs[kCount];
  const Damage* damages[kCount];
  for (size_t i = 0; i < kCount; ++i) {
    damages[i] = i < kPlain ? &kDamages[i] : &kWordDamages[i - kPlain];
    ASSERT_TRUE(runs[i].StartProgram(
        Save("damage" + std::to_string(i), LzmaInstaller(damages[i]->edit, i >= kPlain)), "/a"))
        << damages[i]->name;
  }
  for (size_t i = 0; i < kCount; ++i) {
    SCOPED_TRACE(damages[i]->name);
    ui_driver::Window box;
    ASSERT_TRUE(ui_driver::WaitForWindow(runs[i].id(), "#32770", kTimeoutMs, &box));
    const ui_driver::Control* text = ui_driver::FindControl(box, kMessageBoxTextId);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, Corrupt(damages[i]->code));
    ASSERT_TRUE(AnswerMessageBox(box, IDOK));
    DWORD code = 0;
    EXPECT_TRUE(runs[i].WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(code, 1u);
  }
}

}  // namespace
}  // namespace install
