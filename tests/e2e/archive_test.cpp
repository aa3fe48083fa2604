// The engine reading the archive of a real installer: a sound archive goes through without a
// word, and each kind of damage stops with its own code.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "builder/archive_writer.h"
#include "builder/payload_writer.h"
#include "builder/settings_writer.h"
#include "core/string.h"
#include "engine_process.h"
#include "payload/settings_flags.h"
#include "ui_driver.h"

namespace payload {
namespace {

using install::Corrupt;

constexpr int kTimeoutMs = 30000;
// The text of a standard message box is a static control with identifier -1, which reads as 0xFFFF
// in 16 bits.
constexpr int kMessageBoxTextId = 0xFFFF;

// Writes v at byte offset at, lowest byte first, so 0x1234 becomes 34 12 00 00. It overwrites
// bytes in place, so the string must already reach at + 4.
void Put32(core::String* s, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->SetAt(at + i, static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The order matters: kFirstData is worked out from the name of the first file, so another name or
// file in front moves the byte that the damages edit. The last file covers empty contents.
core::Vector<builder::ArchiveFile> Files() {
  core::Vector<builder::ArchiveFile> files;
  const char* const names[] = {"readme.txt", "bin\\tool.dat", "empty.bin"};
  const char* const texts[] = {"Hello from the archive.\r\n", "0123456789abcdef0123456789", ""};
  for (int i = 0; i < 3; ++i) {
    builder::ArchiveFile f;
    f.source_name = names[i];
    f.contents = texts[i];
    files.Append(f);
  }
  return files;
}

// An installer whose archive is one plain block holding the three files; damage, when given,
// edits the archive bytes before the header's archive size and checksum are taken from them.
core::String Installer(void (*damage)(core::String* archive)) {
  builder::ArchiveLayout layout;
  builder::ArchiveImage image = builder::WriteArchive(Files(), layout);
  core::String archive = image.archive;
  // Because size and checksum are computed after the edit, they agree with the damaged bytes. The
  // damage therefore shows up in the checks on blocks and files, not as a mismatch with the
  // header.
  if (damage != nullptr) damage(&archive);

  builder::SettingsData settings;
  settings.F1 = kF1NoInstallerWindow;
  settings.F2 = kF2TestChecksums;
  settings.F3 = kF3StrippedUninstaller;
  builder::PayloadContents contents;
  contents.settings = builder::EncodeSettings(settings);
  contents.file_sizes = image.file_sizes;
  contents.archive = archive;
  contents.archive_size = archive.Length();
  contents.archive_checksum = core::Checksum(archive.Data(), archive.Length());

  std::ifstream file(install::EnginePath(), std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  core::String engine(bytes.data(), static_cast<int>(bytes.size()));
  core::String installer, error;
  // An ASSERT would not compile here, since it returns without a value and this function returns
  // the installer. After a failure the test is marked failed but runs on.
  EXPECT_TRUE(builder::WriteInstaller(engine, contents, &installer, &error)) << error.Text();
  return installer;
}

// Block head: length, checksum; then the first record's length field and its source name.
constexpr int kBlockContent = 8;
// 8 + 4 + 11 + 12 = 35, the offset of the "H" in "Hello"; writing 'J' there turns the text into
// "Jello" without changing any length.
constexpr int kFirstData = kBlockContent + 4 + 11 + 12;  // "readme.txt\0", kind, options, attrs

// Recomputes the checksum at offset 4 over everything behind the 8-byte head. This holds only
// while the archive is a single block, as its whole remaining length is taken as that block's
// content.
void ResealBlock(core::String* archive) {
  Put32(archive, 4, core::Checksum(archive->Data() + kBlockContent, archive->Length() - 8));
}

struct Damage {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*edit)(core::String* archive);
  int code;
};

const Damage kDamages[] = {
    {"block checksum", [](core::String* a) { a->SetAt(kFirstData, 'J'); }, 62},
    {"file checksum",
     [](core::String* a) {
       a->SetAt(kFirstData, 'J');
       // With the block checksum matching again, the changed byte is left for the file's own
       // checksum to catch.
       ResealBlock(a);
     },
     100},
    {"block length zero", [](core::String* a) { Put32(a, 0, 0); }, 61},
    {"bytes left over",
     [](core::String* a) {
       // A second block that no file needs.
       const char extra[12] = {4, 0, 0, 0, 0, 0, 0, 0, 'p', 'a', 'd', '!'};
       // The length is given because the bytes contain zeros, at which a C string would end.
       core::String block(extra, 12);
       // The extra block gets a correct length of 4 and a correct checksum, so its only fault is
       // being there.
       Put32(&block, 4, core::Checksum("pad!", 4));
       a->Append(block);
     },
     80},
};

class ArchiveE2E : public install::ScratchFolderTest {};

TEST_F(ArchiveE2E, SoundArchiveIsReadWithoutAWord) {
  install::EngineRun run;
  ASSERT_TRUE(run.StartProgram(Save("sound", Installer(nullptr)), "/a"));
  DWORD code = 99;
  EXPECT_TRUE(run.WaitForExit(kTimeoutMs, &code));  // a box would keep it alive
  // The damaged runs end with 1 as well, so this code alone does not show a sound archive; ending
  // without an answered box does.
  EXPECT_EQ(code, 1u);
}

TEST_F(ArchiveE2E, EachDamageStopsWithItsCode) {
  constexpr size_t kCount = sizeof(kDamages) / sizeof(kDamages[0]);
  install::EngineRun runs[kCount];
  // Every installer is started before the first box is answered, so the runs overlap. The index in
  // the name gives each its own file.
  for (size_t i = 0; i < kCount; ++i) {
    ASSERT_TRUE(runs[i].StartProgram(Save("damage" + std::to_string(i), Installer(kDamages[i].edit)),
                                     "/a"))
        << kDamages[i].name;
  }
  for (size_t i = 0; i < kCount; ++i) {
    SCOPED_TRACE(kDamages[i].name);
    ui_driver::Window box;
    ASSERT_TRUE(ui_driver::WaitForWindow(runs[i].id(), "#32770", kTimeoutMs, &box));
    const ui_driver::Control* text = ui_driver::FindControl(box, kMessageBoxTextId);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, Corrupt(kDamages[i].code));
    // The process waits on its box, so the answer has to come before the wait for its exit.
    ASSERT_TRUE(install::AnswerMessageBox(box, IDOK));
    DWORD code = 0;
    EXPECT_TRUE(runs[i].WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(code, 1u);
  }
}

// The archive continues in a volume beside the installer, but the volume found there belongs to
// another installer: the engine asks for the right one; Cancel and then Yes abandon.
TEST_F(ArchiveE2E, WrongVolumeIsQuestionedAndCanBeAbandoned) {
  builder::ArchiveLayout layout;
  layout.kept_bytes = 20;
  layout.first_volume_identifier = 0x1234;
  builder::ArchiveImage image = builder::WriteArchive(Files(), layout);
  // The volume is taken by index below, so the split must have produced exactly one.
  ASSERT_EQ(image.volumes.Count(), 1);

  builder::SettingsData settings;
  settings.F1 = kF1NoInstallerWindow;
  settings.F2 = kF2TestChecksums;
  settings.volume_base_name = "vtvol";
  // Matches the layout's identifier, so the volume as built would belong to this installer; only
  // the overwritten identifier makes it foreign.
  settings.first_volume_id = 0x1234;
  settings.strings.assign(100, {core::String()});
  settings.strings[26] = {"Insert volume %d into drive %c:"};
  settings.strings[27] = {"Next volume"};
  settings.strings[28] = {"Abandon the installation?"};
  settings.strings[30] = {"That is not the right volume."};
  builder::PayloadContents contents;
  contents.settings = builder::EncodeSettings(settings);
  contents.file_sizes = image.file_sizes;
  contents.archive = image.kept;
  // Size and checksum come from the image here, because contents.archive holds just the kept part
  // and not the whole archive.
  contents.archive_size = image.archive_size;
  contents.archive_checksum = image.archive_checksum;
  std::ifstream file(install::EnginePath(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  core::String engine(bytes.data(), static_cast<int>(bytes.size()));
  core::String installer, error;
  ASSERT_TRUE(builder::WriteInstaller(engine, contents, &installer, &error)) << error.Text();

  core::String wrong = image.volumes[0];
  // The identifier is the volume's first four bytes; the rest stays as built.
  Put32(&wrong, 0, 0x9999);  // another installer's identifier
  const std::string exe = Save("volumes", installer);
  // The name is the base name from the settings plus the volume number, which is 2 for the first
  // volume outside the installer.
  const std::string volume = dir_ + "\\vtvol2.ZOV";
  {
    // The inner scope closes the stream, so the volume is completely written before the engine
    // starts.
    std::ofstream out(volume, std::ios::binary | std::ios::trunc);
    out.write(wrong.Text(), wrong.Length());
  }
  written_.push_back(volume);

  install::EngineRun run;
  ASSERT_TRUE(run.StartProgram(exe, "/a"));
  ui_driver::Window box;
  ASSERT_TRUE(ui_driver::WaitForWindow(run.id(), "#32770", kTimeoutMs, &box));
  EXPECT_EQ(box.caption, "Next volume");
  const ui_driver::Control* text = ui_driver::FindControl(box, kMessageBoxTextId);
  ASSERT_NE(text, nullptr);
  // Text 30, an empty line, then text 26 with %d as 2 and %c as the drive letter, the first
  // character of the scratch folder's path.
  EXPECT_EQ(text->text, "That is not the right volume.\r\n\r\nInsert volume 2 into drive " +
                            dir_.substr(0, 1) + ":");
  ASSERT_TRUE(install::AnswerMessageBox(box, IDCANCEL));
  ui_driver::Window confirm;
  // Both boxes have the class "#32770", so the first must be gone before waiting by class, or that
  // wait could return it again.
  ASSERT_TRUE(ui_driver::WaitForWindowGone(run.id(), "Next volume", kTimeoutMs));
  ASSERT_TRUE(ui_driver::WaitForWindow(run.id(), "#32770", kTimeoutMs, &confirm));
  const ui_driver::Control* question = ui_driver::FindControl(confirm, kMessageBoxTextId);
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->text, "Abandon the installation?");
  ASSERT_TRUE(ui_driver::PressButton(confirm, IDYES));
  DWORD code = 0;
  EXPECT_TRUE(run.WaitForExit(kTimeoutMs, &code));
  EXPECT_EQ(code, 1u);
}

}  // namespace
}  // namespace payload
