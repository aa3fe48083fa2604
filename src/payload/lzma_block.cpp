// The LZMA block reader: the head's checks, the decoder of payload/lzma_sdk.h and the x86 filter.
#include "payload/lzma_block.h"

#include <climits>
#include <cstddef>

#include "core/fatal.h"
#include "payload/lzma_sdk.h"
#include "payload/word_table.h"
#include "payload/x86_branch.h"

namespace payload {
namespace {

// The output first reserved: what kPlausibleRatio times the stored bytes give, plus a little;
// more is reserved only as the stream fills it.
constexpr uint64_t kPlausibleRatio = 32;
constexpr uint64_t kPlausibleExtra = 64u << 10;

uint32_t Load32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void* Grow(void* block, size_t size) { return core::Reallocate(block, size); }
void Release(void* block) { core::Free(block); }

}  // namespace

bool UnpackLzmaBlock(const char* data, int length, core::String* out) {
  if (data == nullptr || length < kLzmaBlockHeadSize) return false;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
  const uint8_t filter = bytes[0];
  if (filter > kLzmaFilterWords) return false;
  const int head = filter == kLzmaFilterWords ? kLzmaWordsHeadSize : kLzmaBlockHeadSize;
  if (length < head) return false;
  const unsigned properties = bytes[1];
  const unsigned lc = properties % 9, lp = properties / 9 % 5, pb = properties / 45;
  if (pb > kLzmaMaxPositionBits || lc + lp > kLzmaMaxLiteralBits) return false;
  const int32_t u = static_cast<int32_t>(Load32(bytes + 6));
  // What the stream gives: the content, or with the word table its coded bytes.
  const int32_t decoded = filter == kLzmaFilterWords ? static_cast<int32_t>(Load32(bytes + 10)) : u;
  // A String holds at most INT_MAX - 2 bytes (its two zero bytes follow the content).
  if (u < 0 || u > INT_MAX - 2 || decoded < 0 || decoded > INT_MAX - 2) return false;
  const size_t stored = static_cast<size_t>(length) - head;
  const uint64_t plausible = kPlausibleRatio * uint64_t{stored} + kPlausibleExtra;
  const size_t first = static_cast<uint64_t>(decoded) < plausible ? static_cast<size_t>(decoded)
                                                                  : static_cast<size_t>(plausible);
  static const VantorellLzmaMemory kMemory = {Grow, Release};
  unsigned char* block = nullptr;
  if (!VantorellLzmaDecode(bytes + 1, bytes + head, stored, static_cast<size_t>(decoded), first,
                           &kMemory, &block)) {
    return false;
  }
  if (filter == kLzmaFilterX86) X86BranchConvert(block, static_cast<size_t>(u), false);
  if (filter == kLzmaFilterWords) {
    char* expanded =
        ExpandWordTable(block, static_cast<size_t>(decoded), static_cast<size_t>(u));
    Release(block);
    if (expanded == nullptr) return false;
    block = reinterpret_cast<unsigned char*>(expanded);
  }
  // The input may lie in *out: it is freed only now, when it is no longer read.
  out->Adopt(reinterpret_cast<char*>(block), u);
  return true;
}

}  // namespace payload
