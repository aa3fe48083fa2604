// The build of an installer from a read project, and the writing of what it made.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "builder/lzma_packer.h"
#include "builder/parallel.h"
#include "builder/payload_writer.h"
#include "builder/project.h"
#include "builder/project_table.h"
#include "payload/archive.h"

namespace builder {
namespace {

namespace fs = std::filesystem;

void AppendU32(core::String* out, uint32_t v) {
  const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                         static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  out->Append(bytes, 4);
}

// The record stream cut into block contents, with the number of files whose records start in
// each block and whether a block holds an executable (a file that starts with "MZ").
struct BlockContents {
  std::vector<core::String> contents;
  std::vector<int> files_in_block;
  std::vector<bool> executables;
};

bool IsExecutable(const core::String& contents) {
  return contents.Length() >= 64 && contents.Text()[0] == 'M' && contents.Text()[1] == 'Z';
}

// Records are grouped into blocks whole: a block holds the records that fit in block_size
// bytes, and a record larger than that has a block of its own.
BlockContents CutIntoBlocks(const std::vector<ArchiveFile>& files, int32_t block_size) {
  BlockContents blocks;
  core::String current;
  int current_files = 0;
  bool current_executables = false;
  for (const ArchiveFile& file : files) {
    const core::String record = EncodeFileRecord(file);
    const int64_t size = static_cast<int64_t>(record.Length()) + payload::kRecordLengthSize;
    if (current_files > 0 && current.Length() + size > block_size) {
      blocks.contents.push_back(std::move(current));
      blocks.files_in_block.push_back(current_files);
      blocks.executables.push_back(current_executables);
      current = core::String();
      current_files = 0;
      current_executables = false;
    }
    AppendU32(&current, static_cast<uint32_t>(record.Length()));
    current.Append(record);
    ++current_files;
    current_executables = current_executables || IsExecutable(file.contents);
  }
  if (current_files > 0) {
    blocks.contents.push_back(std::move(current));
    blocks.files_in_block.push_back(current_files);
    blocks.executables.push_back(current_executables);
  }
  return blocks;
}

// The archive: each block stored (packed when the output says so, by the packing method it
// names, as many at a time as there are processors) behind its length and checksum. *state counts what is done; progress, when
// set, is called after each batch of blocks.
core::String StoreBlocks(const BlockContents& blocks, const OutputOptions& o,
                         const std::function<void(const BuildProgress&)>& progress,
                         BuildProgress* state) {
  const std::vector<core::String>& contents = blocks.contents;
  core::String archive;
  const size_t batch = ProcessorCount();
  for (size_t first = 0; first < contents.size(); first += batch) {
    const size_t last = std::min(contents.size(), first + batch);
    std::vector<core::String> stored;
    if (o.packed && o.packing == Packing::kLzma) {
      std::vector<LzmaBlockSpan> spans;
      for (size_t i = first; i < last; ++i) {
        spans.push_back({contents[i].Text(), contents[i].Length(), blocks.executables[i]});
      }
      stored = PackLzmaBlocks(spans, o.level);
    } else if (o.packed) {
      std::vector<BlockSpan> spans;
      for (size_t i = first; i < last; ++i)
        spans.push_back({contents[i].Text(), contents[i].Length()});
      stored = PackBlocks(spans, o.level);
    } else {
      for (size_t i = first; i < last; ++i) stored.push_back(contents[i]);
    }
    for (size_t i = first; i < last; ++i) {
      const core::String& block = stored[i - first];
      AppendU32(&archive, static_cast<uint32_t>(block.Length()));
      AppendU32(&archive, core::Checksum(block.Text(), block.Length()));
      archive.Append(block);
      state->files_done += blocks.files_in_block[i];
      state->bytes_in += contents[i].Length();
      state->bytes_out += block.Length() + payload::kBlockHeadSize;
    }
    if (progress) progress(*state);
  }
  return archive;
}

// The archive's figures and its split into the part kept in the executable and the volumes.
ArchiveImage LayOutArchive(const core::String& archive, const std::vector<ArchiveFile>& files,
                           const OutputOptions& o, uint32_t first_volume_id) {
  ArchiveLayout layout;
  layout.kept_bytes = o.volume_size > 0 ? o.volume_size : -1;
  layout.volume_size = o.volume_size;
  layout.first_volume_identifier = first_volume_id;
  ArchiveImage image;
  image.archive = archive;
  image.archive_size = archive.Length();
  image.archive_checksum = core::Checksum(archive.Text(), archive.Length());
  for (const ArchiveFile& file : files) image.file_sizes.Append(file.contents.Length());
  SplitArchive(archive, layout, &image);
  return image;
}

// The payload of the installer: the encoded settings and the kept part of the archive.
PayloadContents PayloadOf(const SettingsData& settings, const ArchiveImage& image, bool in_file) {
  PayloadContents payload_contents;
  payload_contents.settings = EncodeSettings(settings);
  payload_contents.file_sizes = image.file_sizes;
  payload_contents.archive = image.kept;
  payload_contents.archive_size = image.archive_size;
  payload_contents.archive_checksum = image.archive_checksum;
  payload_contents.archive_in_file = in_file;
  return payload_contents;
}

}  // namespace

bool BuildInstaller(const Project& project, const core::String& engine,
                    const std::string& base_name,
                    const std::function<void(const BuildProgress&)>& progress, BuildOutput* output,
                    std::string* error) {
  *output = BuildOutput();
  const OutputOptions& o = project.output;
  SettingsData settings = project.settings;
  if (settings.volume_base_name.IsEmpty()) settings.volume_base_name = ToString(base_name);

  BuildProgress state;
  state.files_total = static_cast<int>(project.files.size());
  const core::String archive =
      StoreBlocks(CutIntoBlocks(project.files, o.BlockSize()), o, progress, &state);
  output->totals = state;

  const bool in_file = o.archive_in_file == 1 ||
                       (o.archive_in_file < 0 && archive.Length() > kAutoArchiveInFileSize);
  settings.archive_in_file = in_file ? 1 : 0;
  const ArchiveImage image = LayOutArchive(archive, project.files, o, settings.first_volume_id);

  core::String why;
  if (!WriteInstaller(engine, PayloadOf(settings, image, in_file), &output->installer, &why)) {
    *error = std::string("cannot build the installer: ") + std::string(why.Text(), why.Length());
    return false;
  }
  for (int i = 0; i < image.volumes.Count(); ++i) {
    output->volumes.push_back(image.volumes.At(i));
    const core::String name =
        payload::VolumeFileName(settings.volume_base_name, payload::kFirstVolumeNumber + i);
    output->volume_names.emplace_back(name.Text(), name.Length());
  }
  return true;
}

bool WriteBuildOutput(const BuildOutput& output, const std::string& path, std::string* error) {
  const fs::path target(path);
  std::vector<std::pair<fs::path, fs::path>> moves;  // temporary name, final name
  auto fail = [&](const std::string& message) {
    std::error_code ec;
    for (const auto& [temporary, final_name] : moves) fs::remove(temporary, ec);
    *error = message;
    return false;
  };
  auto write = [&](const fs::path& final_name, const core::String& bytes) {
    fs::path temporary = final_name;
    temporary += ".part";
    moves.emplace_back(temporary, final_name);
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.Text(), bytes.Length());
    out.close();
    return static_cast<bool>(out);
  };
  // The installer's folder is made when it does not exist yet ("-o dist/setup.exe").
  if (target.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail(target.parent_path().string() + ": cannot create the folder");
  }
  if (!write(target, output.installer)) return fail(path + ": cannot write the installer");
  for (size_t i = 0; i < output.volumes.size(); ++i) {
    const fs::path name = target.parent_path() / output.volume_names[i];
    if (!write(name, output.volumes[i])) return fail(name.string() + ": cannot write the volume");
  }
  for (const auto& [temporary, final_name] : moves) {
    std::error_code ec;
    fs::rename(temporary, final_name, ec);
    if (ec) return fail(final_name.string() + ": cannot write: " + ec.message());
  }
  return true;
}

}  // namespace builder
