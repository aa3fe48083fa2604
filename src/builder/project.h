// The builder's project: a TOML project file read into the settings and the files of one
// installer, and the build of that installer (payload, archive blocks, volumes) from it. The keys
// and their defaults are described in docs/project-file.md.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "builder/archive_writer.h"
#include "builder/lzma_packer.h"
#include "builder/packer.h"
#include "builder/settings_writer.h"
#include "core/string.h"

namespace builder {

// How packed archive blocks are packed: the packed format, or LZMA blocks (F3 bit 0x20).
enum class Packing { kStandard = 0, kLzma = 1 };

// How the archive is laid out and packed ([output] of the project).
struct OutputOptions {
  std::string file;    // the installer's path, relative to the project's folder; may be empty
  std::string engine;  // the engine executable to embed; may be empty
  bool packed = true;  // archive blocks are packed (F1 bit 0x20 follows this)
  PackLevel level = PackLevel::kMaximum;
  Packing packing = Packing::kStandard;  // with packed: the packing method of the blocks
  // Record bytes per block before packing; 0 until the project names it: then the default of the
  // packing method (kDefaultBlockSize, kLzmaDefaultBlockSize).
  int32_t block_size = 0;
  // The archive follows the mapped part of the section in the file: 1 yes, 0 no, -1 when the
  // archive is too large to be mapped comfortably (kAutoArchiveInFileSize).
  int archive_in_file = -1;
  // Archive bytes kept in the executable and carried by each continuation volume; 0 makes no
  // volumes.
  int32_t volume_size = 0;
  bool group_files = true;  // files sorted by extension, then name; false keeps project order

  // The block size in force: the project's, else the packing method's default.
  int32_t BlockSize() const {
    if (block_size > 0) return block_size;
    return packed && packing == Packing::kLzma ? kLzmaDefaultBlockSize : kDefaultBlockSize;
  }
};

// Archives larger than this are kept in the file behind the mapped section when the project does
// not say where they go: a 32-bit process may fail to map a huge image.
constexpr int32_t kAutoArchiveInFileSize = 256 << 20;

// A whole project as read from its file: settings, files with their contents, output options.
struct Project {
  std::string path;       // the project file as given
  std::string directory;  // the folder that relative source paths are taken against
  SettingsData settings;
  std::vector<ArchiveFile> files;
  std::vector<std::string> file_sources;  // the source path of each file, for messages
  OutputOptions output;
};

// The built-in English language table (src/builder/lang/english.toml, embedded at build time).
extern const char kEnglishLanguageTable[];

// Reads the project file at path into *project. False with *error set to
// "FILE:LINE: KEY: what was expected" (or "FILE: ..." without a line when the file itself cannot
// be read) on the first fault; every source file named is read, and a missing one is an error
// that names it.
bool LoadProject(const std::string& path, Project* project, std::string* error);

// The same over the project text; name is used in messages and directory for relative paths.
bool LoadProjectText(const std::string& text, const std::string& name, const std::string& directory,
                     Project* project, std::string* error);

// Progress of a build: files archived so far of all, bytes before and after packing so far.
struct BuildProgress {
  int files_done = 0;
  int files_total = 0;
  int64_t bytes_in = 0;
  int64_t bytes_out = 0;
};

// The built installer and its continuation volumes (volume 2 first), not yet written.
struct BuildOutput {
  core::String installer;
  std::vector<core::String> volumes;
  std::vector<std::string> volume_names;  // file names of the volumes, in order
  BuildProgress totals;
};

// Builds the installer of project on engine (the engine executable's bytes). base_name is the
// installer's file name without folder and extension, the default volume base name. progress,
// when set, is called as blocks are packed. False with *error on an engine or layout that does
// not qualify. The result depends only on the project, the engine and base_name.
bool BuildInstaller(const Project& project, const core::String& engine,
                    const std::string& base_name,
                    const std::function<void(const BuildProgress&)>& progress, BuildOutput* output,
                    std::string* error);

// What BuildInstallerFiles wrote.
struct BuiltFiles {
  int64_t installer_size = 0;
  std::vector<std::string> volume_names;  // file names of the volumes beside it, in order
  BuildProgress totals;
};

// Builds the installer of project as BuildInstaller does, writing it to path and its volumes
// beside it, each under a temporary name first and renamed once all are written (a failure
// leaves nothing behind). The archive goes through a temporary file a batch of blocks at a time
// and every file's contents are read a block at a time, so memory stays within the block size
// times the processors, whatever the size of the project. False with *error.
bool BuildInstallerFiles(const Project& project, const core::String& engine,
                         const std::string& base_name, const std::string& path,
                         const std::function<void(const BuildProgress&)>& progress,
                         BuiltFiles* built, std::string* error);

// Writes the installer to path and the volumes beside it: each under a temporary name first,
// renamed once all are written, so that a failure leaves nothing behind. False with *error.
bool WriteBuildOutput(const BuildOutput& output, const std::string& path, std::string* error);

// Reads a whole file into *out; false when it cannot be read.
bool ReadWholeFile(const std::string& path, core::String* out);

}  // namespace builder
