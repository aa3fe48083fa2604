// The archive writer.
#include "builder/archive_writer.h"

#include "builder/lzma_packer.h"
#include "core/fatal.h"
#include "payload/archive.h"
#include "payload/pack_writer.h"

namespace builder {
namespace {

// Writes the low byte first whatever the machine's own byte order, so 0x00000102 becomes 02 01 00
// 00.
void AppendU32(core::String* out, uint32_t value) {
  const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                         static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
  out->Append(bytes, 4);
}

// The closing zero byte is written for an empty text too, so a field without a value still takes
// one byte and the fields behind it keep their order.
void AppendText(core::String* out, const core::String& text) {
  out->Append(text.Text(), text.Length());
  out->AppendChar('\0');
}

}  // namespace

core::String EncodeFileRecord(const ArchiveFile& file) {
  core::String out;
  AppendText(&out, file.source_name);
  AppendU32(&out, file.kind);
  AppendU32(&out, file.options);
  AppendU32(&out, file.attributes);
  // The contents go in raw, with no size in front of them; WriteArchive passes their length on
  // separately in file_sizes.
  out.Append(file.contents.Text(), file.contents.Length());
  AppendU32(&out, core::Checksum(file.contents.Text(), file.contents.Length()));
  const core::FileTimestamp& t = file.file_time;
  for (int32_t field : {t.year, t.month, t.day, t.hour, t.minute, t.second}) {
    AppendU32(&out, static_cast<uint32_t>(field));
  }
  AppendText(&out, file.kind_text);
  // Nothing in the record marks this field or package_option as present. Whether they follow can
  // only be told from options and kind, which therefore stand earlier in the record.
  if ((file.options & payload::kRecordShortcutOptions) != 0) AppendText(&out, file.shortcut_icon);
  AppendText(&out, file.shortcut_arguments);
  AppendText(&out, file.destination_override);
  AppendText(&out, file.shortcut_working_folder);
  if (file.kind == payload::kPackageKind) AppendU32(&out, file.package_option);
  return out;
}

core::String EncodeBlock(const char* content, int length, bool packed, bool lzma) {
  core::String stored = !packed ? core::String(content, length)
                        : lzma  ? PackLzmaBlock(content, length, PackLevel::kMaximum, false)
                                : payload::Pack(content, length);
  core::String out;
  AppendU32(&out, static_cast<uint32_t>(stored.Length()));
  // Length and checksum describe the stored bytes, after any packing, so a block can be checked
  // before it is unpacked.
  AppendU32(&out, core::Checksum(stored.Text(), stored.Length()));
  out.Append(stored);
  return out;
}

// Joins all records into one stream first and cuts that, so a block may hold several records or a
// piece of one. No files give an empty result without any block.
core::String EncodeBlocks(const core::Vector<ArchiveFile>& files, int32_t block_size, bool packed,
                          bool lzma) {
  if (block_size < 1) FATAL_HERE();
  core::String stream;
  core::Vector<int> length_fields;  // offsets of the records' length fields in the stream
  for (const ArchiveFile& file : files) {
    const core::String record = EncodeFileRecord(file);
    length_fields.Append(stream.Length());
    AppendU32(&stream, static_cast<uint32_t>(record.Length()));
    stream.Append(record);
  }
  core::String out;
  int start = 0;
  int field = 0;  // the first length field that may lie behind start
  while (start < stream.Length()) {
    // Comparing the remaining length, instead of adding to start first, keeps the sum within the
    // stream and so from overflowing near the end.
    int end = stream.Length() - start > block_size ? start + block_size : stream.Length();
    // Skips the length fields that end at or before the cut. Since end only grows, field never has
    // to move back.
    while (field < length_fields.Count() &&
           length_fields.At(field) + payload::kRecordLengthSize <= end) {
      ++field;
    }
    // A cut inside a length field moves before it, or behind it when the block would be empty.
    if (field < length_fields.Count() && length_fields.At(field) < end) {
      // With block_size 10 and a second length field at offset 9, the cut moves from 10 to 9. With
      // block_size 2 and a field at start 0, it moves to 4, so a block can be longer than
      // block_size.
      const int at = length_fields.At(field);
      end = at > start ? at : at + payload::kRecordLengthSize;
    }
    out.Append(EncodeBlock(stream.Text() + start, end - start, packed, lzma));
    start = end;
  }
  return out;
}

void SplitArchive(const core::String& archive, const ArchiveLayout& layout, ArchiveImage* image) {
  const int total = archive.Length();
  const int kept = layout.kept_bytes < 0 || layout.kept_bytes > total ? total : layout.kept_bytes;
  image->kept.Assign(archive.Text(), kept);
  image->volumes.Clear();
  uint32_t identifier = layout.first_volume_identifier;
  // The cuts ignore block limits. 25 bytes with 5 kept and a volume_size of 8 give volumes of 8, 8
  // and 4 bytes, each behind its four-byte identifier, which volume_size does not count.
  for (int position = kept; position < total;) {
    int count = total - position;
    if (layout.volume_size > 0 && count > layout.volume_size) count = layout.volume_size;
    core::String volume;
    AppendU32(&volume, identifier++);
    volume.Append(archive.Text() + position, count);
    image->volumes.Append(static_cast<core::String&&>(volume));
    position += count;
  }
}

ArchiveImage WriteArchive(const core::Vector<ArchiveFile>& files, const ArchiveLayout& layout) {
  ArchiveImage image;
  image.archive = EncodeBlocks(files, layout.block_size, layout.packed, layout.lzma);
  image.archive_size = image.archive.Length();
  // Taken over the whole archive before it is split, so the volume identifiers are not part of it.
  image.archive_checksum = core::Checksum(image.archive.Text(), image.archive.Length());
  for (const ArchiveFile& file : files) image.file_sizes.Append(file.contents.Length());
  SplitArchive(image.archive, layout, &image);
  return image;
}

}  // namespace builder
