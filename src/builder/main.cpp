// vantorell-build: builds an installer from a project file, or inspects an installer.
//
//   vantorell-build PROJECT [-o OUT] [--engine PATH]
//   vantorell-build inspect SETUP.EXE
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <io.h>
// Microsoft's io.h and stdio.h spell these POSIX names with a leading underscore; the mapping lets
// Build use one spelling on both platforms.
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
#include "payload/archive_setup.h"
#include "payload/container.h"
#include "payload/language.h"
#include "payload/settings.h"
#include "payload/settings_hooks.h"

#ifndef VANTORELL_DEFAULT_ENGINE
// The last resort of DefaultEngine. A build may define another path; this plain name is looked up
// in the current directory.
#define VANTORELL_DEFAULT_ENGINE "vantorell.exe"
#endif

namespace builder {
namespace {

namespace fs = std::filesystem;

// Goes to stdout when help is asked for and to stderr on a wrong command line. The exit codes
// named in it are those that Fail, Build, Inspect and main return, so change them together.
const char kUsage[] =
    "usage: vantorell-build PROJECT [-o OUT] [--engine PATH]\n"
    "       vantorell-build inspect SETUP.EXE\n"
    "       vantorell-build --help | --version\n"
    "\n"
    "Builds the installer of a project file, or checks an installer with inspect. OUT defaults\n"
    "to the project's [output] file, else the project file's name with \".exe\"; its folder is\n"
    "created when missing.\n"
    "Exit codes: 0 done, 1 the project, the engine or the installer is at fault (the message\n"
    "says where), 2 the command line is wrong.\n";

// Copies by length rather than up to a zero byte. The result is a temporary, so Str(x).c_str() may
// be used within one expression, as the printf calls here do, but must not be kept.
std::string Str(const core::String& s) { return std::string(s.Text(), s.Length()); }

// --- build -----------------------------------------------------------------------------------

void ShowProgress(const BuildProgress& p) {
  // 200 bytes in and 50 out give 25.0%. Before any byte has been read the ratio is set to 100
  // instead of dividing by zero.
  const double ratio =
      p.bytes_in > 0 ? 100.0 * static_cast<double>(p.bytes_out) / static_cast<double>(p.bytes_in)
                     : 100.0;
  // The carriage return makes each report overwrite the one before, and the trailing spaces cover
  // what a longer line left behind. No newline is written here; Build adds it when the work ends.
  std::fprintf(stderr, "\rfiles %d/%d, %lld -> %lld bytes (%.1f%%)   ", p.files_done, p.files_total,
               static_cast<long long>(p.bytes_in), static_cast<long long>(p.bytes_out), ratio);
  std::fflush(stderr);
}

// program is argv[0]. When it carries no folder, parent_path() is empty and the engine is looked
// for in the current directory.
std::string DefaultEngine(const char* program) {
  std::error_code ec;
  const fs::path beside = fs::path(program).parent_path() / "vantorell.exe";
  // The overload with an error code gives false for a path that can't be examined, where the other
  // one would throw.
  if (fs::is_regular_file(beside, ec)) return beside.string();
  return VANTORELL_DEFAULT_ENGINE;
}

// The engine to embed: the command line's, else the project's (relative to its folder), else the
// one beside the builder or the build's default.
std::string EngineFor(const char* program, const Project& project, std::string engine_path) {
  // An empty engine_path means that the command line named none. An absolute path in the project
  // survives the join, because the / operator of fs::path drops the left side then.
  if (engine_path.empty() && !project.output.engine.empty()) {
    engine_path = (fs::path(project.directory) / project.output.engine).string();
  }
  if (engine_path.empty()) engine_path = DefaultEngine(program);
  // Whether the engine exists isn't tested here; Build finds out when it reads the file.
  return engine_path;
}

// The installer's path: the command line's, else the project's (relative to its folder), else the
// project file's name with ".exe" in its folder.
std::string OutputFor(const Project& project, const std::string& project_path, std::string out) {
  // A path from the command line is left as it is, so it stays relative to the current directory,
  // unlike the project's.
  if (out.empty() && !project.output.file.empty()) {
    out = (fs::path(project.directory) / project.output.file).string();
  }
  if (out.empty()) {
    // stem() drops the last extension alone, and the new one is appended as text: "setup.v2.ini"
    // gives "setup.v2.exe". Calling replace_extension on the stem would lose the ".v2".
    out = (fs::path(project.directory) / fs::path(project_path).stem()).string() + ".exe";
  }
  return out;
}

void ReportWritten(const std::string& out, const BuiltFiles& output) {
  std::fprintf(stderr, "wrote %s (%lld bytes)", out.c_str(),
               static_cast<long long>(output.installer_size));
  if (!output.volume_names.empty())
    std::fprintf(stderr, " and %d volumes", static_cast<int>(output.volume_names.size()));
  std::fputc('\n', stderr);
}

// Returns the exit code, so that a caller can report and leave in one statement.
int Fail(const std::string& error) {
  std::fprintf(stderr, "vantorell-build: %s\n", error.c_str());
  return 1;
}

// The project is loaded first because both the engine's path and the output path may come from it.
// The engine is read in full before the packing starts, so a wrong path is reported at once and
// not after a long build.
int Build(const char* program, const std::string& project_path, std::string out,
          std::string engine_path) {
  Project project;
  std::string error;
  if (!LoadProject(project_path, &project, &error)) return Fail(error);
  engine_path = EngineFor(program, project, engine_path);
  out = OutputFor(project, project_path, out);
  core::String engine;
  if (!ReadWholeFile(engine_path, &engine)) {
    return Fail(engine_path + ": cannot read the engine (give it with --engine)");
  }
  // Progress and the summary are shown on a terminal only.
  const bool terminal = isatty(fileno(stderr)) != 0;
  BuiltFiles output;
  // The output's name without folder and last extension: "out/demo.exe" gives "demo".
  const std::string base = fs::path(out).stem().string();
  const bool built = BuildInstallerFiles(project, engine, base, out,
                                         terminal ? ShowProgress : nullptr, &output, &error);
  // Ends the line that ShowProgress keeps rewriting, so that the error or the summary starts on a
  // line of its own. This has to happen on failure too, hence its place before the test of built.
  if (terminal) std::fputc('\n', stderr);
  if (!built) return Fail(error);
  if (terminal) ReportWritten(out, output);
  return 0;
}

// --- inspect ---------------------------------------------------------------------------------

void FatalToStderr(const char* message) {
  // Inspect installs this as the fatal handler, so a fatal error in the payload code ends with
  // exit code 1, like any other bad installer.
  std::fprintf(stderr, "vantorell-build: inspect: %s\n", message);
  std::exit(1);
}

// As this doesn't return, OpenInstaller can go on after each check as if the result were 0,
// without a return of its own.
[[noreturn]] void CorruptToStderr(int code) {
  std::fprintf(stderr, "vantorell-build: inspect: the installer is corrupt (error code %d)\n",
               code);
  std::exit(1);
}

// Serves as the report_corrupt hook. It ends the process, so reading the settings doesn't continue
// past the damage.
void SettingsCorrupt(int code) { CorruptToStderr(code); }

// The settings checksum is tested before the settings are read.
void SettingsChecked() {}

// There is nobody to ask during an inspection: the question is printed as a message and answered
// with cancel.
bool AnswerCancel(const core::String& text, const core::String&) {
  std::fprintf(stderr, "vantorell-build: inspect: %s\n", text.Text());
  return false;
}

// The confirm_cancel hook, which ends the process instead of asking whether to go on.
void GiveUp() {
  std::fprintf(stderr, "vantorell-build: inspect: a continuation volume is missing or wrong\n");
  std::exit(1);
}

// Continuation volumes read from the disk (a '\' in a path is a folder separator).
class DiskVolumes : public payload::VolumeFiles {
 public:
  ~DiskVolumes() override { Close(); }
  // One volume is open at a time: the previous one is closed first, even if the new one can't be
  // opened. After a failure file_ is null, and Size, Read and SeekTo then answer -1 or false.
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
  // Measures by seeking to the end, then goes back to the old position, so a call between two
  // reads doesn't disturb them. Gives -1 when no volume is open.
  int64_t Size() override {
    if (file_ == nullptr) return -1;
    const long here = std::ftell(file_);
    std::fseek(file_, 0, SEEK_END);
    const long size = std::ftell(file_);
    std::fseek(file_, here, SEEK_SET);
    return size;
  }
  // All or nothing: fewer than n bytes count as failure, though the file position has then moved
  // on.
  bool Read(void* buffer, int n) override {
    return file_ != nullptr && std::fread(buffer, 1, n, file_) == static_cast<size_t>(n);
  }
  bool SeekTo(int64_t offset) override {
    // fseek takes a long, which has 32 bits on Windows. An offset of 3000000000 is refused there
    // rather than cut down to a wrong position.
    return file_ != nullptr && offset >= 0 && offset <= LONG_MAX &&
           std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0;
  }
  // May be called repeatedly, as Open and the destructor do; setting file_ to null keeps a second
  // call from closing the same file again.
  void Close() override {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
  }

