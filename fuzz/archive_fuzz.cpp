// Fuzz target: the archive reader over arbitrary archives, in place, in the file and split into
// continuation volumes. Damage is reported through the reader's report_corrupt hook, which here
// unwinds back into the target instead of ending the process, so that every input either reads
// to its end or stops with a code of the archive; nothing may crash, hang or touch memory outside
// the input.
//
// Input: a flag byte, a split byte (its bit 3 reads the archive in pieces from the executable's
// bytes, its bit 4 then delivers every record that spans blocks in pieces), then either raw archive bytes behind a size table, or (writer
// mode) file contents that the archive writer encodes, followed by byte flips applied to the
// result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builder/archive_writer.h"
#include "core/stream.h"
#include "core/string.h"
#include "payload/archive.h"
#include "payload/archive_hooks.h"
#include "payload/archive_volumes.h"

namespace {

// The executable's bytes from memory, for the archive read in pieces.
class MemoryBytes : public payload::ExecutableBytes {
 public:
  bool ReadAt(int64_t offset, void* buffer, int n) override {
    if (offset < 0 || n < 0 || offset + n > file.Length()) return false;
    std::memcpy(buffer, file.Text() + offset, n);
    return true;
  }
  core::String file;
};

bool AddPiece(void* context, const char* piece, int length) {
  static_cast<std::string*>(context)->append(piece, length);
  return true;
}

struct CorruptStop {
  int code;
};
struct Abandoned {};

void ThrowStop(int code) { throw CorruptStop{code}; }

int g_ok_answers_left = 0;
bool AskVolume(const core::String&, const core::String&) { return g_ok_answers_left-- > 0; }
void Abandon() { throw Abandoned{}; }

bool KnownCode(int code) {
  switch (code) {
    case 50:
    case 55:
    case 60:
    case 61:
    case 62:
    case 63:
    case 70:
    case 71:
    case 72:
    case 80:
    case 83:
    case 100:
      return true;
    default:
      return false;
  }
}

// Reads the input front to back; past the end every value is 0.
struct Input {
  const uint8_t* p;
  size_t left;
  uint8_t U8() {
    if (left == 0) return 0;
    --left;
    return *p++;
  }
  uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }
  std::string Bytes(size_t n) {
    if (n > left) n = left;
    std::string out(reinterpret_cast<const char*>(p), n);
    p += n;
    left -= n;
    return out;
  }
};

