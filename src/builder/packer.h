// The builder's packer: turns bytes into blocks of the packed-data format (payload/packed.h) that
// the engine's Unpack restores.
//
// Two levels. The maximum level finds the cheapest stream for the block over the candidates of a
// binary-tree match finder that reaches back to the block's start: a dynamic programme over
// every literal run, copy and byte run with its exact bit cost. The fast level is a lazy greedy
// parse over short hash chains.
#pragma once

#include <vector>

#include "core/string.h"

namespace builder {

enum class PackLevel {
  kFast,     // tens of MB/s per core
  kMaximum,  // the smallest output this packer can find; a few MB/s per core
};

// Bytes per archive block unless a project says otherwise. The engine unpacks a whole block into
// memory, and a copy can reach back to the block's start, so larger blocks pack better: 8 MiB
// keeps the engine's need modest while most of the gain of a larger window is already had. At
// the maximum level packing takes about 30 bytes of memory per block byte.
constexpr int kDefaultBlockSize = 8 << 20;

// The maximum level packs blocks up to this length; longer ones are packed at the fast level,
// as the parse would need more than 6 GiB of memory.
constexpr int kMaxOptimalBlockSize = 256 << 20;

// Packs the length bytes at bytes (null allowed when length is 0) into one block: the 8-byte head
// and the bit stream, which Unpack turns back into exactly those bytes. length < 0 is taken as 0.
// The result depends only on the bytes and the level.
core::String PackBlock(const char* bytes, int length, PackLevel level);

// One block to pack: length bytes at bytes, which must stay valid while PackBlocks runs.
struct BlockSpan {
  const char* bytes;
  int length;
};

// Packs each block on its own, as PackBlock does, on up to threads threads at once (0: one per
// core, fewer at the maximum level when the parses would not fit the packing memory budget of
// builder/pack_budget.h). Result i is block i's; the results do not depend on the thread count.
std::vector<core::String> PackBlocks(const std::vector<BlockSpan>& blocks, PackLevel level,
                                     int threads = 0);

}  // namespace builder
