// The LZMA block packer.
#include "builder/lzma_packer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "builder/lzma_sdk_encoder.h"
#include "builder/pack_budget.h"
#include "builder/parallel.h"
#include "builder/word_table_writer.h"
#include "core/fatal.h"
#include "payload/lzma_block.h"
#include "payload/x86_branch.h"

namespace builder {
namespace {

// Memory that PackLzmaBlocks plans for its encoders together, and what one needs per dictionary
// byte at the maximum level (binary-tree match finder, window and buffers).
constexpr uint64_t kEncoderBudget = sizeof(void*) < 8 ? uint64_t{1} << 30 : uint64_t{3} << 30;
constexpr uint64_t kEncoderBytesPerDictionaryByte = 12;

void Store32(char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(value >> (8 * i));
}

}  // namespace

uint32_t LzmaDictionaryFor(int length, uint32_t largest) {
  const uint32_t size = length > 0 ? static_cast<uint32_t>(length) : 0;
  return std::max(kLzmaMinDictionary, std::min(size, largest));
}

core::String PackLzmaBlock(const char* content, int length, PackLevel level, uint8_t filter,
                           uint32_t largest, int position_bits, const core::String* coded) {
  if (length < 0 || filter > payload::kLzmaFilterWords) FATAL_HERE();
  const unsigned char* input = reinterpret_cast<const unsigned char*>(content);
  int size = length;
  core::String converted;
  if (filter == payload::kLzmaFilterX86 && length > 0) {
    converted.Assign(content, length);
    payload::X86BranchConvert(reinterpret_cast<unsigned char*>(converted.Data()),
                              static_cast<size_t>(length), true);
    input = reinterpret_cast<const unsigned char*>(converted.Text());
  } else if (filter == payload::kLzmaFilterWords) {
    if (coded == nullptr) {
      converted = CodeWords(content, length);
      coded = &converted;
    }
    if (coded->IsEmpty()) {
      filter = payload::kLzmaFilterNone;
    } else {
      input = reinterpret_cast<const unsigned char*>(coded->Text());
      size = coded->Length();
    }
  }
  VantorellLzmaOptions options;
  options.dictionary_size = LzmaDictionaryFor(size, largest);
  options.maximum = level == PackLevel::kMaximum ? 1 : 0;
  options.position_bits = position_bits;
  unsigned char properties[VANTORELL_LZMA_PROPERTIES_BYTES];
  unsigned char* stream = nullptr;
  size_t stream_size = 0;
  static const unsigned char kNothing = 0;
  if (!VantorellLzmaEncode(size > 0 ? input : &kNothing, static_cast<size_t>(size), &options,
                           properties, &stream, &stream_size)) {
    FATAL_HERE();  // out of memory
  }
  const int head_size =
      filter == payload::kLzmaFilterWords ? payload::kLzmaWordsHeadSize : payload::kLzmaBlockHeadSize;
  if (stream_size > static_cast<size_t>(INT32_MAX - head_size)) FATAL_HERE();
  core::String out;
  out.SetLength(head_size + static_cast<int>(stream_size));
  char* head = out.Data();
  head[0] = static_cast<char>(filter);
  head[1] = static_cast<char>(properties[0]);
  // The dictionary the encoder worked with, not its rounded-up form: never more than the block.
  Store32(head + 2, options.dictionary_size);
  Store32(head + 6, static_cast<uint32_t>(length));
  if (filter == payload::kLzmaFilterWords) Store32(head + 10, static_cast<uint32_t>(size));
  std::memcpy(head + head_size, stream, stream_size);
  std::free(stream);
  return out;
}

std::vector<core::String> PackLzmaBlocks(const std::vector<LzmaBlockSpan>& blocks,
                                         PackLevel level) {
  // Every way of packing each block is one task; the smallest result of a block is kept.
  struct Task {
    size_t block;
    uint8_t filter;
    int position_bits;
  };
  // The blocks' coded bytes for the word table, empty where it does not pay; a block at a time
  // on each processor.
  std::vector<core::String> coded(blocks.size());
  {
    std::atomic<size_t> next_block{0};
    const auto code = [&]() {
      for (size_t k = next_block++; k < blocks.size(); k = next_block++) {
        coded[k] = CodeWords(blocks[k].bytes, blocks[k].length);
      }
    };
    RunOnThreads(static_cast<unsigned>(std::min<size_t>(ProcessorCount(), blocks.size())),
                 [](void* context) { (*static_cast<decltype(code)*>(context))(); },
                 const_cast<void*>(static_cast<const void*>(&code)));
  }
  std::vector<Task> tasks;
  for (size_t k = 0; k < blocks.size(); ++k) {
    const bool maximum = level == PackLevel::kMaximum;
    tasks.push_back({k, payload::kLzmaFilterNone, kLzmaUsualPositionBits});
    if (maximum) tasks.push_back({k, payload::kLzmaFilterNone, kLzmaRecordPositionBits});
    if (blocks[k].executables) {
      tasks.push_back({k, payload::kLzmaFilterX86, kLzmaUsualPositionBits});
      if (maximum) tasks.push_back({k, payload::kLzmaFilterX86, kLzmaRecordPositionBits});
    }
    // A stream of one-byte codes gains nothing from other position bits (measured within
    // 0.1%), so the word table is tried once.
    if (!coded[k].IsEmpty()) tasks.push_back({k, payload::kLzmaFilterWords, kLzmaUsualPositionBits});
  }
  std::vector<core::String> results(tasks.size());
  size_t workers = ProcessorCount();
  uint64_t largest = kLzmaMinDictionary;
  for (const LzmaBlockSpan& b : blocks) {
    largest = std::max<uint64_t>(largest, LzmaDictionaryFor(b.length));
  }
  const uint64_t budget = std::min<uint64_t>(kEncoderBudget, PackingMemoryBudget());
  const uint64_t fit = budget / (largest * kEncoderBytesPerDictionaryByte);
  workers = static_cast<size_t>(std::min<uint64_t>(workers, std::max<uint64_t>(fit, 1)));
  workers = std::min(workers, tasks.size());

  std::atomic<size_t> next{0};
  const auto work = [&]() {
    for (size_t t = next++; t < tasks.size(); t = next++) {
      const Task& task = tasks[t];
      const LzmaBlockSpan& b = blocks[task.block];
      results[t] = PackLzmaBlock(b.bytes, b.length, level, task.filter, kLzmaMaxDictionary,
                                 task.position_bits, &coded[task.block]);
    }
  };
  RunOnThreads(static_cast<unsigned>(workers),
               [](void* context) { (*static_cast<decltype(work)*>(context))(); },
               const_cast<void*>(static_cast<const void*>(&work)));

  // Ties keep the earlier task: no filter, the usual position bits.
  std::vector<core::String> out(blocks.size());
  std::vector<bool> chosen(blocks.size(), false);
  for (size_t t = 0; t < tasks.size(); ++t) {
    const size_t k = tasks[t].block;
    if (!chosen[k] || results[t].Length() < out[k].Length()) {
      out[k] = static_cast<core::String&&>(results[t]);
      chosen[k] = true;
    }
  }
  return out;
}

}  // namespace builder
