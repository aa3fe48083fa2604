// The build of an installer from a read project, and the writing of what it made.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "builder/payload_writer.h"
#include "builder/project.h"
#include "builder/project_table.h"
#include "builder/lzma_packer.h"
#include "builder/packer.h"
#include "builder/parallel.h"
#include "builder/pe_writer.h"
#include "payload/archive.h"
#include "payload/container.h"
#include "payload/running_checksum.h"

namespace builder {
namespace {

namespace fs = std::filesystem;

void AppendU32(core::String* out, uint32_t v) {
  const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                         static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  out->Append(bytes, 4);
}

// Bytes copied at a time between files.
constexpr int kCopyPiece = 1 << 20;

// A temporary file that removes itself.
struct TemporaryFile {
  std::FILE* file = std::tmpfile();
  ~TemporaryFile() {
    if (file != nullptr) std::fclose(file);
  }
};

bool WriteBytes(std::FILE* out, const char* p, size_t n) {
  return n == 0 || std::fwrite(p, 1, n, out) == n;
}

// The archive written to out a batch of blocks at a time: the record stream of the files is cut
// into blocks as it is made, each file's contents read from its source a block's room at a time,
// and each batch (as many blocks as there are processors) is packed (by the packing method that
// the output names) and written behind its
// lengths and checksums. Records that fit in a block are grouped whole (one that does not fit in
// the block's room starts the next block); a record longer than a block starts a block and
// spans as many as it needs. Memory stays within a batch of blocks, whatever the files' sizes.
class ArchiveStreamer {
 public:
  ArchiveStreamer(const OutputOptions& o, std::FILE* out,
                  const std::function<void(const BuildProgress&)>& progress, BuildProgress* state)
      : o_(o),
        block_size_(o.BlockSize()),
        out_(out),
        progress_(progress),
        state_(state),
        batch_size_(ProcessorCount()) {}

  bool Add(const ArchiveFile& file, std::string* error) {
    // The record without its contents: the fields before them, their checksum, the fields
    // behind it.
    ArchiveFile fields = file;
    fields.contents = core::String();
    fields.source_path = core::String();
    const core::String empty = EncodeFileRecord(fields);
    const int prefix = file.source_name.Length() + 1 + 12;
    const int64_t size = ContentSize(file);
    const int64_t total = payload::kRecordLengthSize + static_cast<int64_t>(empty.Length()) + size;
    if (total - payload::kRecordLengthSize > INT32_MAX) {
      *error = "a file record is too large";
      return false;
    }
    if (current_.Length() > 0 && current_.Length() + total > block_size_ && !Cut(error)) {
      return false;
    }
    ++files_started_;
    // A block that holds any part of an executable (a file that starts with "MZ") is packed
    // with the branch filter when the packing method has one.
    executable_record_ = size >= 64 && StartsWithMz(file);
    current_executables_ = current_executables_ || executable_record_;
    core::String head;
    AppendU32(&head, static_cast<uint32_t>(total - payload::kRecordLengthSize));
    head.Append(empty.Text(), prefix);
    if (!Put(head.Text(), head.Length(), error)) return false;
    payload::RunningChecksum sum;
    if (file.source_path.IsEmpty()) {
      sum.Add(file.contents.Text(), file.contents.Length());
      if (!Put(file.contents.Text(), file.contents.Length(), error)) return false;
    } else {
      std::ifstream in(file.source_path.Text(), std::ios::binary);
      int64_t left = size;
      while (in && left > 0) {
        // Straight into the block's room: no copy of the file is held.
        int64_t room = block_size_ - current_.Length();
        if (room <= 0) {
          if (!Cut(error)) return false;
          room = block_size_;
        }
        const int n = static_cast<int>(room < left ? room : left);
        const int at = current_.Length();
        current_.SetLength(at + n);
        in.read(current_.Data() + at, n);
        if (in.gcount() != n) break;
        sum.Add(current_.Text() + at, n);
        left -= n;
      }
      if (left > 0) {
        *error = std::string("cannot read the file \"") + file.source_path.Text() + "\"";
        return false;
      }
    }
    core::String tail;
    AppendU32(&tail, sum.Value());
    tail.Append(empty.Text() + prefix + 4, empty.Length() - prefix - 4);
    const bool put = Put(tail.Text(), tail.Length(), error);
    executable_record_ = false;
    return put;
  }