 private:
  std::FILE* file_ = nullptr;
};

// Empty values are left out, so a setting missing from the listing is an empty one.
void Line(const char* name, const core::String& value) {
  if (!value.IsEmpty()) std::printf("  %-28s %s\n", name, Str(value).c_str());
}
// Zero is left out in the same way. Other values appear in decimal and hexadecimal, since some are
// flags or colours: 255 prints as "255 (0xFF)".
void Line(const char* name, uint32_t value) {
  if (value != 0) std::printf("  %-28s %u (0x%X)\n", name, value, value);
}
// For contents that don't suit a line of text, such as icons and batches: just the length is
// shown.
void Bytes(const char* name, const core::String& value) {
  if (!value.IsEmpty()) std::printf("  %-28s %d bytes\n", name, value.Length());
}

void PrintSettings(const payload::InstallSettings& s) {
  std::printf("Settings:\n");
  // Printed directly, not through Line, so that these three appear even when they are zero.
  std::printf("  %-28s 0x%08X 0x%08X 0x%08X\n", "F1 F2 F3", s.F1, s.F2, s.F3);
  Line("product name", s.product_name);
  Line("product description", s.product_description);
  Line("publisher", s.Publisher);
  Line("version", s.DisplayVersion);
  Line("taskbar text", s.TaskbarText);
  Line("title", s.title_text);
  Line("installation directory", s.default_directory);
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
  // Tells that a password is set without showing its value.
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

// Finds the payload of the installer (file over data) and reads its header and its settings
// block into *opened and *settings. False after printing why the file holds no payload that this
// builder reads; damage ends the process with its code.
bool OpenInstaller(const std::string& path, core::MemoryStream& file, const core::String& data,
                   payload::PayloadInfo* opened, core::String* settings) {
  // Two kinds of failure are told apart here and at the header below: a stop code means a file
  // this builder can't read, which gets its own message and false, while other nonzero results
  // count as damage and end the process.
  int result = payload::FindSetupSection(file, &opened->section);
  if (result == payload::kNoInstallationDataStop) {
    std::fprintf(stderr, "vantorell-build: %s: no installation data (no \".setup\" section)\n",
                 path.c_str());
    return false;
  }
  if (result != 0) CorruptToStderr(result);
  const payload::SetupSection& section = opened->section;
  const int32_t span = payload::SectionSpan(section);
  // The sum is formed in 64 bits: an offset of 2000000000 and a span of 500000000 would overflow
  // 32 bits. The test must precede the pointer arithmetic below, which relies on the section lying
  // within data.
  if (section.raw_offset < 0 || static_cast<int64_t>(section.raw_offset) + span > data.Length()) {
    CorruptToStderr(payload::kCorruptSeekRawData);
  }
  opened->file_size = data.Length();
  // Points into data's own bytes without a copy, so *opened is usable only as long as data lives
  // unchanged.
  opened->section_data = data.Text() + section.raw_offset;
  opened->section_span = span;
  payload::PayloadHeader& header = opened->header;
  result = payload::ReadPayloadHeader(opened->section_data, span, &header, &opened->file_sizes);
  if (result == payload::kVersionMismatchStop) {
    // The header holds the version in hundredths: 2500 stands for 25.00.
    std::fprintf(stderr, "vantorell-build: %s: payload version %.2f is newer than 25.00\n",
                 path.c_str(), header.version * 0.01);
    return false;
  }
  if (result != 0) CorruptToStderr(result);
  result = payload::ReadSettingsBlock(opened->section_data, header, settings);
  if (result != 0) CorruptToStderr(result);
  // The settings hook SettingsChecked does nothing, so this is the place where a wrong settings
  // checksum is caught, before Inspect has the settings interpreted.
  result = payload::SettingsChecksumResult(*settings, header.settings_key);
  if (result != 0) CorruptToStderr(result);
  return true;
}

void PrintPayload(const std::string& path, const core::String& data,
                  const payload::PayloadInfo& opened, const core::String& settings,
                  const payload::InstallSettings& s) {
  const payload::PayloadHeader& header = opened.header;
  std::printf("Installer: %s (%d bytes)\n", path.c_str(), data.Length());
  std::printf(
      "Payload: version %.2f, section at %d (%d bytes), settings %d bytes packed, "
      "%d unpacked\n",
      header.version * 0.01, opened.section.raw_offset, opened.section.raw_size,
      header.settings_length, settings.Length());
  // With an archive_offset of 1000, an archive_end of 5000 and an archive_size of 10000, the
  // executable holds 4000 bytes and the other 6000 are in volumes.
  std::printf("Archive: %d bytes, %d files, %s%s\n", header.archive_size, header.file_count,
              s.archive_in_file ? "in the file behind the section" : "in the section",
              // In either layout the archive end marks the bytes the executable holds.
              header.archive_end - header.archive_offset < header.archive_size
                  ? ", continued in volumes"
                  : "");
}

void PrintLanguages() {
  const payload::LanguageSet& languages = payload::Languages();
  std::printf("Languages: %d\n", languages.names.Count());
  for (int l = 0; l < languages.names.Count(); ++l) {
    // A language may have a slot for a string and leave it empty, so the slots and the filled ones
    // are counted apart; the difference shows how much text is absent.
    int filled = 0;
    const core::Array<core::String>& texts = languages.texts.At(l);
    for (int n = 0; n < texts.Count(); ++n) {
      if (!texts.At(n).IsEmpty()) ++filled;
    }
    std::printf("  %d %s%s: %d strings, %d not empty\n", l, Str(languages.names.At(l)).c_str(),
                l == languages.current ? " (current)" : "", texts.Count(), filled);
  }
}

// Reads the whole archive as the engine would (every checksum tested, volumes from the
// installer's folder) and prints its files; damage ends the process with its code.
void PrintFiles(const std::string& path, core::MemoryStream& file, const core::String& data,
                const payload::PayloadInfo& opened, const payload::InstallSettings& s) {
  // Starts from the default hooks and replaces the two that would ask the user. They are installed
  // before the reader starts, as assembling the archive may already need a volume.
  payload::ArchiveHooks hooks = payload::DefaultArchiveHooks();
  hooks.ask_ok_cancel = AnswerCancel;
  hooks.confirm_cancel = GiveUp;
  payload::SetArchiveHooks(hooks);
  // Declared before the reader, and therefore destroyed after it: access hands out a plain pointer
  // to this object, as it does for file and data.
  DiskVolumes volumes;
  payload::ArchiveAccess access;
  access.executable = &file;
  access.head = data.Text();
  access.head_length = data.Length();
  access.volumes = &volumes;
  std::string directory = fs::path(path).parent_path().string();
  // A bare file name such as "setup.exe" has an empty parent path, which here means the current
  // directory.
  if (directory.empty()) directory = ".";
  access.volume_directory = core::String(directory.c_str());
  // The closing line of Inspect reports the blocks as ok, which holds only if their checksums are
  // tested here.
  access.check_block_checksums = true;
  const payload::ArchiveSetup setup = payload::SetUpArchive(opened, s, access);
  payload::ArchiveReader reader(setup.figures, setup.settings, setup.sources);
  // The order matters: assemble the archive, take one record per file, then finish.
  reader.AssembleArchive();
  std::printf("Files: %d\n", opened.header.file_count);
  for (int i = 0; i < opened.header.file_count; ++i) {
    // Each call moves on to the next file, so it is made exactly once per turn. Lines are printed
    // as the records arrive, so damage in a later file still leaves the earlier ones listed.
    const payload::FileRecord& r = reader.NextFileRecord();
    std::printf("  %10d  kind %-2u options 0x%02X  %s", r.size, r.kind, r.options,
                Str(r.source_name).c_str());
    if (!r.destination_override.IsEmpty())
      std::printf(" -> %s", Str(r.destination_override).c_str());
    if (!r.kind_text.IsEmpty()) std::printf("  [%s]", Str(r.kind_text).c_str());
    std::printf("\n");
  }
  reader.FinishArchive();
}

// Nearly every failure ends the process inside a helper, so code further down may assume that the
// earlier checks passed. data is declared ahead of file and opened, which both refer to its bytes.
int Inspect(const std::string& path) {
  // Set before any payload code runs, so that its fatal errors are already reported on stderr.
  core::SetFatalHandler(FatalToStderr);
  core::String data;
  if (!ReadWholeFile(path, &data)) {
    std::fprintf(stderr, "vantorell-build: %s: cannot read the file\n", path.c_str());
    return 1;
  }
  core::MemoryStream file(data);
  payload::PayloadInfo opened;
  core::String settings;
  if (!OpenInstaller(path, file, data, &opened, &settings)) return 1;
  // A mismatch is remembered instead of ending the inspection: the payload can still be listed,
  // and the result shows in the last line and the exit code.
  const bool engine_ok = payload::EngineChecksum(data.Text(), opened.section.raw_offset,
                                                 opened.section.pe_offset) ==
                         opened.header.engine_checksum;

  // Both hooks must be in place before ReadInstallSettings, which reports through them. It fills
  // the shared settings that payload::Settings() returns.
  payload::ActiveSettingsHooks().report_corrupt = SettingsCorrupt;
  payload::ActiveSettingsHooks().verify_settings_checksum = SettingsChecked;
  payload::ReadInstallSettings(settings.Text(), settings.Length());
  const payload::InstallSettings& s = payload::Settings();

  PrintPayload(path, data, opened, settings, s);
  PrintSettings(s);
  PrintLanguages();
  PrintFiles(path, file, data, opened, s);
  // The first four results are fixed text because a failure in one of them has ended the process
  // before this point; the engine's is the one still open.
  std::printf("Checksums: settings ok, archive ok, blocks ok, files ok, engine %s\n",
              engine_ok ? "ok" : "MISMATCH");
  return engine_ok ? 0 : 1;
}

}  // namespace
}  // namespace builder

int main(int argc, char** argv) {
  // Recognised only with exactly one argument after it; otherwise "inspect" goes through the loop
  // below and is taken for a project's name.
  if (argc == 3 && std::strcmp(argv[1], "inspect") == 0) return builder::Inspect(argv[2]);
  std::string project, out, engine;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The value is taken whatever it looks like, and a repeated option overrides the earlier one.
    // As the last argument the option has no value, fails this test and ends at the usage message,
    // because it starts with a dash.
    if ((a == "-o" || a == "--engine") && i + 1 < argc) {
      (a == "-o" ? out : engine) = argv[++i];
    } else if (a == "-h" || a == "--help") {
      std::fputs(builder::kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("vantorell-build %s\n", VANTORELL_VERSION);
      return 0;
    } else if (project.empty() && !a.empty() && a[0] != '-') {
      // Only the first plain argument gets here; a second one finds project filled and is a usage
      // error.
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
  // An empty out or engine means that the option wasn't given, and makes OutputFor and EngineFor
  // use the project's value or the default.
  return builder::Build(argv[0], project, out, engine);
}
