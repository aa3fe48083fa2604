// The x86 branch converter that executables in LZMA blocks go through: the 32-bit relative
// targets of CALL (E8) and JMP (E9) instructions are turned into absolute ones before packing, so
// that calls to the same function look alike and pack better, and back after unpacking.
//
// It is the usual x86 filter of LZMA tools (its output is byte for byte theirs, as the unit tests
// check against liblzma): positions count from the block's first byte, a byte that may start an
// instruction is tested with the mask of the previous candidates, only operands whose top byte is
// 0x00 or 0xFF are converted, and the last four bytes of a buffer are never touched.
#pragma once

#include <cstddef>

namespace payload {

// Converts the size bytes at data in place: relative to absolute when encoding, else back.
// Decoding what encoding made gives the original bytes again.
void X86BranchConvert(unsigned char* data, size_t size, bool encoding);

}  // namespace payload