  bool Finish(std::string* error) {
    if (current_.Length() > 0 && !Cut(error)) return false;
    return Flush(error);
  }

  const payload::RunningChecksum& Checksum() const { return checksum_; }

 private:
  // Appends bytes of the record stream, cutting full blocks.
  bool Put(const char* p, int64_t n, std::string* error) {
    while (n > 0) {
      int64_t room = block_size_ - current_.Length();
      if (room <= 0) {
        if (!Cut(error)) return false;
        room = block_size_;
      }
      const int part = static_cast<int>(room < n ? room : n);
      current_.Append(p, part);
      p += part;
      n -= part;
    }
    return true;
  }

  static bool StartsWithMz(const ArchiveFile& file) {
    if (file.source_path.IsEmpty()) {
      return file.contents.Length() >= 2 && file.contents.Text()[0] == 'M' &&
             file.contents.Text()[1] == 'Z';
    }
    std::ifstream in(file.source_path.Text(), std::ios::binary);
    char mz[2] = {0, 0};
    in.read(mz, 2);
    return in.gcount() == 2 && mz[0] == 'M' && mz[1] == 'Z';
  }

  bool Cut(std::string* error) {
    batch_.push_back(std::move(current_));
    files_in_block_.push_back(files_started_);
    executables_.push_back(current_executables_);
    current_ = core::String();
    files_started_ = 0;
    // The rest of an executable's record goes on in the next block.
    current_executables_ = executable_record_;
    return batch_.size() < batch_size_ || Flush(error);
  }

  bool Flush(std::string* error) {
    if (batch_.empty()) return true;
    std::vector<core::String> stored;
    if (o_.packed && o_.packing == Packing::kLzma) {
      std::vector<LzmaBlockSpan> spans;
      for (size_t i = 0; i < batch_.size(); ++i) {
        spans.push_back({batch_[i].Text(), batch_[i].Length(), executables_[i]});
      }
      stored = PackLzmaBlocks(spans, o_.level);
    } else if (o_.packed) {
      std::vector<BlockSpan> spans;
      for (const core::String& block : batch_) spans.push_back({block.Text(), block.Length()});
      stored = PackBlocks(spans, o_.level);
    } else {
      stored = std::move(batch_);
    }
    for (size_t i = 0; i < stored.size(); ++i) {
      const core::String& block = stored[i];
      core::String head;
      AppendU32(&head, static_cast<uint32_t>(block.Length()));
      AppendU32(&head, core::Checksum(block.Text(), block.Length()));
      if (!WriteBytes(out_, head.Text(), head.Length()) ||
          !WriteBytes(out_, block.Text(), block.Length())) {
        *error = "cannot write the archive to a temporary file";
        return false;
      }
      checksum_.Add(head.Text(), head.Length());
      checksum_.Add(block.Text(), block.Length());
      state_->files_done += files_in_block_[i];
      state_->bytes_in += o_.packed ? batch_[i].Length() : block.Length();
      state_->bytes_out += block.Length() + payload::kBlockHeadSize;
    }
    batch_.clear();
    files_in_block_.clear();
    executables_.clear();
    if (checksum_.Length() > INT32_MAX) {
      *error = "the archive is larger than 2 GiB";
      return false;
    }
    if (progress_) progress_(*state_);
    return true;
  }

