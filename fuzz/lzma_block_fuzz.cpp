// Fuzz target for the LZMA block format: the input is taken as an LZMA block, and also as the
// content of one that is packed, unpacked and then damaged at a place the input chooses.
//
// Checks: UnpackLzmaBlock never reads or writes out of bounds (the sanitizers watch), succeeds
// only with exactly U bytes, leaves its output alone on failure and gives the same result in
// place; a packed block restores its content exactly, with each filter (none, the x86 converter,
// the word table); coded words expand to the content; and a damaged block either fails cleanly
// or gives U bytes. The block fed in pieces gives what it gives whole.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "builder/lzma_packer.h"
#include "core/fatal.h"
#include "core/string.h"
#include "builder/word_table_writer.h"
#include "payload/lzma_block.h"
#include "payload/word_table.h"

namespace {

// A sound block may claim far more than its bytes (long runs); such outputs are not faults, but
// they exceed the fuzzer's memory limit, so larger claims are not unpacked.
constexpr int32_t kMaxOutput = 8 << 20;
// Packing is slow next to unpacking: only this much of the input is packed.
constexpr int kMaxPacked = 64 << 10;

void Check(bool condition, const char* what) {
  if (condition) return;
  fprintf(stderr, "lzma_block_fuzz: failed: %s\n", what);
  abort();
}

int32_t ClaimedLength(const char* bytes, int length) {
  if (length < payload::kLzmaBlockHeadSize) return -1;
  uint32_t word;
  memcpy(&word, bytes + 6, 4);
  return static_cast<int32_t>(word);
}

// Unpacks the block (when its claim is not too large) and checks the outcome's rules.
void CheckUnpack(const char* bytes, int length) {
  const int32_t u = ClaimedLength(bytes, length);
  if (u > kMaxOutput) return;
  core::String out("sentinel");
  const bool ok = payload::UnpackLzmaBlock(bytes, length, &out);
  if (ok) {
    Check(out.Length() == u, "the output has the length of the head");
  } else {
    Check(out == "sentinel", "a failed unpack leaves the output alone");
  }
  core::String block(bytes, length);
  core::String copy = block;
  Check(payload::UnpackLzmaBlock(block.Data(), block.Length(), &block) == ok,
        "in place gives the same outcome");
  if (ok) {
    Check(block == out, "in place gives the same bytes");
  } else {
    Check(block == copy, "a failed unpack leaves the block alone");
  }
  // Fed in pieces (of a length the input chooses, the head cut too), the same outcome and bytes.
  const int cut = length > 0 ? 1 + static_cast<unsigned char>(bytes[length - 1]) % 13 : 1;
  payload::LzmaBlockStream stream(length);
  bool fed = true;
  for (int at = 0; at < length && fed; at += cut) {
    fed = stream.Feed(bytes + at, length - at < cut ? length - at : cut);
  }
  core::String pieces("sentinel");
  const bool pieces_ok = fed && stream.Finish(&pieces);
  Check(pieces_ok == ok, "in pieces gives the same outcome");
  Check(pieces == out, "in pieces gives the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  const int length = static_cast<int>(size);
  CheckUnpack(bytes, length);

  const int content = length < kMaxPacked ? length : kMaxPacked;
  const uint8_t filter = content > 0 ? static_cast<uint8_t>(data[0] % 3) : payload::kLzmaFilterNone;
  const core::String packed =
      builder::PackLzmaBlock(bytes, content, builder::PackLevel::kFast, filter, 4096);
  core::String restored;
  Check(payload::UnpackLzmaBlock(packed.Data(), packed.Length(), &restored),
        "a packed block unpacks");
  Check(restored.Length() == content &&
            (content == 0 || memcmp(restored.Data(), bytes, static_cast<size_t>(content)) == 0),
        "a packed block restores its bytes");

  // The word table alone: the coding of the input expands to it, and the input taken as coded
  // bytes either expands to what it claims or is refused.
  const core::String coded = builder::CodeWords(bytes, content);
  if (!coded.IsEmpty()) {
    char* expanded = payload::ExpandWordTable(reinterpret_cast<const unsigned char*>(coded.Text()),
                                              static_cast<size_t>(coded.Length()),
                                              static_cast<size_t>(content));
    Check(expanded != nullptr && memcmp(expanded, bytes, static_cast<size_t>(content)) == 0,
          "coded words expand to the content");
    core::Free(expanded);
  }
  if (size >= 4) {
    uint32_t claimed;
    memcpy(&claimed, data, 4);
    char* expanded = payload::ExpandWordTable(data, size, claimed % (kMaxOutput + 1u));
    core::Free(expanded);
  }

  // One byte of the stream changed, where the input's last bytes say.
  if (size >= 4 && packed.Length() > payload::kLzmaBlockHeadSize) {
    uint32_t where;
    memcpy(&where, data + size - 4, 4);
    core::String damaged = packed;
    const int stream = packed.Length() - payload::kLzmaBlockHeadSize;
    const int at = payload::kLzmaBlockHeadSize + static_cast<int>(where % static_cast<uint32_t>(stream));
    damaged.SetAt(at, static_cast<char>(damaged.At(at) ^ static_cast<char>(where >> 24 | 1)));
    CheckUnpack(damaged.Text(), damaged.Length());
  }
  return 0;
}
