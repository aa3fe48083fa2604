// vantorell-build: builds an installer from a project file, or inspects an installer.
//
//   vantorell-build PROJECT [-o OUT] [--engine PATH]
//   vantorell-build inspect SETUP.EXE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "builder/project.h"
#include "core/fatal.h"
#include "core/stream.h"
#include "payload/archive.h"
#include "payload/archive_hooks.h"
#include "payload/container.h"
#include "payload/language.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"
#include "payload/settings_hooks.h"

#ifndef VANTORELL_DEFAULT_ENGINE
#define VANTORELL_DEFAULT_ENGINE "vantorell.exe"
#endif

namespace builder {
namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: vantorell-build PROJECT [-o OUT] [--engine PATH]\n"
    "       vantorell-build inspect SETUP.EXE\n";

std::string Str(const core::String& s) { return std::string(s.Text(), s.Length()); }

// --- build -----------------------------------------------------------------------------------

void ShowProgress(const BuildProgress& p) {
  const double ratio =
      p.bytes_in > 0 ? 100.0 * static_cast<double>(p.bytes_out) / static_cast<double>(p.bytes_in)
                     : 100.0;
  std::fprintf(stderr, "\rfiles %d/%d, %lld -> %lld bytes (%.1f%%)   ", p.files_done, p.files_total,
               static_cast<long long>(p.bytes_in), static_cast<long long>(p.bytes_out), ratio);
  std::fflush(stderr);
}

std::string DefaultEngine(const char* program) {
  std::error_code ec;
  const fs::path beside = fs::path(program).parent_path() / "vantorell.exe";
  if (fs::is_regular_file(beside, ec)) return beside.string();
  return VANTORELL_DEFAULT_ENGINE;
}

int Build(const char* program, const std::string& project_path, std::string out,
          std::string engine_path) {
  Project project;
  std::string error;
  if (!LoadProject(project_path, &project, &error)) {
    std::fprintf(stderr, "vantorell-build: %s\n", error.c_str());
    return 1;
  }
  if (engine_path.empty() && !project.output.engine.empty()) {
    engine_path = (fs::path(project.directory) / project.output.engine).string();
  }
  if (engine_path.empty()) engine_path = DefaultEngine(program);
  if (out.empty() && !project.output.file.empty()) {
    out = (fs::path(project.directory) / project.output.file).string();
  }
  if (out.empty()) {
    out = (fs::path(project.directory) / fs::path(project_path).stem()).string() + ".exe";
  }
  core::String engine;
  if (!ReadWholeFile(engine_path, &engine)) {
    std::fprintf(stderr, "vantorell-build: %s: cannot read the engine (give it with --engine)\n",
                 engine_path.c_str());
    return 1;
  }
  const bool terminal = isatty(fileno(stderr)) != 0;
  BuildOutput output;
  const std::string base = fs::path(out).stem().string();
  if (!BuildInstaller(project, engine, base, terminal ? ShowProgress : nullptr, &output, &error)) {
    if (terminal) std::fputc('\n', stderr);
    std::fprintf(stderr, "vantorell-build: %s\n", error.c_str());
    return 1;
  }
  if (terminal) std::fputc('\n', stderr);
  if (!WriteBuildOutput(output, out, &error)) {
    std::fprintf(stderr, "vantorell-build: %s\n", error.c_str());
    return 1;
  }
  if (terminal) {
    std::fprintf(stderr, "wrote %s (%d bytes)", out.c_str(), output.installer.Length());
    if (!output.volumes.empty())
      std::fprintf(stderr, " and %d volumes", static_cast<int>(output.volumes.size()));
    std::fputc('\n', stderr);
  }
  return 0;
}

// --- inspect ---------------------------------------------------------------------------------

void FatalToStderr(const char* message) {
  std::fprintf(stderr, "vantorell-build: inspect: %s\n", message);
  std::exit(1);
}

[[noreturn]] void CorruptToStderr(int code) {
  std::fprintf(stderr, "vantorell-build: inspect: the installer is corrupt (error code %d)\n",
               code);
  std::exit(1);
}

void SettingsCorrupt(int code) { CorruptToStderr(code); }

// The settings checksum is tested before the settings are read.
void SettingsChecked() {}

bool AnswerCancel(const core::String& text, const core::String&) {
  std::fprintf(stderr, "vantorell-build: inspect: %s\n", text.Text());
  return false;
}

void GiveUp() {
  std::fprintf(stderr, "vantorell-build: inspect: a continuation volume is missing or wrong\n");
  std::exit(1);
}

// Continuation volumes read from the disk (a '\' in a path is a folder separator).
class DiskVolumes : public payload::VolumeFiles {
 public:
  ~DiskVolumes() override { Close(); }
  bool Open(const core::String& path) override {
    Close();
    std::string p = Str(path);
#ifndef _WIN32
    for (char& c : p) {
      if (c == '\\') c = '/';
    }
#endif
    file_ = std::fopen(p.c_str(), "rb");
    return file_ != nullptr;
  }
  int64_t Size() override {
    if (file_ == nullptr) return -1;
    const long here = std::ftell(file_);
    std::fseek(file_, 0, SEEK_END);
    const long size = std::ftell(file_);
    std::fseek(file_, here, SEEK_SET);
    return size;
  }
  bool Read(void* buffer, int n) override {
    return file_ != nullptr && std::fread(buffer, 1, n, file_) == static_cast<size_t>(n);
  }
  void Close() override {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
  }

