// The engine opening real installers made by the writer: a sound one goes its way without a
// word, each damaged one stops with its own message, and the stripped engine image runs as a
// program of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "builder/archive_writer.h"
#include "builder/payload_writer.h"
#include "builder/settings_writer.h"
#include "engine_process.h"
#include "payload/container.h"
#include "payload/settings_flags.h"
#include "ui_driver.h"

namespace payload {
namespace {

using install::Corrupt;
using install::UnixPath;

constexpr int kTimeoutMs = 30000;
constexpr int kMessageBoxTextId = 0xFFFF;

uint32_t Get32(const core::String& s, int at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

void Put32(core::String* s, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->SetAt(at + i, static_cast<char>((v >> (8 * i)) & 0xFF));
}

const char kNoData[] =
    "This program performs installations and uninstallations.\r\nThere is no installation data "
    "present.\r\nNo uninstallation parameters were specified.\r\n\r\nYou should not delete this "
    "program or execute it directly.";

builder::SettingsData SoundSettings() {
  builder::SettingsData d;
  d.F1 = kF1NoInstallerWindow;
  d.F2 = kF2TestChecksums;
  d.F3 = kF3StrippedUninstaller;
  return d;
}

// The engine under test, as bytes for the installer writer.
core::String EngineBytes() {
  std::string bytes;
  EXPECT_TRUE(install::ReadFileBytes(install::EnginePath(), &bytes));
  return core::String(bytes.data(), static_cast<int>(bytes.size()));
}

core::String Installer(const builder::SettingsData& settings) {
  builder::PayloadContents contents;
  contents.settings = builder::EncodeSettings(settings);
  const core::String engine = EngineBytes();
  core::String installer, error;
  EXPECT_TRUE(builder::WriteInstaller(engine, contents, &installer, &error)) << error.Text();
  return installer;
}

SetupSection Find(const core::String& file) {
  core::MemoryStream stream(file);
  SetupSection section;
  EXPECT_EQ(FindSetupSection(stream, &section), 0);
  return section;
}

class PayloadE2E : public install::ScratchFolderTest {};

// One run of a program with a command line of the test's choosing; a run still going when the
// object is destroyed (a failed scenario) is terminated.
class ProgramRun {
 public:
  ProgramRun() = default;
  ~ProgramRun() {
    if (process_.handle != nullptr && WaitForSingleObject(process_.handle, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.handle, 99);
    }
    ui_driver::CloseProcess(&process_);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // Starts program (null: the system finds it from the command line's first item).
  bool Start(const char* program, const std::string& command_line) {
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info;
    std::vector<char> line(command_line.begin(), command_line.end());
    line.push_back('\0');
    if (!CreateProcessA(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
      return false;
    }
    CloseHandle(info.hThread);
    process_.handle = info.hProcess;
    process_.id = info.dwProcessId;
    return true;
  }
  bool WaitForExit(int timeout_ms, DWORD* exit_code) {
    return ui_driver::WaitForExit(process_.handle, timeout_ms, exit_code);
  }
  DWORD id() const { return process_.id; }

 private:
  ui_driver::Process process_;
};

// Waits for the run's error box, checks its caption and text, answers it and expects exit code 1.
void ExpectErrorBox(ProgramRun* run, const std::string& message) {
  ui_driver::Window box;
  ASSERT_TRUE(ui_driver::WaitForWindow(run->id(), "#32770", kTimeoutMs, &box));
  EXPECT_EQ(box.caption, "Error");
  const ui_driver::Control* text = ui_driver::FindControl(box, kMessageBoxTextId);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, message);
  ASSERT_TRUE(install::AnswerMessageBox(box, IDOK));
  DWORD code = 0;
  EXPECT_TRUE(run->WaitForExit(kTimeoutMs, &code));
  EXPECT_EQ(code, 1u);
}

TEST_F(PayloadE2E, SoundInstallersOpenWithoutAWord) {
  const core::String sound = Installer(SoundSettings());
  const std::string path = Save("sound", sound);
  const std::string bare = path.substr(0, path.size() - 4);  // without ".exe"

  // An engine byte changed while the settings do not ask for the engine check.
  builder::SettingsData unchecked = SoundSettings();
  unchecked.F2 = 0;
  core::String changed = Installer(unchecked);
  const SetupSection s = Find(changed);
  const int at = s.section_table + (s.section_count + 1) * kSectionHeaderSize + 3;
  changed.SetAt(at, static_cast<char>(changed.At(at) ^ 0x5A));
  const std::string unchecked_path = Save("unchecked", changed);

  struct {
    const char* name;
    const char* program;
    std::string line;
  } starts[] = {
      {"quoted path", nullptr, "\"" + path + "\" /a"},
      {"path without extension", nullptr, bare + " /a"},
      // The command line names a file that cannot be opened: the module's own name is used.
      {"unopenable command line", path.c_str(), "\"C:\\nowhere\\missing.exe\" /a"},
      {"engine check off", nullptr, "\"" + unchecked_path + "\" /a"},
  };
  ProgramRun runs[sizeof(starts) / sizeof(starts[0])];
  for (size_t i = 0; i < sizeof(starts) / sizeof(starts[0]); ++i) {
    ASSERT_TRUE(runs[i].Start(starts[i].program, starts[i].line)) << starts[i].name;
  }
  for (size_t i = 0; i < sizeof(starts) / sizeof(starts[0]); ++i) {
    SCOPED_TRACE(starts[i].name);
    DWORD code = 99;
    // An error box would keep the process alive, and the wait would run out.
    EXPECT_TRUE(runs[i].WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(code, 1u);
  }
}

TEST_F(PayloadE2E, StrippedEngineImageRunsAsAProgramWithoutPayload) {
  const core::String sound = Installer(SoundSettings());
  core::MemoryStream stream(sound);
  PayloadInfo info;
  LoadPayload(stream, sound.Length(), nullptr, 0, &info);
  EngineImage image;
  ASSERT_EQ(BuildEngineImage(stream, sound.Length(), info.section, info.header.engine_checksum,
                             true, true, &image),
            0);
  const std::string path = Save("stripped", image.bytes);
  ProgramRun run;
  ASSERT_TRUE(run.Start(nullptr, "\"" + path + "\""));
  ExpectErrorBox(&run, kNoData);
}

// A sound installer whose archive of two files lies in the file behind the mapped part of the
// section (the layout in which signing appends its bytes right behind the archive).
core::String ArchiveInFileInstaller() {
  core::Vector<builder::ArchiveFile> files;
  for (int i = 0; i < 2; ++i) {
    builder::ArchiveFile f;
    f.source_name = i == 0 ? "big.bin" : "odd.txt";
    f.contents.AppendRepeated(static_cast<char>('a' + i), i == 0 ? 9000 : 7);
    files.Append(f);
  }
  builder::ArchiveImage image = builder::WriteArchive(files, builder::ArchiveLayout());
  builder::SettingsData settings = SoundSettings();
  settings.archive_in_file = 1;
  builder::PayloadContents contents;
  contents.settings = builder::EncodeSettings(settings);
  contents.file_sizes = image.file_sizes;
  contents.archive = image.archive;
  contents.archive_in_file = true;
  const core::String engine = EngineBytes();
  core::String installer, error;
  EXPECT_TRUE(builder::WriteInstaller(engine, contents, &installer, &error)) << error.Text();
  return installer;
}

TEST_F(PayloadE2E, SignedInstallerPassesTheEngineCheck) {
  const std::string unix_dir = UnixPath(dir_);
  if (unix_dir.empty()) GTEST_SKIP() << "not running under Wine";
  struct {
    const char* name;
    core::String installer;
  } layouts[] = {
      {"archive in the section", Installer(SoundSettings())},
      {"archive in the file", ArchiveInFileInstaller()},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    Save("to_sign", layout.installer);
    const std::string signed_path = dir_ + "\\signed.exe";
    DeleteFileA(signed_path.c_str());
    written_.push_back(signed_path);
    // A throwaway certificate and the signature, made by the host's tools.
    core::String script;
    script.Append("cd '");
    script.Append(unix_dir.c_str());
    script.Append(
        "' || exit 1\n"
        "command -v openssl >/dev/null && command -v osslsigncode >/dev/null || "
        "{ touch no-tools done; exit 0; }\n"
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem "
        "-days 2 -subj /CN=Vantorell-Test >/dev/null 2>&1 && osslsigncode sign -certs "
        "cert.pem -key key.pem -n Test -in to_sign.exe -out signed.exe >/dev/null 2>&1; "
        "rm -f key.pem cert.pem\n"
        "touch done\n");
    const std::string script_path = dir_ + "\\sign.sh";
    {
      std::ofstream file(script_path, std::ios::binary | std::ios::trunc);
      file.write(script.Text(), script.Length());
    }
    written_.push_back(script_path);
    const std::string done = dir_ + "\\done";
    DeleteFileA(done.c_str());
    written_.push_back(done);
    ProgramRun sign;
    ASSERT_TRUE(
        sign.Start(nullptr, "cmd.exe /c start /wait /unix /bin/sh " + UnixPath(script_path)));
    DWORD code = 0;
    ASSERT_TRUE(sign.WaitForExit(kTimeoutMs, &code));
    // A Unix program started this way is not waited for: its last act marks the end.
    for (int waited = 0; waited < kTimeoutMs; waited += 100) {
      if (GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES) break;
      Sleep(100);
    }
    const std::string no_tools = dir_ + "\\no-tools";
    if (GetFileAttributesA(no_tools.c_str()) != INVALID_FILE_ATTRIBUTES) {
      DeleteFileA(no_tools.c_str());
      DeleteFileA(done.c_str());
      GTEST_SKIP() << "openssl or osslsigncode is not installed on the host";
    }
    ASSERT_NE(GetFileAttributesA(signed_path.c_str()), INVALID_FILE_ATTRIBUTES)
        << "signing failed";
    std::ifstream file(signed_path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const core::String signed_file(bytes.data(), static_cast<int>(bytes.size()));
    const int pe = static_cast<int>(Get32(signed_file, 60));
    ASSERT_NE(Get32(signed_file, pe + 152), 0u) << "no signature in the file";

    // The engine checks its bytes and reads the whole archive without a word.
    ProgramRun run;
    ASSERT_TRUE(run.Start(nullptr, "\"" + signed_path + "\" /a"));
    code = 99;
    EXPECT_TRUE(run.WaitForExit(kTimeoutMs, &code)) << "the engine stopped with a box";
    EXPECT_EQ(code, 1u);
  }
}

struct Damage {
  const char* name;
  std::function<void(core::String* file, const SetupSection& s)> craft;
  std::string message;  // the error box's text
};

TEST_F(PayloadE2E, DamagedInstallersStopWithTheirMessage) {
  const Damage damages[] = {
      {"bad_magic", [](core::String* f, const SetupSection& s) { Put32(f, s.raw_offset, 0); },
       Corrupt(20)},
      {"bad_version",
       [](core::String* f, const SetupSection& s) { Put32(f, s.raw_offset + 4, 2610); },
       "The installer version (25.0) does not match the version of Vantorell Setup (26.1).  "
       "Close all applications and reinstall Vantorell Setup."},
      {"settings_length_zero",
       [](core::String* f, const SetupSection& s) { Put32(f, s.raw_offset + 8, 0); }, Corrupt(22)},
      {"settings_length_past_section",
       [](core::String* f, const SetupSection& s) {
         Put32(f, s.raw_offset + 8, Get32(*f, s.raw_offset + 8) + s.raw_size);
       },
       Corrupt(22)},
      {"archive_end_negative",
       [](core::String* f, const SetupSection& s) { Put32(f, s.raw_offset + 20, 0xFFFFFFFF); },
       Corrupt(45)},
      {"file_count_negative",
       [](core::String* f, const SetupSection& s) { Put32(f, s.raw_offset + 24, 0xFFFFFFFF); },
       Corrupt(27)},
      {"archive_size_negative",
       [](core::String* f, const SetupSection& s) { Put32(f, s.raw_offset + 28, 0xFFFFFFFF); },
       Corrupt(29)},
      {"settings_do_not_unpack",
       [](core::String* f, const SetupSection& s) {
         f->SetAt(s.raw_offset + 36, static_cast<char>(f->At(s.raw_offset + 36) ^ 0x40));
       },
       Corrupt(47)},
      {"settings_checksum",
       [](core::String* f, const SetupSection& s) {
         const uint32_t key = Get32(*f, s.raw_offset + 12) ^ 0x100;
         Put32(f, s.raw_offset + 12, key);
         const core::String block =
             builder::EncodeSettingsBlock(builder::EncodeSettings(SoundSettings()), key);
         std::memcpy(f->Data() + s.raw_offset + 36, block.Text(), block.Length());
       },
       Corrupt(25)},
      {"engine_checksum",
       [](core::String* f, const SetupSection& s) {
         // A byte of the headers' slack behind the section table: the loader does not mind it.
         const int at = s.section_table + (s.section_count + 1) * kSectionHeaderSize + 3;
         f->SetAt(at, static_cast<char>(f->At(at) ^ 0x5A));
       },
       Corrupt(40)},
      {"no_setup_section",
       [](core::String* f, const SetupSection& s) {
         f->SetAt(s.section_table + s.index * kSectionHeaderSize + 1, 'S');
       },
       kNoData},
  };
  const core::String sound = Installer(SoundSettings());
  const SetupSection section = Find(sound);

  // A settings block whose end marker is wrong: the settings reader ran over it.
  builder::SettingsData bad_end = SoundSettings();
  bad_end.end_marker = 0;

  struct Run {
    std::string name;
    std::string message;
    ProgramRun program;
  };
  std::vector<Run> runs(sizeof(damages) / sizeof(damages[0]) + 1);
  for (size_t i = 0; i < runs.size(); ++i) {
    core::String file = i < runs.size() - 1 ? sound : Installer(bad_end);
    if (i < runs.size() - 1) {
      damages[i].craft(&file, section);
      runs[i].name = damages[i].name;
      runs[i].message = damages[i].message;
    } else {
      runs[i].name = "settings_end_marker";
      runs[i].message = Corrupt(32);
    }
    const std::string path = Save(runs[i].name, file);
    ASSERT_TRUE(runs[i].program.Start(nullptr, "\"" + path + "\"")) << runs[i].name;
  }
  for (Run& run : runs) {
    SCOPED_TRACE(run.name);
    ExpectErrorBox(&run.program, run.message);
  }
}

}  // namespace
}  // namespace payload
