// The PE section writer: appends a section holding the payload to the engine executable, and the
// image checksum of the PE optional header.
#pragma once

#include <cstdint>

#include "core/string.h"

namespace builder {

// Where the appended section landed in the output.
struct SectionPlacement {
  int32_t pe_offset = 0;
  int32_t header_offset = 0;  // file offset of the new section header
  uint32_t virtual_address = 0;
  int32_t raw_offset = 0;
  int32_t raw_size = 0;       // equals the virtual size: a multiple of the section alignment
  int64_t file_end = 0;       // the file's length: the section's data or its raw size, the longer
};

// Writes into *out the engine followed by a section named name (at most 8 bytes) whose raw data
// and virtual size are the first mapped_length bytes of data rounded up to the section
// alignment; data beyond that follows in the file unmapped, and a data shorter than the rounded
// size is padded with zeros. The section table must have room for one more header before the
// first section's data and within the headers, the engine must be a PE32 executable with 1 to 98
// sections and nothing stored behind its last section. The section count, the sizes of
// initialised data and of the image grow by the section; the PE checksum is recomputed. False
// with a reason in *error (and *out empty) when the engine does not qualify.
bool AppendSection(const core::String& engine, const char* name, const core::String& data,
                   int32_t mapped_length, core::String* out, SectionPlacement* placement,
                   core::String* error);

// AppendSection for section data of total_length bytes of which only the first head bytes are
// given: *out ends with them (at placement->raw_offset), and the caller writes the other
// total_length - head.Length() bytes and then zeros up to placement->file_end. The PE checksum
// field is left 0 for the caller (PeChecksum over the whole file).
bool AppendSectionHead(const core::String& engine, const char* name, const core::String& head,
                       int64_t total_length, int32_t mapped_length, core::String* out,
                       SectionPlacement* placement, core::String* error);

// PeImageChecksum over a file whose bytes come in pieces, its checksum field holding 0.
class PeChecksum {
 public:
  void Add(const char* p, int64_t n);
  uint32_t Value() const;

 private:
  uint64_t sum_ = 0;
  int64_t length_ = 0;
};

// The PE image checksum of the file's bytes: the 16-bit one's-complement sum of its words with
// the checksum field (at pe_offset + 88) counted as zero, folded to 16 bits, plus the length.
uint32_t PeImageChecksum(const char* data, int32_t length, int32_t pe_offset);

// Stores PeImageChecksum in the checksum field of the executable in *image.
void UpdatePeChecksum(core::String* image, int32_t pe_offset);

}  // namespace builder
