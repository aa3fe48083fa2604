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

// The LZMA block of the length bytes at content: the head and the stream, the x86 converter
// applied when x86 is set. largest bounds the dictionary (see LzmaDictionaryFor).
core::String PackLzmaBlock(const char* content, int length, PackLevel level, bool x86,
                           uint32_t largest = kLzmaMaxDictionary);

// One block to pack: length bytes at bytes (valid while PackLzmaBlocks runs), and whether it
// holds executables, so that packing it with the x86 converter is tried too (the smaller block
// is kept).
struct LzmaBlockSpan {
  const char* bytes;
  int length;
  bool executables;
};

// Packs every block, as many at a time as there are processors (fewer when the encoders' memory
// would not fit); the result is in the order of blocks.
std::vector<core::String> PackLzmaBlocks(const std::vector<LzmaBlockSpan>& blocks,
                                         PackLevel level);

}  // namespace builder
