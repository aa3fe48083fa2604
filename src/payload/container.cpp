// The payload container's pure readers: section finder, header, settings block, engine check
// and engine image, and the stop that ends the process on damage.
#include "payload/container.h"

#include <cstring>

#include "core/fatal.h"
#include "payload/corrupt.h"
#include "payload/packed.h"
#include "payload/payload_state.h"

namespace payload {

// Turns an executable's bytes into a parsed payload and, on request, into an uninstaller image.
// LoadPayload runs the chain: FindSetupSection locates the section and leaves the file at its raw
// data, SectionSpan bounds it, ReadPayloadHeader checks the fields and ReadSettingsBlock decodes
// the settings. CheckEngine builds on the section, header and file size stored by that run, so it
// has to come later. The readers report result codes, and the functions that fill or check a
// PayloadInfo pass nonzero ones to StopPayload, which does not return.
const char kSetupSectionName[] = ".setup";

const char kNoInstallationDataText[] =
    "This program performs installations and uninstallations.\r\n"
    "There is no installation data present.\r\n"
    "No uninstallation parameters were specified.\r\n\r\n"
    "You should not delete this program or execute it directly.";

const char kVersionMismatchFormat[] =
    "The installer version (%.1f) does not match the version of %s (%.1f).  Close all "
    "applications and reinstall %s.";

namespace {

constexpr int kDataDirectoryCountPe32 = 92;  // optional header offset of NumberOfRvaAndSizes
constexpr int kDataDirectoryCountPe64 = 108;
// The directories follow the 4-byte count and take 8 bytes each, so entry 4 lies at 92 + 4 + 4 * 8
// = 128, and at 108 + 4 + 32 = 144 for PE32+.
constexpr int kCertificateEntryPe32 = 128;  // optional header offset of data directory 4
constexpr int kCertificateEntryPe64 = 144;
constexpr uint16_t kPe64Magic = 0x20B;
constexpr int kCertificateDirectory = 4;

uint16_t Get16(const char* p) {
  // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended into the
  // higher bits.
  const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t Get32(const char* p) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

void Put16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}

void Put32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool ReadWordAt(core::InputStream& file, int offset, uint16_t* out) {
  char bytes[2];
  if (!file.SeekTo(offset) || !file.Read(bytes, 2)) return false;
  *out = Get16(bytes);
  return true;
}

// A forward cursor over the section's readable bytes; a field behind them reads as 0.
class HeaderCursor {
 public:
  HeaderCursor(const char* data, int32_t span) : data_(data), span_(span < 0 ? 0 : span) {}
  uint32_t Next32() {
    uint32_t value = 0;
    // A field only partly inside the span counts as missing: with a span of 6, the second field
    // would need bytes 4 to 7 and reads as 0.
    if (data_ != nullptr && static_cast<int64_t>(position_) + 4 <= span_) {
      value = Get32(data_ + position_);
    }
    // The position advances even when nothing was read, so later fields keep their stored offsets.
    position_ += 4;
    return value;
  }
  int32_t NextInt() { return static_cast<int32_t>(Next32()); }

