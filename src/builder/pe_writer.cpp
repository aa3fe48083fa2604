// Appending a section to a PE32 executable, and the PE image checksum.
#include "builder/pe_writer.h"

#include <cstring>

#include "payload/container.h"

namespace builder {
namespace {

constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
// Optional header offsets (PE32).
constexpr int kSectionAlignment = 32;
constexpr int kFileAlignment = 36;
constexpr int kHeadersSize = 60;
// Initialised data, readable.
constexpr uint32_t kSetupSectionCharacteristics = 0x40000040;
constexpr int64_t kPage = 4096;

// Assembles the value byte by byte, so p needs no alignment, and through unsigned char, so bytes
// of 0x80 and above are not sign-extended: 50 45 00 00 gives 0x00004550.
uint32_t Get32(const char* p) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

uint16_t Get16(const char* p) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

void Put32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Put16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}

// Rounds up for value >= 0 and alignment > 0: 5000 to 4096 gives 9095 / 4096 * 4096 = 8192, while
// 4096 and 0 stay as they are.
int64_t AlignUp(int64_t value, int64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Zero is ruled out because AlignUp divides by the alignment; otherwise v & (v - 1) clears the
// lowest set bit, which leaves 0 only for a single bit.
bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

bool Refuse(core::String* error, core::String* out, const char* reason) {
  *error = reason;
  out->Clear();
  return false;
}

}  // namespace

// Adds little-endian words and folds each carry back into the low 16 bits; an odd last byte counts
// as a word with a zero high byte. Bytes 01 02 03 outside the checksum field give 0x0201 + 0x0003
// = 0x0204, plus the length 3, so 0x0207.
uint32_t PeImageChecksum(const char* data, int32_t length, int32_t pe_offset) {
  const int64_t field = static_cast<int64_t>(pe_offset) + payload::kPeChecksum;
  uint64_t sum = 0;
  for (int32_t i = 0; i < length; i += 2) {
    uint32_t word = static_cast<unsigned char>(data[i]);
    if (i + 1 < length) word |= static_cast<uint32_t>(static_cast<unsigned char>(data[i + 1])) << 8;
    if (i >= field && i < field + 4) word = 0;
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum & 0xFFFF) + static_cast<uint32_t>(length);
}

void UpdatePeChecksum(core::String* image, int32_t pe_offset) {
  // An image too short to hold the field is left unchanged, with no sign to the caller.
  if (pe_offset < 0 || pe_offset + payload::kPeChecksum + 4 > image->Length()) return;
  char* data = image->Data();
  Put32(data + pe_offset + payload::kPeChecksum, 0);
  Put32(data + pe_offset + payload::kPeChecksum,
        PeImageChecksum(image->Text(), image->Length(), pe_offset));
}

// length_ carries on between calls, so its parity tells low from high bytes even after a piece of
// odd length: 01 and then 02 03 sum to 0x0204, as in PeImageChecksum. The checksum field is not
// skipped here, so it must hold 0 in the bytes passed.
void PeChecksum::Add(const char* p, int64_t n) {
  for (int64_t i = 0; i < n; ++i, ++length_) {
    const uint32_t byte = static_cast<unsigned char>(p[i]);
    sum_ += (length_ & 1) != 0 ? byte << 8 : byte;
    // Folding can wait until the sum passes 32 bits because a carry of 0x10000 counts as 1
    // whenever it is folded; Value folds the rest.
    if (sum_ >> 32) sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
  }
}

uint32_t PeChecksum::Value() const {
  uint64_t sum = sum_;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum) + static_cast<uint32_t>(length_);
}

bool AppendSection(const core::String& engine, const char* name, const core::String& data,
                   int32_t mapped_length, core::String* out, SectionPlacement* placement,
                   core::String* error) {
  if (!AppendSectionHead(engine, name, data, data.Length(), mapped_length, out, placement,
                         error)) {
    return false;
  }
  const int32_t length = out->Length();
  // file_end fits in an int here: the whole data was given as the head, and AppendSectionHead has
  // bounded both the head's end and the raw size's end.
  out->SetLength(static_cast<int>(placement->file_end));
  std::memset(out->Data() + length, 0, static_cast<size_t>(placement->file_end - length));
  UpdatePeChecksum(out, placement->pe_offset);
  return true;
}