constexpr uint32_t kFirstIdentifier = 0xC0DE0002;
constexpr int kHead = 8;     // section bytes before the archive
constexpr int kEngine = 16;  // file bytes before the section

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    payload::ArchiveHooks hooks = payload::DefaultArchiveHooks();
    hooks.ask_ok_cancel = &AskVolume;
    hooks.confirm_cancel = &Abandon;
    hooks.report_corrupt = &ThrowStop;
    payload::SetArchiveHooks(hooks);
    ready = true;
  }
  if (size > (1u << 20)) return 0;
  Input in{data, size};
  const uint8_t flags = in.U8();
  const bool packed = (flags & 0x01) != 0;
  const bool in_file = (flags & 0x04) != 0;
  const bool writer_mode = (flags & 0x08) != 0;
  const int volume_count = (flags >> 4) & 3;
  const uint8_t split_byte = in.U8();
  const int split = split_byte % 8;  // eighths of the archive kept in the executable
  const bool streamed = (split_byte & 0x08) != 0;
  const bool in_pieces = (split_byte & 0x10) != 0;

  core::String archive;
  core::Vector<int> sizes;
  uint32_t checksum = 0;
  if (writer_mode) {
    const int files = in.U8() % 8;
    const int block_size = in.U8() * 8 + 1;
    core::Vector<builder::ArchiveFile> list;
    for (int i = 0; i < files; ++i) {
      builder::ArchiveFile file;
      const std::string name = in.Bytes(in.U8() % 8);
      file.source_name = core::String(name.data(), static_cast<int>(name.size()));
      file.kind = in.U8() % 13;
      file.options = in.U8();
      const std::string contents = in.Bytes(in.U16() % 4096);
      file.contents = core::String(contents.data(), static_cast<int>(contents.size()));
      file.kind_text = "text";
      file.shortcut_icon = "icon";
      list.Append(file);
    }
    const builder::ArchiveImage image = builder::WriteArchive(list, [&] {
      builder::ArchiveLayout layout;
      layout.packed = packed;
      layout.block_size = block_size;
      return layout;
    }());
    archive = image.archive;
    sizes = image.file_sizes;
    checksum = image.archive_checksum;
    // Byte flips: offset, mask; an odd mask also recomputes the archive checksum.
    bool recompute = false;
    while (in.left >= 3 && archive.Length() > 0) {
      const int at = in.U16() % archive.Length();
      const uint8_t mask = in.U8();
      archive.SetAt(at, static_cast<char>(archive[at] ^ mask));
      recompute |= (mask & 1) != 0;
    }
    if (recompute) checksum = core::Checksum(archive.Text(), archive.Length());
  } else {
    const int files = in.U8() % 16;
    for (int i = 0; i < files; ++i) {
      const uint16_t s = in.U16();
      // The top bit makes the size negative or above 1 GiB.
      sizes.Append((s & 0x8000) == 0 ? s : (s & 1) != 0 ? -1 : 0x40000001);
    }
    const std::string rest = in.Bytes(in.left);
    archive = core::String(rest.data(), static_cast<int>(rest.size()));
    checksum = (flags & 0x40) != 0 ? 0 : core::Checksum(archive.Text(), archive.Length());
  }

  // The part kept in the executable and the volumes: an even split of the rest.
  int kept = archive.Length();
  payload::MemoryVolumeFiles volumes;
  if (volume_count > 0 && archive.Length() > 0) {
    kept = static_cast<int>(static_cast<int64_t>(archive.Length()) * split / 8);
    const int rest = archive.Length() - kept;
    int position = kept;
    for (int v = 0; v < volume_count && position < archive.Length(); ++v) {
      int count = v + 1 == volume_count ? archive.Length() - position : rest / volume_count;
      if (count <= 0) count = archive.Length() - position;
      uint32_t identifier = kFirstIdentifier + v;
      if ((flags & 0x80) != 0 && v == volume_count - 1) identifier ^= 1;
      core::String volume(reinterpret_cast<const char*>(&identifier), 4);
      volume.Append(archive.Text() + position, count);
      volumes.Put(core::String::Formatted("C:\\F\\v%d.ZOV", payload::kFirstVolumeNumber + v),
                  volume);
      position += count;
    }
  }

  core::String section(std::string(kHead, 'H').c_str(), kHead);
  core::MemoryStream executable;
  payload::ArchiveFigures figures;
  figures.archive_offset = kHead;
  figures.archive_size = archive.Length();
  figures.archive_checksum = checksum;
  figures.file_sizes = sizes;
  if (in_file) {
    core::String file(std::string(kEngine, 'E').c_str(), kEngine);
    file.Append(section);
    file.Append(archive.Text(), kept);
    executable.Assign(file);
    figures.archive_end = kHead;
  } else {
    section.Append(archive.Text(), kept);
    figures.archive_end = section.Length();
  }
  payload::ArchiveSettings settings;
  settings.packed_blocks = packed;
  settings.check_block_checksums = (flags & 0x02) != 0;
  settings.archive_in_file = in_file;
  settings.volume_base_name = "v";
  settings.first_volume_identifier = kFirstIdentifier;
  payload::ArchiveSources sources;
  sources.section = section.Text();
  sources.section_size = section.Length();
  sources.executable = &executable;
  sources.executable_size = executable.Size();
  sources.raw_data_offset = kEngine;
  sources.volumes = &volumes;
  sources.executable_directory = "C:\\F";
  MemoryBytes bytes_of_file;
  if (streamed) {
    bytes_of_file.file = in_file ? executable.Data()
                                 : core::String(std::string(kEngine, 'E').c_str(), kEngine);
    if (!in_file) bytes_of_file.file.Append(section);
    sources.stream_from = &bytes_of_file;
    if (in_pieces) settings.gather_limit = 0;
  }

  g_ok_answers_left = 1;  // one retry after a failed attempt, then the user gives up
  payload::ArchiveReader reader(figures, settings, sources);
  try {
    const char* bytes = reader.AssembleArchive();
    if (bytes != nullptr && std::memcmp(bytes, archive.Text(), archive.Length()) != 0) {
      std::abort();
    }
    for (int i = 0; i < sizes.Count(); ++i) {
      const payload::FileRecord& record = reader.NextFileRecord();
      if (record.size != sizes.At(i) || record.source_name.IsEmpty()) std::abort();
      std::string delivered;
      if (record.data->Deliver(&AddPiece, &delivered) !=
              payload::FileContents::Delivery::kDelivered ||
          static_cast<int>(delivered.size()) != record.size ||
          core::Checksum(delivered.data(), record.size) != record.data_checksum) {
        std::abort();
      }
      if (record.contents != nullptr &&
          std::memcmp(record.contents, delivered.data(), delivered.size()) != 0) {
        std::abort();
      }
    }
    reader.FinishArchive();
  } catch (const CorruptStop& stop) {
    if (!KnownCode(stop.code)) std::abort();
  } catch (const Abandoned&) {
  }
  return 0;
}