 private:
  const char* data_;
  int32_t span_;
  int64_t position_ = 0;
};

}  // namespace

int FindSetupSection(core::InputStream& file, SetupSection* section) {
  *section = SetupSection();
  uint16_t pe_offset = 0;
  // The range test also keeps the header offsets computed from this value small enough for int
  // arithmetic.
  if (!ReadWordAt(file, kPeOffsetField, &pe_offset) || pe_offset < kMinPeOffset ||
      pe_offset > kMaxPeOffset) {
    return kCorruptPeOffset;
  }
  uint16_t count = 0;
  if (!ReadWordAt(file, pe_offset + kPeSectionCount, &count) || count < kMinSectionCount ||
      count > kMaxSectionCount) {
    return kCorruptSectionCount;
  }
  uint16_t optional_size = 0;
  if (!ReadWordAt(file, pe_offset + kPeOptionalHeaderSize, &optional_size)) {
    return kNoInstallationDataStop;
  }
  // The section table starts right behind the optional header, whose size varies: PE offset 128
  // and optional size 240 give 128 + 24 + 240 = 392.
  const int table = pe_offset + kPeOptionalHeader + optional_size;
  section->pe_offset = pe_offset;
  section->section_count = count;
  section->section_table = table;

  char header[kSectionHeaderSize];
  int found = -1;
  // The loop ends at the first match, which leaves that section's header in the buffer for the
  // fields read below. A header that cannot be read ends the search as not found.
  for (int i = 0; i < count && found < 0; ++i) {
    if (!file.SeekTo(table + i * kSectionHeaderSize) || !file.Read(header, sizeof(header))) break;
    // A section name that fills all 8 bytes has no terminator, so a ninth byte supplies one for
    // strcmp.
    char name[9];
    std::memcpy(name, header, 8);
    name[8] = '\0';
    if (std::strcmp(name, kSetupSectionName) == 0) found = i;
  }
  if (found < 0) return kNoInstallationDataStop;

  section->index = found;
  section->virtual_size = Get32(header + kSectionVirtualSize);
  section->virtual_address = Get32(header + kSectionVirtualAddress);
  section->raw_size = static_cast<int32_t>(Get32(header + kSectionRawSize));
  section->raw_offset = static_cast<int32_t>(Get32(header + kSectionRawOffset));
  if (section->raw_offset == 0) return kCorruptNoRawData;
  // This position is part of the result: LoadPayload reads the section from here without seeking
  // again.
  if (!file.SeekTo(section->raw_offset)) return kCorruptSeekRawData;
  return 0;
}

int32_t SectionSpan(const SetupSection& section) {
  int32_t span = section.raw_size < 0 ? 0 : section.raw_size;
  // The raw size may include padding: raw 1024 with virtual 1000 gives 1000, while a virtual size
  // of 0 leaves 1024.
  if (section.virtual_size != 0 && section.virtual_size < static_cast<uint32_t>(span)) {
    span = static_cast<int32_t>(section.virtual_size);
  }
  return span;
}

int ReadPayloadHeader(const char* section, int32_t span, PayloadHeader* header,
                      core::Vector<int>* file_sizes) {
  *header = PayloadHeader();
  file_sizes->Clear();
  HeaderCursor cursor(section, span);

  header->magic = cursor.Next32();
  // A null section or an empty span ends here too, because the magic then reads as 0.
  if (header->magic != kPayloadMagic) return kCorruptMagic;

  header->version = cursor.NextInt();
  // The stored version is in hundredths: 2502 exceeds 25.0 by about 0.02 and is refused, while
  // older versions pass.
  if (header->version * 0.01 - kEngineVersion > 0.01) return kVersionMismatchStop;

  header->settings_length = cursor.NextInt();
  if (header->settings_length < 1 || header->settings_length >= kMaxSettingsLength) {
    return kCorruptSettingsLength;
  }
  header->settings_key = cursor.Next32();
  header->engine_checksum = cursor.Next32();

  header->archive_end = cursor.NextInt();
  if (header->archive_end < 0) return kCorruptArchiveEnd;

  header->file_count = cursor.NextInt();
  if (header->file_count < 0) return kCorruptFileCount;

  header->archive_size = cursor.NextInt();
  if (header->archive_size < 0) return kCorruptArchiveSize;

  header->archive_checksum = cursor.Next32();

  // A size that cannot be read is as broken as one out of range.
  const int64_t settings_offset = kPayloadHeaderSize + 4 * static_cast<int64_t>(header->file_count);
  // Tested before the loop and in 64 bits, so a huge file count can neither overflow the offset
  // nor start a long run of appends. Three files put the settings at 36 + 12 = 48.
  if (settings_offset > span) return kCorruptFileSize;
  for (int i = 0; i < header->file_count; ++i) {
    int32_t size = cursor.NextInt();
    if (size < 0 || size > kMaxFileSize) {
      file_sizes->Clear();
      return kCorruptFileSize;
    }
    file_sizes->Append(size);
  }
  header->settings_offset = static_cast<int32_t>(settings_offset);

  // The settings must end within the span, since ReadSettingsBlock copies them without testing the
  // bounds again.
  if (settings_offset + header->settings_length > span) {
    file_sizes->Clear();
    return kCorruptSettingsLength;
  }
  // With settings at 48 and 100 bytes long, the archive offset is 148. It may equal the span,
  // which leaves no archive bytes inside the section.
  header->archive_offset = header->settings_offset + header->settings_length;
  return 0;
}

int ReadSettingsBlock(const char* section, const PayloadHeader& header, core::String* settings) {
  // The decoding steps change the string in place, so they work on a copy and leave the section's
  // bytes as they are.
  settings->Assign(section + header.settings_offset, header.settings_length);
  Unscramble(settings, header.settings_key);
  if (!Unpack(settings)) {
    settings->Clear();
    return kCorruptSettingsUnpack;
  }
  return 0;
}

int SettingsChecksumResult(const core::String& settings, uint32_t key) {
  return settings.Checksum() == key ? 0 : kCorruptSettingsChecksum;
}

int CertificateEntryOffset(const char* image, int32_t length, int32_t pe_offset) {
  const int64_t optional = static_cast<int64_t>(pe_offset) + kPeOptionalHeader;
  // This also covers the optional header's size field, which lies in front of the magic.
  if (pe_offset < 0 || optional + 2 > length) return -1;
  const int optional_size = Get16(image + pe_offset + kPeOptionalHeaderSize);
  const bool pe64 = Get16(image + optional) == kPe64Magic;
  const int count_field = pe64 ? kDataDirectoryCountPe64 : kDataDirectoryCountPe32;
  const int entry = pe64 ? kCertificateEntryPe64 : kCertificateEntryPe32;
  // The entry must fit both the declared optional header and the bytes at hand. For PE32 that
  // means an optional size of at least 136. The directory count lies before the entry, so reading
  // it next stays in bounds.
  if (optional_size < entry + 8 || optional + entry + 8 > length) return -1;
  if (Get32(image + optional + count_field) <= kCertificateDirectory) return -1;
  return static_cast<int>(optional + entry);
}

int64_t ArchiveBytesEnd(int64_t file_size, int64_t archive_end, uint32_t cert_offset,
                        uint32_t cert_size) {
  if (cert_offset == 0 || cert_size == 0 || archive_end < 0) return file_size;
  // A table that does not end exactly at the file's end is not treated as an appended signature.
  if (static_cast<int64_t>(cert_offset) + cert_size != file_size) return file_size;
  // An archive end of 1001 rounds up to 1008; a table at 1008 of 500 bytes in a file of 1508 makes
  // the result 1001.
  const int64_t aligned = (archive_end + 7) / 8 * 8;
  return cert_offset == aligned ? archive_end : file_size;
}

int64_t ArchiveFileSize(const char* head, int32_t head_length, int32_t pe_offset,
                        int64_t file_size, int64_t archive_end) {
  const int entry = CertificateEntryOffset(head, head_length, pe_offset);
  // A null head with length 0 also ends here, as the length test fails before any byte is read,
  // and the whole file size counts.
  if (entry < 0) return file_size;
  uint32_t cert[2];
  std::memcpy(cert, head + entry, sizeof(cert));
  return ArchiveBytesEnd(file_size, archive_end, cert[0], cert[1]);
}

uint32_t EngineChecksum(const char* image, int32_t length, int32_t pe_offset) {
  const int64_t start = static_cast<int64_t>(pe_offset) + kEngineChecksumStart;
  if (pe_offset < 0 || start >= length) return core::Checksum(nullptr, 0);
  core::String bytes(image + start, static_cast<int>(length - start));
  const int entry = CertificateEntryOffset(image, length, pe_offset);
  // The entry's file offset becomes an index into the copy by subtracting start: for PE32, 24 +
  // 128 - 92 = 60. A missing entry is -1 and lies below start, so nothing is cleared.
  if (entry >= start) {
    for (int i = 0; i < 8; ++i) bytes.SetAt(static_cast<int>(entry - start) + i, '\0');
  }
  return bytes.Checksum();
}

int BuildEngineImage(core::InputStream& file, int64_t file_size, const SetupSection& section,
                     uint32_t expected_checksum, bool check_checksum, bool strip,
                     EngineImage* image, int64_t archive_file_end) {
  *image = EngineImage();
  core::String bytes;
  // The engine starts at file offset 0, so header offsets in the file serve directly as indexes
  // into bytes.
  const int32_t engine_length = section.raw_offset;
  if (engine_length < 0 || engine_length > file_size || !file.SeekTo(0)) {
    return kCorruptEngineRead;
  }
  bytes.SetLengthExact(engine_length);
  if (engine_length > 0 && !file.Read(bytes.Data(), engine_length)) return kCorruptEngineRead;

  // The checksum covers the engine as stored, so it is tested before any header is rewritten or a
  // tail appended.
  if (check_checksum &&
      EngineChecksum(bytes.Text(), bytes.Length(), section.pe_offset) != expected_checksum) {
    return kCorruptEngineChecksum;
  }
  if (!strip) {
    image->uninstaller_size = file_size;
    return 0;
  }

  // The image must hold every header that gets rewritten.
  const int64_t table_end = static_cast<int64_t>(section.section_table) +
                            static_cast<int64_t>(section.section_count) * kSectionHeaderSize;
  // The fixed PE fields rewritten below end at offset 84, within the range tested here. The index
  // test keeps the slot arithmetic inside the section table.
  if (section.pe_offset + kPeChecksum > engine_length || table_end > engine_length ||
      section.index < 0 || section.index >= section.section_count) {
    return kCorruptEngineRead;
  }

  const int64_t payload_end = static_cast<int64_t>(section.raw_offset) + section.raw_size;
  // With raw offset 4096, raw size 512, an archive end of 6000 and a file of 6400 bytes, the tail
  // starts at 6000. With an archive end of 0 it would start at the payload's end, 4608.
  int64_t tail_start =
      archive_file_end > payload_end && archive_file_end <= file_size ? archive_file_end
                                                                      : payload_end;
  if (archive_file_end > file_size && file_size > payload_end) {
    // The archive continues in volumes: the executable holds its part up to the file's end, or
    // up to a signature block that ends the file. None of it belongs in the uninstaller.
    tail_start = file_size;
    const int entry = CertificateEntryOffset(bytes.Text(), engine_length, section.pe_offset);
    if (entry >= 0) {
      const int64_t cert_offset = Get32(bytes.Text() + entry);
      const int64_t cert_size = Get32(bytes.Text() + entry + 4);
      // Only a table behind the payload that reaches exactly to the file's end is kept as the
      // tail; otherwise the tail stays empty.
      if (cert_size != 0 && cert_offset >= payload_end && cert_offset + cert_size == file_size) {
        tail_start = cert_offset;
      }
    }
  }
  // Bytes left out of the file: the section's raw data and an archive behind it.
  const uint32_t removed = static_cast<uint32_t>(tail_start - section.raw_offset);
  if (tail_start < file_size) {
    const int64_t tail = file_size - tail_start;
    // The finished image's length and the seek position are both passed as int, so larger values
    // are refused before they are narrowed.
    if (tail + engine_length > INT32_MAX - 2 || tail_start > INT32_MAX ||
        !file.SeekTo(static_cast<int>(tail_start))) {
      return kCorruptTailRead;
    }
    bytes.SetLength(engine_length + static_cast<int>(tail));
    if (!file.Read(bytes.Data() + engine_length, static_cast<int>(tail))) {
      return kCorruptTailRead;
    }
  }

  // Taken after the last resize, so that the pointer refers to the final buffer.
  char* data = bytes.Data();
  const int32_t pe = section.pe_offset;
  const uint32_t raw_size = static_cast<uint32_t>(section.raw_size);
  Put16(data + pe + kPeSectionCount, static_cast<uint16_t>(section.section_count - 1));
  Put32(data + pe + kPeInitializedDataSize, Get32(data + pe + kPeInitializedDataSize) - raw_size);
  Put32(data + pe + kPeImageSize, Get32(data + pe + kPeImageSize) - raw_size);

  char* slot = data + section.section_table + section.index * kSectionHeaderSize;
  // With five sections and index 3, one later header moves from slot 4 to slot 3 and slot 4 is
  // cleared. When the payload section is last, nothing moves and only its own header is cleared.
  const int later = section.section_count - 1 - section.index;
  // Source and destination overlap when more than one header moves, hence memmove.
  if (later > 0) std::memmove(slot, slot + kSectionHeaderSize, later * kSectionHeaderSize);
  std::memset(slot + later * kSectionHeaderSize, 0, kSectionHeaderSize);
  for (int i = 0; i < later; ++i) {
    char* field = slot + i * kSectionHeaderSize + kSectionRawOffset;
    uint32_t offset = Get32(field);
    // Sections stored before the payload, and those with a raw offset of 0, keep their offsets.
    if (offset >= payload_end) Put32(field, offset - removed);
  }

  // The signature block, when there is one, moved down with everything behind the payload.
  const int entry = CertificateEntryOffset(data, engine_length, pe);
  if (entry >= 0) {
    // In the example above, 6000 - 4096 = 1904 bytes were left out, so a table at 6000 moves to
    // 4096, directly behind the engine.
    uint32_t offset = Get32(data + entry);
    if (offset != 0 && offset >= payload_end) Put32(data + entry, offset - removed);
  }

  image->bytes = static_cast<core::String&&>(bytes);
  image->stripped = true;
  // The length comes from the image because bytes has been moved from.
  image->uninstaller_size = image->bytes.Length();
  return 0;
}

void StopPayload(int result, int32_t stored_version) {
  // The two negative results are handled first, so that ReportCorrupt receives only
  // corrupt-installer codes. This relies on Fatal not returning.
  if (result == kNoInstallationDataStop) core::Fatal("%s", kNoInstallationDataText);
  if (result == kVersionMismatchStop) {
    const char* title = core::ApplicationName();
    core::Fatal(kVersionMismatchFormat, kEngineVersion, title, stored_version * 0.01, title);
  }
  ReportCorrupt(result);
}

PayloadInfo& CurrentPayload() { return CurrentPayloadState().payload; }

void LoadPayload(core::InputStream& file, int64_t file_size, const char* image_base,
                 uint32_t image_size, PayloadInfo* info) {
  info->file_size = file_size;
  int result = FindSetupSection(file, &info->section);
  // No header has been read yet, so 0 stands in for the version; the finder never reports a
  // version mismatch, the one result that prints it.
  if (result != 0) StopPayload(result, 0);

  int32_t span = SectionSpan(info->section);
  if (image_base != nullptr) {
    // The file opened may not be the image that runs: never look past the module's extent.
    const uint32_t address = info->section.virtual_address;
    // Testing the address first keeps the unsigned subtraction from wrapping. An image of 0x5000
    // bytes with the section at 0x4000 leaves room for 0x1000, whatever the section header claims.
    const uint32_t room = address < image_size ? image_size - address : 0;
    if (static_cast<uint32_t>(span) > room) span = static_cast<int32_t>(room);
    info->section_data = image_base + address;
    // A null pointer makes the header cursor read zeros, so an empty section fails at the magic.
    if (span == 0) info->section_data = nullptr;
  } else {
    const int64_t available = file_size - info->section.raw_offset;
    // A file that ends inside the section shortens the span, and the header reader then judges
    // what is left.
    if (available < span) span = available < 0 ? 0 : static_cast<int32_t>(available);
    info->owned_section.SetLengthExact(span);
    // Reads from the position that FindSetupSection left, so nothing may move the file in between.
    if (span > 0 && !file.Read(info->owned_section.Data(), span)) {
      StopPayload(kCorruptSeekRawData, 0);
    }
    info->section_data = info->owned_section.Text();
  }
  info->section_span = span;

  result = ReadPayloadHeader(info->section_data, span, &info->header, &info->file_sizes);
  // The version field is stored before it is tested, so the mismatch text can show it.
  if (result != 0) StopPayload(result, info->header.version);

  core::String settings;
  result = ReadSettingsBlock(info->section_data, info->header, &settings);
  if (result != 0) StopPayload(result, info->header.version);
  info->settings.Assign(static_cast<core::String&&>(settings));
}

// Needs a payload already loaded into CurrentPayload(). LoadPayload unpacks the settings without
// comparing their checksum, so a mismatch shows up only when this is called.
void VerifySettingsChecksum() {
  PayloadInfo& info = CurrentPayload();
  int result = SettingsChecksumResult(info.settings.Data(), info.header.settings_key);
  if (result != 0) StopPayload(result, info.header.version);
}

// The header counts the archive end from the section's start, so the raw offset is added: 4096 +
// 1904 = 6000. Without an archive in the file, 0 makes BuildEngineImage cut at the section's end.
// The engine image is filled only when the check passes, since a failure ends the process.
void CheckEngine(core::InputStream& file, bool check_checksum, bool strip, PayloadInfo* info,
                 bool archive_in_file) {
  // The archive's bytes in the file end at the header's archive end, with or without volumes
  // following; the whole archive's end may lie beyond the file, or inside a signature behind it.
  const int64_t archive_file_end =
      archive_in_file ? static_cast<int64_t>(info->section.raw_offset) + info->header.archive_end
                      : 0;
  int result = BuildEngineImage(file, info->file_size, info->section, info->header.engine_checksum,
                                check_checksum, strip, &info->engine, archive_file_end);
  if (result != 0) StopPayload(result, info->header.version);
}

}  // namespace payload