// Checks the engine and the layout before it sizes *out, then copies the engine and the head and
// patches the headers in the copy. *out has to be a different string from engine and data, because
// it is cleared before they are read.
bool AppendSectionHead(const core::String& engine, const char* name, const core::String& data,
                       int64_t total_length, int32_t mapped_length, core::String* out,
                       SectionPlacement* placement, core::String* error) {
  *placement = SectionPlacement();
  out->Clear();
  const char* in = engine.Text();
  const int32_t length = engine.Length();
  if (name == nullptr || std::strlen(name) > 8) return Refuse(error, out, "bad section name");
  if (mapped_length < 0 || mapped_length > total_length || data.Length() > total_length) {
    return Refuse(error, out, "the mapped part is longer than the section data");
  }
  if (length < payload::kPeOffsetField + 4)
    return Refuse(error, out, "the engine is not a PE file");
  const uint32_t pe = Get32(in + payload::kPeOffsetField);
  // The range test comes first, so the addition and the read at pe only happen with a bounded pe;
  // the 96 bytes cover the fixed optional header fields read below.
  if (pe < payload::kMinPeOffset || pe > payload::kMaxPeOffset ||
      pe + payload::kPeOptionalHeader + 96 > static_cast<uint32_t>(length) ||
      Get32(in + pe) != kPeSignature) {
    return Refuse(error, out, "the engine is not a PE file");
  }
  const char* optional = in + pe + payload::kPeOptionalHeader;
  if (Get16(optional) != kPe32Magic) return Refuse(error, out, "the engine is not a PE32 file");
  const int count = Get16(in + pe + payload::kPeSectionCount);
  if (count < 1 || count + 1 > payload::kMaxSectionCount) {
    return Refuse(error, out, "the engine's section count is out of range");
  }
  const uint32_t section_alignment = Get32(optional + kSectionAlignment);
  const uint32_t file_alignment = Get32(optional + kFileAlignment);
  if (!IsPowerOfTwo(section_alignment) || !IsPowerOfTwo(file_alignment)) {
    return Refuse(error, out, "the engine's alignments are not powers of two");
  }
  const int64_t table = static_cast<int64_t>(pe) + payload::kPeOptionalHeader +
                        Get16(in + pe + payload::kPeOptionalHeaderSize);
  const int64_t table_end = table + static_cast<int64_t>(count) * payload::kSectionHeaderSize;
  if (table_end > length) return Refuse(error, out, "the engine's section table is cut off");

  // The engine's extent in memory and in the file, and where its first section's data starts.
  int64_t image_end = AlignUp(Get32(in + pe + payload::kPeImageSize), section_alignment);
  int64_t raw_end = 0;
  // Starting from the headers' size keeps the new section header inside the headers even when no
  // section's data begins earlier.
  int64_t first_raw = Get32(optional + kHeadersSize);
  for (int i = 0; i < count; ++i) {
    const char* header = in + table + i * payload::kSectionHeaderSize;
    const uint32_t vsize = Get32(header + payload::kSectionVirtualSize);
    const uint32_t address = Get32(header + payload::kSectionVirtualAddress);
    const uint32_t raw_size = Get32(header + payload::kSectionRawSize);
    const uint32_t raw_offset = Get32(header + payload::kSectionRawOffset);
    // A virtual size of 0 makes the raw size count as the section's extent in memory.
    const int64_t extent = static_cast<int64_t>(address) + (vsize != 0 ? vsize : raw_size);
    if (AlignUp(extent, section_alignment) > image_end) {
      image_end = AlignUp(extent, section_alignment);
    }
    if (raw_size != 0 && raw_offset != 0) {
      if (static_cast<int64_t>(raw_offset) + raw_size > raw_end) raw_end = raw_offset + raw_size;
      if (raw_offset < first_raw) first_raw = raw_offset;
    }
  }
  if (table_end + payload::kSectionHeaderSize > first_raw) {
    return Refuse(error, out, "the engine's section table has no room for another section");
  }
  // The section's data starts on a page of the file: a loader that maps sections straight from
  // the file (Wine does only for page-aligned data, and reads the rest into memory at load time)
  // then leaves the payload on disk until it is touched, and the engine never touches the
  // archive there (it reads it through the file).
  const int64_t engine_end = AlignUp(raw_end, file_alignment);
  // Both alignments are powers of two, so the larger one satisfies both: with file alignment 512
  // and raw_end 10000 the engine ends at 10240 and the new data starts at 12288.
  const int64_t raw_offset = AlignUp(raw_end, file_alignment > kPage ? file_alignment : kPage);
  // Only zeros may lie here, since the copy below stops at raw_offset and the new section's data
  // takes the place of what follows.
  for (int64_t i = engine_end; i < length; ++i) {
    if (in[i] != '\0') return Refuse(error, out, "the engine has data behind its last section");
  }
  // With 4096-byte alignment 5000 mapped bytes take 8192 in the file; a total of 6000 then ends at
  // raw_offset + 8192, one of 100000 at raw_offset + 100000.
  const int64_t raw_size = AlignUp(
      mapped_length, section_alignment > file_alignment ? section_alignment : file_alignment);
  const int64_t data_end = raw_offset + (total_length > raw_size ? total_length : raw_size);
  // Only the head lies in memory: the file as a whole may pass 2 GiB (the archive behind the
  // mapped part), the mapped image may not.
  const int64_t head_end = raw_offset + data.Length();
  // A mapped length of 0 ends up here as a raw_size of 0. The margin of 2 keeps the int32_t index
  // in PeImageChecksum, which steps by 2, from overflowing at the end of the largest image.
  if (raw_size == 0 || image_end + raw_size > INT32_MAX || head_end > INT32_MAX - 2 ||
      raw_offset + raw_size > INT32_MAX - 2) {
    return Refuse(error, out, "the section is too large");
  }

  out->SetLength(static_cast<int>(head_end));
  char* o = out->Data();
  const int32_t kept = length < raw_offset ? length : static_cast<int32_t>(raw_offset);
  std::memcpy(o, in, kept);
  std::memset(o + kept, 0, static_cast<size_t>(head_end - kept));
  if (data.Length() > 0) std::memcpy(o + raw_offset, data.Text(), data.Length());

  // The new header goes directly behind the last one, in the room checked above. Clearing it first
  // pads a short name with zeros; an 8-byte name fills its field without a terminator.
  char* header = o + table_end;
  std::memset(header, 0, payload::kSectionHeaderSize);
  std::memcpy(header, name, std::strlen(name));
  Put32(header + payload::kSectionVirtualSize, static_cast<uint32_t>(raw_size));
  Put32(header + payload::kSectionVirtualAddress, static_cast<uint32_t>(image_end));
  Put32(header + payload::kSectionRawSize, static_cast<uint32_t>(raw_size));
  Put32(header + payload::kSectionRawOffset, static_cast<uint32_t>(raw_offset));
  Put32(header + 36, kSetupSectionCharacteristics);

  Put16(o + pe + payload::kPeSectionCount, static_cast<uint16_t>(count + 1));
  char* initialized = o + pe + payload::kPeInitializedDataSize;
  Put32(initialized, Get32(initialized) + static_cast<uint32_t>(raw_size));
  Put32(o + pe + payload::kPeImageSize, static_cast<uint32_t>(image_end + raw_size));
  // Clears the engine's old checksum, which a caller using PeChecksum would otherwise sum as
  // ordinary bytes.
  Put32(o + pe + payload::kPeChecksum, 0);

  placement->pe_offset = static_cast<int32_t>(pe);
  placement->header_offset = static_cast<int32_t>(table_end);
  placement->virtual_address = static_cast<uint32_t>(image_end);
  placement->raw_offset = static_cast<int32_t>(raw_offset);
  placement->raw_size = static_cast<int32_t>(raw_size);
  placement->file_end = data_end;
  return true;
}

}  // namespace builder