  const OutputOptions& o_;
  const int32_t block_size_;
  std::FILE* out_;
  const std::function<void(const BuildProgress&)>& progress_;
  BuildProgress* state_;
  const size_t batch_size_;
  core::String current_;
  int files_started_ = 0;
  std::vector<core::String> batch_;
  std::vector<int> files_in_block_;
  std::vector<bool> executables_;
  bool current_executables_ = false;  // the block being filled holds part of an executable
  bool executable_record_ = false;    // the record being added is an executable's
  payload::RunningChecksum checksum_;
};

// The payload of the installer: the encoded settings, with the kept part of the archive written
// by the caller.
PayloadContents PayloadOf(const SettingsData& settings, const core::Vector<int>& file_sizes,
                          int32_t archive_size, uint32_t archive_checksum, int32_t kept,
                          bool in_file) {
  PayloadContents payload_contents;
  payload_contents.settings = EncodeSettings(settings);
  payload_contents.file_sizes = file_sizes;
  payload_contents.archive_size = archive_size;
  payload_contents.archive_checksum = archive_checksum;
  payload_contents.kept_length = kept;
  payload_contents.archive_in_file = in_file;
  return payload_contents;
}

// Copies n bytes of from (at its position) to out, adding them to *sum when given.
bool CopyBytes(std::FILE* from, int64_t n, std::FILE* out, PeChecksum* sum, std::string* buffer) {
  buffer->resize(kCopyPiece);
  while (n > 0) {
    const size_t part = static_cast<size_t>(n < kCopyPiece ? n : kCopyPiece);
    if (std::fread(buffer->data(), 1, part, from) != part) return false;
    if (!WriteBytes(out, buffer->data(), part)) return false;
    if (sum != nullptr) sum->Add(buffer->data(), static_cast<int64_t>(part));
    n -= static_cast<int64_t>(part);
  }
  return true;
}

std::string TemporaryName(const fs::path& final_name) {
  fs::path temporary = final_name;
  temporary += ".part";
  return temporary.string();
}

}  // namespace

bool BuildInstallerFiles(const Project& project, const core::String& engine,
                         const std::string& base_name, const std::string& path,
                         const std::function<void(const BuildProgress&)>& progress,
                         BuiltFiles* built, std::string* error) {
  *built = BuiltFiles();
  const OutputOptions& o = project.output;
  SettingsData settings = project.settings;
  if (settings.volume_base_name.IsEmpty()) settings.volume_base_name = ToString(base_name);

  BuildProgress& state = built->totals;
  state.files_total = static_cast<int>(project.files.size());
  TemporaryFile archive;
  if (archive.file == nullptr) {
    *error = "cannot make a temporary file for the archive";
    return false;
  }
  ArchiveStreamer streamer(o, archive.file, progress, &state);
  for (const ArchiveFile& file : project.files) {
    if (!streamer.Add(file, error)) return false;
  }
  if (!streamer.Finish(error)) return false;
  if (std::fflush(archive.file) != 0) {
    *error = "cannot write the archive to a temporary file";
    return false;
  }
  const int32_t archive_size = static_cast<int32_t>(streamer.Checksum().Length());
  const uint32_t archive_checksum = streamer.Checksum().Value();
  core::Vector<int> file_sizes;
  for (const ArchiveFile& file : project.files) {
    file_sizes.Append(static_cast<int>(ContentSize(file)));
  }

  const bool in_file = o.archive_in_file == 1 ||
                       (o.archive_in_file < 0 && archive_size > kAutoArchiveInFileSize);
  settings.archive_in_file = in_file ? 1 : 0;
  const int32_t kept =
      o.volume_size > 0 && o.volume_size < archive_size ? o.volume_size : archive_size;

  core::String head;
  SectionPlacement placement;
  core::String why;
  if (!WriteInstallerHead(engine,
                          PayloadOf(settings, file_sizes, archive_size, archive_checksum, kept,
                                    in_file),
                          &head, &placement, &why)) {
    *error = std::string("cannot build the installer: ") + std::string(why.Text(), why.Length());
    return false;
  }

  // Every output is written under a temporary name first and renamed once all are written, so
  // that a failure leaves nothing behind.
  const fs::path target(path);
  std::vector<std::pair<fs::path, fs::path>> moves;  // temporary name, final name
  auto fail = [&](const std::string& message) {
    std::error_code ec;
    for (const auto& [temporary, final_name] : moves) fs::remove(temporary, ec);
    *error = message;
    return false;
  };
  // The installer's folder is made when it does not exist yet ("-o dist/setup.exe").
  if (target.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail(target.parent_path().string() + ": cannot create the folder");
  }
  std::string buffer;
  {
    moves.emplace_back(TemporaryName(target), target);
    std::FILE* out = std::fopen(moves.back().first.string().c_str(), "wb");
    if (out == nullptr) return fail(path + ": cannot write the installer");
    PeChecksum sum;
    sum.Add(head.Text(), head.Length());
    bool ok = WriteBytes(out, head.Text(), head.Length()) && std::fseek(archive.file, 0, SEEK_SET) == 0 &&
              CopyBytes(archive.file, kept, out, &sum, &buffer);
    const int64_t written = static_cast<int64_t>(head.Length()) + kept;
    const std::string zeros(static_cast<size_t>(placement.file_end - written), '\0');
    sum.Add(zeros.data(), static_cast<int64_t>(zeros.size()));
    ok = ok && WriteBytes(out, zeros.data(), zeros.size());
    char field[4];
    const uint32_t value = sum.Value();
    for (int i = 0; i < 4; ++i) field[i] = static_cast<char>(value >> (8 * i));
    ok = ok && std::fseek(out, placement.pe_offset + payload::kPeChecksum, SEEK_SET) == 0 &&
         WriteBytes(out, field, 4);
    ok = std::fclose(out) == 0 && ok;
    if (!ok) return fail(path + ": cannot write the installer");
    built->installer_size = placement.file_end;
  }
  uint32_t identifier = settings.first_volume_id;
  int number = payload::kFirstVolumeNumber;
  for (int64_t position = kept; position < archive_size; ++number) {
    int64_t count = archive_size - position;
    if (o.volume_size > 0 && count > o.volume_size) count = o.volume_size;
    const core::String name = payload::VolumeFileName(settings.volume_base_name, number);
    const fs::path final_name = target.parent_path() / std::string(name.Text(), name.Length());
    moves.emplace_back(TemporaryName(final_name), final_name);
    std::FILE* out = std::fopen(moves.back().first.string().c_str(), "wb");
    if (out == nullptr) return fail(final_name.string() + ": cannot write the volume");
    core::String id;
    AppendU32(&id, identifier++);
    bool ok = WriteBytes(out, id.Text(), id.Length()) && CopyBytes(archive.file, count, out, nullptr, &buffer);
    ok = std::fclose(out) == 0 && ok;
    if (!ok) return fail(final_name.string() + ": cannot write the volume");
    built->volume_names.emplace_back(name.Text(), name.Length());
    position += count;
  }
  for (const auto& [temporary, final_name] : moves) {
    std::error_code ec;
    fs::rename(temporary, final_name, ec);
    if (ec) return fail(final_name.string() + ": cannot write: " + ec.message());
  }
  return true;
}

bool BuildInstaller(const Project& project, const core::String& engine,
                    const std::string& base_name,
                    const std::function<void(const BuildProgress&)>& progress, BuildOutput* output,
                    std::string* error) {
  *output = BuildOutput();
  // Built as files into a folder of its own, then read back.
  std::error_code ec;
  fs::path folder = fs::temp_directory_path(ec);
  if (ec) folder = ".";
  char unique[64];
  static int serial = 0;
  std::snprintf(unique, sizeof(unique), "vantorell-build-%llx-%d",
                static_cast<unsigned long long>(
                    std::chrono::steady_clock::now().time_since_epoch().count()),
                serial++);
  folder /= unique;
  fs::create_directories(folder, ec);
  const fs::path installer = folder / (base_name.empty() ? std::string("setup") : base_name);
  BuiltFiles built;
  bool ok = BuildInstallerFiles(project, engine, base_name, installer.string(), progress, &built,
                                error);
  if (ok) {
    output->totals = built.totals;
    ok = ReadWholeFile(installer.string(), &output->installer);
    for (const std::string& name : built.volume_names) {
      core::String volume;
      ok = ok && ReadWholeFile((folder / name).string(), &volume);
      output->volumes.push_back(volume);
      output->volume_names.push_back(name);
    }
    if (!ok) *error = "cannot read back the built installer";
  }
  fs::remove_all(folder, ec);
  return ok;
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
