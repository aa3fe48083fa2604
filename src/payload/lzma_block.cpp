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
  LzmaBlockStream stream(length);
  return stream.Feed(data, length) && stream.Finish(out);
}

LzmaBlockStream::LzmaBlockStream(int length) : length_(length) {
  if (length < kLzmaBlockHeadSize) failed_ = true;
}

LzmaBlockStream::~LzmaBlockStream() { VantorellLzmaAbandon(decoder_); }

void LzmaBlockStream::Fail() {
  failed_ = true;
  VantorellLzmaAbandon(decoder_);
  decoder_ = nullptr;
}

bool LzmaBlockStream::Start() {
  const uint8_t filter = head_[0];
  const unsigned properties = head_[1];
  const unsigned lc = properties % 9, lp = properties / 9 % 5, pb = properties / 45;
  if (pb > kLzmaMaxPositionBits || lc + lp > kLzmaMaxLiteralBits) return false;
  unpacked_ = static_cast<int32_t>(Load32(head_ + 6));
  decoded_ = filter == kLzmaFilterWords ? static_cast<int32_t>(Load32(head_ + 10)) : unpacked_;
  // A String holds at most INT_MAX - 2 bytes (its two zero bytes follow the content).
  if (unpacked_ < 0 || unpacked_ > INT_MAX - 2 || decoded_ < 0 || decoded_ > INT_MAX - 2) {
    return false;
  }
  const size_t stored = static_cast<size_t>(length_) - head_size_;
  const uint64_t plausible = kPlausibleRatio * uint64_t{stored} + kPlausibleExtra;
  const size_t first = static_cast<uint64_t>(decoded_) < plausible
                           ? static_cast<size_t>(decoded_)
                           : static_cast<size_t>(plausible);
  static const VantorellLzmaMemory kMemory = {Grow, Release};
  decoder_ = VantorellLzmaBegin(head_ + 1, static_cast<size_t>(decoded_), first, &kMemory);
  return decoder_ != nullptr;
}

bool LzmaBlockStream::Feed(const char* piece, int n) {
  if (failed_) return false;
  if (n <= 0) return true;
  if (n > length_ - fed_) {
    Fail();
    return false;
  }
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(piece);
  // The head first, which a cut may split.
  while (n > 0 && decoder_ == nullptr) {
    head_[fed_++] = *bytes++;
    --n;
    if (fed_ == 1) {
      if (head_[0] > kLzmaFilterWords) {
        Fail();
        return false;
      }
      if (head_[0] == kLzmaFilterWords) head_size_ = kLzmaWordsHeadSize;
      if (length_ < head_size_) {
        Fail();
        return false;
      }
    }
    if (fed_ == head_size_ && !Start()) {
      Fail();
      return false;
    }
  }
  if (n == 0) return true;
  fed_ += n;
  if (!VantorellLzmaFeed(decoder_, bytes, static_cast<size_t>(n))) {
    Fail();
    return false;
  }
  return true;
}

bool LzmaBlockStream::Finish(core::String* out) {
  if (failed_ || fed_ != length_ || decoder_ == nullptr) {
    Fail();
    return false;
  }
  unsigned char* block = nullptr;
  const bool ended = VantorellLzmaEnd(decoder_, &block) != 0;
  decoder_ = nullptr;
  failed_ = true;  // once only
  if (!ended) return false;
  const uint8_t filter = head_[0];
  if (filter == kLzmaFilterX86) X86BranchConvert(block, static_cast<size_t>(unpacked_), false);
  if (filter == kLzmaFilterWords) {
    char* expanded = ExpandWordTable(block, static_cast<size_t>(decoded_),
                                     static_cast<size_t>(unpacked_));
    Release(block);
    if (expanded == nullptr) return false;
    block = reinterpret_cast<unsigned char*>(expanded);
  }
  // The input may lie in *out: it is freed only now, when it is no longer read.
  out->Adopt(reinterpret_cast<char*>(block), unpacked_);
  return true;
}

}  // namespace payload
