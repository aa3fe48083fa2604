// The writing side of the archive (see payload/archive.h): file records, blocks (plain or packed,
// records spanning blocks), the part kept in the executable and the continuation volumes, and
// the figures that the payload header carries for the archive.
#pragma once

#include <cstdint>

#include "core/date.h"
#include "core/string.h"
#include "core/vector.h"

namespace builder {

// One file to archive: every field of a file record. The record holds shortcut_icon only when
// options & 0x3 is not 0, and package_option only for kind 11.
struct ArchiveFile {
  core::String source_name;
  uint32_t kind = 0;
  uint32_t options = 0;
  uint32_t attributes = 0xFFFFFFFF;
  // The contents, or, when source_path is set, the file whose source_size bytes are read when
  // the record is written (contents then stays empty).
  core::String contents;
  core::String source_path;
  int64_t source_size = 0;
  core::FileTimestamp file_time;  // the empty timestamp leaves the installed file's times
  core::String kind_text;
  core::String shortcut_icon;
  core::String shortcut_arguments;
  core::String destination_override;
  core::String shortcut_working_folder;
  uint32_t package_option = 0;
};

// How the archive is cut and where its bytes go.
struct ArchiveLayout {
  // Pack each block's content (the settings then carry F1 bit 0x20).
  bool packed = false;
  // With packed: LZMA blocks instead of the packed format (the settings then carry F3 bit 0x20).
  bool lzma = false;
  // Record-stream bytes per block before packing (at least 1). A cut that would fall inside a
  // record's length field moves before it (or behind it, when that would leave the block empty).
  int32_t block_size = 1 << 20;
  // Archive bytes kept in the executable; negative keeps them all, so that no volume is made.
  int32_t kept_bytes = -1;
  // Archive bytes per continuation volume behind its identifier; 0 or negative puts everything
  // that is not kept into one volume.
  int32_t volume_size = 0;
  // The identifier of volume 2 (the settings' first volume identifier); each following volume
  // carries one more.
  uint32_t first_volume_identifier = 0;
};

// An encoded archive with its header figures.
struct ArchiveImage {
  core::String archive;                // all archive bytes, all volumes together
  core::String kept;                   // the first bytes, those kept in the executable
  core::Vector<core::String> volumes;  // volumes 2, 3, ...: each its identifier and its bytes
  core::Vector<int> file_sizes;        // the header's size table, in archive order
  int32_t archive_size = 0;
  uint32_t archive_checksum = 0;

  // The header's archive end when the archive starts at archive_offset in the section and the
  // kept bytes follow it there. With the archive in the file, the kept bytes are instead the
  // executable's last bytes, starting at the section's raw-data offset + archive_offset.
  int32_t ArchiveEnd(int32_t archive_offset) const { return archive_offset + kept.Length(); }
};

// The size of the file's contents, wherever they are.
inline int64_t ContentSize(const ArchiveFile& file) {
  return file.source_path.IsEmpty() ? file.contents.Length() : file.source_size;
}

// One file record's bytes (without the record's length field), fields in record order; the
// data checksum is computed from the contents.
core::String EncodeFileRecord(const ArchiveFile& file);

// One block: the stored length, the checksum of the stored bytes and the stored bytes, which
// are the content packed when packed is set (an LZMA block when lzma is set too, at the maximum
// level without the x86 converter), else the content itself.
core::String EncodeBlock(const char* content, int length, bool packed, bool lzma = false);

// The record stream of the files (each record behind its length field) cut into blocks.
core::String EncodeBlocks(const core::Vector<ArchiveFile>& files, int32_t block_size, bool packed,
                          bool lzma = false);

// Splits whole archive bytes into the kept part and the continuation volumes of the layout.
void SplitArchive(const core::String& archive, const ArchiveLayout& layout, ArchiveImage* image);

// The whole archive of the files: blocks, checksum, size table, kept part and volumes.
ArchiveImage WriteArchive(const core::Vector<ArchiveFile>& files, const ArchiveLayout& layout);

}  // namespace builder
