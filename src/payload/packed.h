// The packed-data format of the payload (the settings block and packed archive blocks), and the
// scrambling of the settings block.
//
// A packed block is an 8-byte head (magic, signed unpacked length U, both 32-bit little-endian)
// followed by a bit stream read least significant bit first from byte 8 on. The stream is a
// sequence of operations: selector 0 is a literal run, 1 0 a copy from earlier output, 1 1 a run
// of one byte. Counts and distances are adaptive-width numbers (see Gamma in packed.cpp).
#pragma once

#include <cstdint>

#include "core/string.h"

namespace payload {

constexpr uint32_t kPackedMagic = 0x9EC72BA1u;
constexpr int kPackedHeadSize = 8;

// Widths of the adaptive-width numbers of each field: base width and the step added per
// prefix bit. A width never exceeds kGammaMaxWidth.
constexpr int kGammaMaxWidth = 32;
constexpr int kLiteralCountBase = 2, kLiteralCountStep = 2;  // literal run length - 1
constexpr int kCopyLengthBase = 2, kCopyLengthStep = 1;      // copy length - 4
constexpr int kCopyDistanceBase = 12, kCopyDistanceStep = 2;  // copy distance - 4
constexpr int kRunCountBase = 1, kRunCountStep = 1;          // run count - 3
constexpr int kMinCopyLength = 4;
constexpr int kMinCopyDistance = 4;
constexpr int kMinRunCount = 3;

// Unpacks the packed block of length bytes at data into *out. True when the head is sound and
// the operations produce exactly U bytes; *out then holds them (empty for U = 0). On failure *out
// is left as it was. data need not be aligned and may be null when length is 0. Memory used is
// the output plus a constant: nothing is reserved for a U that the stream does not back.
bool Unpack(const char* data, int length, core::String* out);

// Replaces the packed block by its unpacked bytes; false leaves the block as it was.
bool Unpack(core::String* block);

// Unpacking in place, so that a packed block and its unpacked bytes are not held side by side:
// the packed block lies at the end of a room of InPlaceRoom bytes, and its bytes are unpacked
// to the front of the same room.
//
// The room for the packed block of length bytes whose first 8 bytes (its head) are at head, or
// -1 when the block is not for unpacking in place (a damaged head, an empty block, or a claimed
// length that Unpack must first check against the stream): Unpack it instead.
int InPlaceRoom(const char* head, int length);

enum class InPlaceResult {
  kUnpacked,   // *room holds exactly the unpacked bytes
  kFailed,     // the block does not unpack (as Unpack would report); *room holds garbage
  kOvertaken,  // the output would have reached stream bytes not yet read (a block whose later
               // part packs much worse than its earlier part): nothing is lost, but the room's
               // bytes are garbage; Unpack the block from a copy of its own instead
};
// Unpacks the packed block that fills the last length bytes of *room (whose length must be at
// least InPlaceRoom of the block; a block whose InPlaceRoom is -1 or larger than the room gives
// kFailed). The output of kUnpacked is the same as Unpack's.
InPlaceResult UnpackInPlace(core::String* room, int length);

// XORs every whole 4-byte group with key (as a little-endian word) and the 1 to 3 bytes left at
// the end with the key's bytes from its least significant one on. Its own inverse.
void Unscramble(char* bytes, int length, uint32_t key);
void Unscramble(core::String* bytes, uint32_t key);

}  // namespace payload
