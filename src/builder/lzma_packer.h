// The builder's side of the LZMA block format (payload/lzma_block.h): one block's content packed
// by the LZMA encoder of builder/lzma_sdk_encoder.h, with the x86 branch converter in front of
// it where the block holds executables and the converter makes it smaller.
#pragma once

#include <cstdint>
#include <vector>

#include "builder/packer.h"
#include "core/string.h"

namespace builder {

// The largest dictionary the builder uses: a block larger than this (a file bigger than the
// block size has a block of its own) refers back at most this far. The encoder needs about 12
// bytes of memory per dictionary byte at the maximum level.
constexpr uint32_t kLzmaMaxDictionary = 32u << 20;
// The smallest dictionary of the format.
constexpr uint32_t kLzmaMinDictionary = 4096;

// The dictionary size of a block of length bytes: max(4096, min(length, largest)).
uint32_t LzmaDictionaryFor(int length, uint32_t largest = kLzmaMaxDictionary);

// The block size of LZMA packing when the project names none: larger than the packed format's,
// as an LZMA block packs best when it holds much (its model starts afresh in every block), at the
// cost of the installer holding one unpacked block in memory. On 81 MiB of mixed files 64 MiB
// blocks made the installer 0.6% larger than 128 MiB blocks and its peak memory 18% smaller;
// 32 MiB blocks cost 2%.
constexpr int32_t kLzmaDefaultBlockSize = 64 << 20;

// The coder's pb (position bits) that the maximum level tries besides the usual 2: 4 suits data
// made of 16-byte records.
constexpr int kLzmaUsualPositionBits = 2;
constexpr int kLzmaRecordPositionBits = 4;

// The LZMA block of the length bytes at content: the head and the stream, with the filter
// (payload/lzma_block.h: none, the x86 converter or the word table) and pb position bits.
// largest bounds the dictionary (see LzmaDictionaryFor). With the word table, coded holds the
// content's coded bytes when they are at hand (CodeWords); else they are made here. A content
// that CodeWords gives no table for is packed without a filter.
core::String PackLzmaBlock(const char* content, int length, PackLevel level, uint8_t filter,
                           uint32_t largest = kLzmaMaxDictionary,
                           int position_bits = kLzmaUsualPositionBits,
                           const core::String* coded = nullptr);

// One block to pack: length bytes at bytes (valid while PackLzmaBlocks runs), and whether it
// holds executables, so that packing it with the x86 converter is tried too. The word table is
// tried on every block that CodeWords finds enough words in (with the usual position bits). At
// the maximum level both position-bit settings are tried as well for the other filters; the
// smallest block is kept.
struct LzmaBlockSpan {
  const char* bytes;
  int length;
  bool executables;
};

// Packs every block, as many encoders at a time as there are processors (fewer when their
// memory would not fit); the result is in the order of blocks.
std::vector<core::String> PackLzmaBlocks(const std::vector<LzmaBlockSpan>& blocks,
                                         PackLevel level);

}  // namespace builder
