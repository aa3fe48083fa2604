// The word table: a filter of LZMA blocks that hold text (kLzmaFilterWords, payload/lzma_block.h).
// Before packing, the builder replaces the block's most frequent words by one-byte codes, so that
// the LZMA coder sees one symbol per word instead of a match or a run of literals; unpacking
// expands the codes again.
//
// The coded bytes (what the block's LZMA stream gives) are the table and then the body:
//
//   offset  width  field
//   0       1      escape byte E
//   1       1      word count n (0 to 255)
//   2       ...    n entries: the code (a byte other than E, each code once), the word's length
//                  (1 to 255) and its bytes
//   ...     ...    the body: E followed by any byte stands for that byte; a code stands for its
//                  word; every other byte stands for itself
//
// The body must expand to exactly the block's unpacked length; E as the body's last byte, a
// table that runs past the coded bytes, a code given twice, the escape used as a code or an empty
// word make the block fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace payload {

// The largest word of a table entry.
constexpr int kWordTableMaxWord = 255;

// Expands the size coded bytes at coded. When they are sound (see above) and expand to exactly
// expected bytes, returns a block from core::Allocate of expected + 2 bytes holding them (the
// caller owns it); otherwise null, with nothing allocated. The output is allocated only once the
// body has been checked, so a claimed length that the body does not back costs no memory.
char* ExpandWordTable(const unsigned char* coded, size_t size, size_t expected);

}  // namespace payload