 private:
  std::FILE* file_ = nullptr;
};

void Line(const char* name, const core::String& value) {
  if (!value.IsEmpty()) std::printf("  %-28s %s\n", name, Str(value).c_str());
}
void Line(const char* name, uint32_t value) {
  if (value != 0) std::printf("  %-28s %u (0x%X)\n", name, value, value);
}
void Bytes(const char* name, const core::String& value) {
  if (!value.IsEmpty()) std::printf("  %-28s %d bytes\n", name, value.Length());
}

void PrintSettings(const payload::InstallSettings& s) {
  std::printf("Settings:\n");
  std::printf("  %-28s 0x%08X 0x%08X 0x%08X\n", "F1 F2 F3", s.F1, s.F2, s.F3);
  Line("product name", s.product_name);
  Line("product description", s.product_description);
  Line("publisher", s.Publisher);
  Line("version", s.DisplayVersion);
  Line("taskbar text", s.TaskbarText);
  Line("title", s.title_text);
  Line("installation directory", s.installation_directory);
  Line("shared path", s.SharedPath);
  Line("start menu", s.ProductStartMenu);
  Line("product registry", s.ProductRegistry);
  Line("uninstall subdir", s.UninstallSubdir);
  Line("uninstaller file name", s.uninstaller_file_name);
  Line("uninstall name", s.uninstall_name);
  Line("installation folder value", s.installation_folder_value);
  Line("wizard subtitle", s.wizard_subtitle);
  Line("volume base name", s.volume_base_name);
  Line("first volume identifier", s.first_volume_id);
  Line("automatic mode", s.automatic_mode_choice);
  Line("administrator", s.administrator_requirement);
  Line("archive in file", s.archive_in_file);
  Line("status delay", s.status_delay);
  Line("refused Windows versions", s.refused_windows_versions);
  Line("title colour", s.TitleColor);
  Line("top colour", s.TopColor);
  Line("bottom colour", s.BottomColor);
  Line("title font", s.TitleFont);
  Bytes("background bitmap", s.background_bitmap);
  Line("subtitle", s.subtitle_text);
  Line("master product", s.master_uninstall_name);
  Line("desktop folder", s.desktop_folder_name);
  Bytes("desktop folder icon", s.desktop_folder_icon);
  Bytes("uninstaller icon", s.uninstaller_icon);
  Bytes("pre-installation batch", s.pre_installation_batch);
  Bytes("post-installation batch", s.post_installation_batch);
  Bytes("installation-exit batch", s.installation_exit_batch);
  Bytes("uninstall batch 1", s.UninstallBatch1);
  Bytes("uninstall batch 2", s.UninstallBatch2);
  Bytes("upgrade batch", s.upgrade_batch);
  Bytes("reinstall batch", s.reinstall_batch);
  Line("exit file", s.exit_file);
  Line("exit program", s.exit_program);
  Line("second exit file", s.second_exit_file);
  Line("install notification", s.install_notify_url);
  Line("upgrade notification", s.upgrade_notify_url);
  Line("reinstall notification", s.reinstall_notify_url);
  Line("uninstall notification", s.NotifyURL);
  Line("warning version", s.warning_version);
  Line("password", s.password.IsEmpty() ? core::String() : core::String("(set)"));
  Line("minimum upgradable version", s.minimum_upgradable_version);
  Bytes("firewall list", s.firewall_list);
  Line("root shortcut", s.root_shortcut_target);
  std::printf("  %-28s %d licences, %d readmes, %d deletion rules, %d associations,\n", "lists",
              s.licence_texts.Count(), s.readme_texts.Count(), s.deletion_rules.Count(),
              s.associations.Count());
  std::printf("  %-28s %d shortcuts, %d registry values, %d AutoClose entries\n", "",
              s.shortcuts.Count(), s.registry_values.Count(), s.auto_close.Count());
}

int Inspect(const std::string& path) {
  core::SetFatalHandler(FatalToStderr);
  core::String data;
  if (!ReadWholeFile(path, &data)) {
    std::fprintf(stderr, "vantorell-build: %s: cannot read the file\n", path.c_str());
    return 1;
  }
  core::MemoryStream file(data);
  payload::SetupSection section;
  int result = payload::FindSetupSection(file, &section);
  if (result == payload::kNoInstallationDataStop) {
    std::fprintf(stderr, "vantorell-build: %s: no installation data (no \".setup\" section)\n",
                 path.c_str());
    return 1;
  }
  if (result != 0) CorruptToStderr(result);
  const int32_t span = payload::SectionSpan(section);
  if (section.raw_offset < 0 || static_cast<int64_t>(section.raw_offset) + span > data.Length()) {
    CorruptToStderr(payload::kCorruptSeekRawData);
  }
  const char* section_data = data.Text() + section.raw_offset;
  payload::PayloadHeader header;
  core::Vector<int> sizes;
  result = payload::ReadPayloadHeader(section_data, span, &header, &sizes);
  if (result == payload::kVersionMismatchStop) {
    std::fprintf(stderr, "vantorell-build: %s: payload version %.2f is newer than 25.00\n",
                 path.c_str(), header.version * 0.01);
    return 1;
  }
  if (result != 0) CorruptToStderr(result);
  core::String settings;
  result = payload::ReadSettingsBlock(section_data, header, &settings);
  if (result != 0) CorruptToStderr(result);
  result = payload::SettingsChecksumResult(settings, header.settings_key);
  if (result != 0) CorruptToStderr(result);
  const bool engine_ok = payload::EngineChecksum(data.Text(), section.raw_offset,
                                                 section.pe_offset) == header.engine_checksum;

  payload::ActiveSettingsHooks().report_corrupt = SettingsCorrupt;
  payload::ActiveSettingsHooks().verify_settings_checksum = SettingsChecked;
  payload::ReadInstallSettings(settings.Text(), settings.Length());
  const payload::InstallSettings& s = payload::Settings();

  std::printf("Installer: %s (%d bytes)\n", path.c_str(), data.Length());
  std::printf(
      "Payload: version %.2f, section at %d (%d bytes), settings %d bytes packed, "
      "%d unpacked\n",
      header.version * 0.01, section.raw_offset, section.raw_size, header.settings_length,
      settings.Length());
  std::printf("Archive: %d bytes, %d files, %s%s\n", header.archive_size, header.file_count,
              s.archive_in_file ? "in the file behind the section" : "in the section",
              header.archive_end - header.archive_offset < header.archive_size && !s.archive_in_file
                  ? ", continued in volumes"
                  : "");
  PrintSettings(s);

  const payload::LanguageSet& languages = payload::Languages();
  std::printf("Languages: %d\n", languages.names.Count());
  for (int l = 0; l < languages.names.Count(); ++l) {
    int filled = 0;
    const core::Array<core::String>& texts = languages.texts.At(l);
    for (int n = 0; n < texts.Count(); ++n) {
      if (!texts.At(n).IsEmpty()) ++filled;
    }
    std::printf("  %d %s%s: %d strings, %d not empty\n", l, Str(languages.names.At(l)).c_str(),
                l == languages.current ? " (current)" : "", texts.Count(), filled);
  }

  payload::ArchiveHooks hooks = payload::DefaultArchiveHooks();
  hooks.ask_ok_cancel = AnswerCancel;
  hooks.confirm_cancel = GiveUp;
  payload::SetArchiveHooks(hooks);
  payload::ArchiveFigures figures;
  figures.archive_offset = header.archive_offset;
  figures.archive_end = header.archive_end;
  figures.archive_size = header.archive_size;
  figures.archive_checksum = header.archive_checksum;
  figures.file_sizes = sizes;
  payload::ArchiveSettings archive_settings;
  archive_settings.packed_blocks = (s.F1 & payload::kF1PackedBlocks) != 0;
  archive_settings.check_block_checksums = true;
  archive_settings.archive_in_file = s.archive_in_file != 0;
  archive_settings.volume_base_name = s.volume_base_name;
  archive_settings.first_volume_identifier = s.first_volume_id;
  DiskVolumes volumes;
  payload::ArchiveSources sources;
  sources.section = section_data;
  sources.section_size = span;
  sources.executable = &file;
  // A signature appended behind an archive in the file is not archive data.
  sources.executable_size = payload::ArchiveFileSize(
      data.Text(), data.Length(), static_cast<int32_t>(section.pe_offset), data.Length(),
      static_cast<int64_t>(section.raw_offset) + header.archive_offset + header.archive_size);
  sources.raw_data_offset = section.raw_offset;
  sources.volumes = &volumes;
  std::string directory = fs::path(path).parent_path().string();
  if (directory.empty()) directory = ".";
  sources.executable_directory = core::String(directory.c_str());
  payload::ArchiveReader reader(figures, archive_settings, sources);
  reader.AssembleArchive();
  std::printf("Files: %d\n", header.file_count);
  for (int i = 0; i < header.file_count; ++i) {
    const payload::FileRecord& r = reader.NextFileRecord();
    std::printf("  %10d  kind %-2u options 0x%02X  %s", r.size, r.kind, r.options,
                Str(r.source_name).c_str());
    if (!r.destination_override.IsEmpty())
      std::printf(" -> %s", Str(r.destination_override).c_str());
    if (!r.kind_text.IsEmpty()) std::printf("  [%s]", Str(r.kind_text).c_str());
    std::printf("\n");
  }
  reader.FinishArchive();
  std::printf("Checksums: settings ok, archive ok, blocks ok, files ok, engine %s\n",
              engine_ok ? "ok" : "MISMATCH");
  return engine_ok ? 0 : 1;
}

}  // namespace
}  // namespace builder

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "inspect") == 0) return builder::Inspect(argv[2]);
  std::string project, out, engine;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "-o" || a == "--engine") && i + 1 < argc) {
      (a == "-o" ? out : engine) = argv[++i];
    } else if (a == "-h" || a == "--help") {
      std::fputs(builder::kUsage, stdout);
      return 0;
    } else if (project.empty() && !a.empty() && a[0] != '-') {
      project = a;
    } else {
      std::fputs(builder::kUsage, stderr);
      return 2;
    }
  }
  if (project.empty()) {
    std::fputs(builder::kUsage, stderr);
    return 2;
  }
  return builder::Build(argv[0], project, out, engine);
}
