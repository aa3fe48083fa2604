// The x86 branch converter.
#include "payload/x86_branch.h"

#include <cstdint>

namespace payload {
namespace {

// The operand byte of a convertible target: the branch stays within 16 MiB either way.
inline bool IsTargetTopByte(uint8_t b) { return b == 0x00 || b == 0xFF; }

}  // namespace

void X86BranchConvert(unsigned char* data, size_t size, bool encoding) {
  // Which previous-candidate masks allow a conversion, and which operand byte a mask points to.
  static const bool kAllowed[8] = {true, true, true, false, true, false, false, false};
  static const uint32_t kByteOf[8] = {0, 1, 2, 2, 3, 3, 3, 3};
  if (size < 5) return;
  uint32_t previous_mask = 0;
  // Where the last E8/E9 was seen; it starts five bytes before the block.
  uint32_t previous_position = static_cast<uint32_t>(0) - 5;
  const size_t limit = size - 5;
  size_t i = 0;
  while (i <= limit) {
    uint8_t b = data[i];
    if (b != 0xE8 && b != 0xE9) {
      ++i;
      continue;
    }
    const uint32_t position = static_cast<uint32_t>(i);
    const uint32_t offset = position - previous_position;
    previous_position = position;
    if (offset > 5) {
      previous_mask = 0;
    } else {
      for (uint32_t k = 0; k < offset; ++k) {
        previous_mask &= 0x77;
        previous_mask <<= 1;
      }
    }
    b = data[i + 4];
    if (IsTargetTopByte(b) && kAllowed[(previous_mask >> 1) & 0x7] && (previous_mask >> 1) < 0x10) {
      uint32_t source = static_cast<uint32_t>(b) << 24 | static_cast<uint32_t>(data[i + 3]) << 16 |
                        static_cast<uint32_t>(data[i + 2]) << 8 | data[i + 1];
      uint32_t target;
      for (;;) {
        target = encoding ? source + (position + 5) : source - (position + 5);
        if (previous_mask == 0) break;
        const uint32_t index = kByteOf[previous_mask >> 1];
        b = static_cast<uint8_t>(target >> (24 - index * 8));
        if (!IsTargetTopByte(b)) break;
        source = target ^ ((1u << (32 - index * 8)) - 1);
      }
      data[i + 4] = static_cast<unsigned char>(~(((target >> 24) & 1) - 1));
      data[i + 3] = static_cast<unsigned char>(target >> 16);
      data[i + 2] = static_cast<unsigned char>(target >> 8);
      data[i + 1] = static_cast<unsigned char>(target);
      i += 5;
      previous_mask = 0;
    } else {
      ++i;
      previous_mask |= 1;
      if (IsTargetTopByte(b)) previous_mask |= 0x10;
    }
  }
}

}  // namespace payload
