// The LZMA block format: the packing of archive blocks that an installer chooses with F3 bit
// kF3LzmaBlocks (payload/settings_flags.h) instead of the packed format of payload/packed.h. Only
// archive blocks use it; the settings block stays in the packed format.
//
// A block is a 10-byte head and a raw LZMA stream:
//
//   offset  width  field
//   0       1      filter: 0 none, 1 the x86 branch converter (payload/x86_branch.h) applied to
//                  the whole unpacked content after decoding, 2 the word table
//                  (payload/word_table.h): the stream gives the coded bytes, which expand to
//                  the content
//   1       1      the coder's lc/lp/pb byte, (pb * 5 + lp) * 9 + lc, with lc + lp <= 4, pb <= 4
//   2       4      dictionary size, 32-bit LE: the builder writes max(4096, min(U, its largest
//                  dictionary)), so never more than the block; the decoder keeps no dictionary of
//                  its own (the output is the dictionary), it only bounds match distances
//   6       4      unpacked length U, 32-bit LE signed, >= 0
//   10      4      with the word table only: the coded length C, 32-bit LE signed, >= 0
//   10/14   ...    the LZMA stream (range coder, as LzmaDec.c reads it, no header of its own),
//                  normally without an end marker: U (with the word table C) ends it. An end
//                  marker right after the last byte is accepted too.
//
// A block unpacks when the head is sound and the stream gives exactly U bytes (with the word
// table: C coded bytes that expand to U), ends there and uses every stored byte; anything else
// fails (and the archive reader stops with code 60).
#pragma once

#include <cstdint>

#include "core/string.h"

// The decoder of payload/lzma_sdk.h (a C type, so declared outside the namespace).
struct VantorellLzmaStream;

namespace payload {

constexpr int kLzmaBlockHeadSize = 10;
// The head of a block with the word table: the coded length follows.
constexpr int kLzmaWordsHeadSize = 14;
enum : uint8_t { kLzmaFilterNone = 0, kLzmaFilterX86 = 1, kLzmaFilterWords = 2 };
// The lc/lp/pb limits of the head's properties byte.
constexpr int kLzmaMaxLiteralBits = 4;  // lc + lp
constexpr int kLzmaMaxPositionBits = 4;  // pb

// Unpacks the LZMA block of length bytes at data into *out. True when the block unpacks (see
// above); *out then holds the U bytes (empty for U = 0). On failure *out is left as it was. data
// need not be aligned and may be null when length is 0. Memory used is the output plus about
// 30 KB (with the word table, the coded bytes as well until they are expanded): the output starts
// near what the stored bytes plausibly give and grows as it fills, so a U that the stream does
// not back is never reserved at once.
bool UnpackLzmaBlock(const char* data, int length, core::String* out);

// The same unpacking with the block's stored bytes fed in consecutive pieces cut anywhere, so that
// they are never held whole: Feed the length bytes, then Finish. Memory used is what
// UnpackLzmaBlock uses beside its input.
class LzmaBlockStream {
 public:
  // A block of length stored bytes (head included).
  explicit LzmaBlockStream(int length);
  ~LzmaBlockStream();
  LzmaBlockStream(const LzmaBlockStream&) = delete;
  LzmaBlockStream& operator=(const LzmaBlockStream&) = delete;

  // The next n stored bytes. False once the block cannot unpack, whatever follows (further pieces
  // are then refused too); the caller may still read them for other reasons.
  bool Feed(const char* piece, int n);
  // After the pieces: true when the block unpacks, with *out as UnpackLzmaBlock gives it (the
  // filters run here, on the whole unpacked content). On failure *out is left as it was. Once
  // only; the stream's memory is released either way.
  bool Finish(core::String* out);

 private:
  bool Start();  // the head is complete: checks it and starts the decoder
  void Fail();

  int length_;
  int fed_ = 0;
  bool failed_ = false;
  unsigned char head_[kLzmaWordsHeadSize] = {};
  int head_size_ = kLzmaBlockHeadSize;  // grows to kLzmaWordsHeadSize with the word table
  int32_t unpacked_ = 0;                // U
  int32_t decoded_ = 0;                 // what the stream gives (with the word table, C)
  ::VantorellLzmaStream* decoder_ = nullptr;
};

}  // namespace payload
