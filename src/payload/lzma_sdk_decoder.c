/* The LZMA decoder of Debian's lzma-dev package (LzmaDec.c, public domain), built into the
   payload layer behind the one call of payload/lzma_sdk.h. */
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#endif
#include "LzmaDec.c"

#include "payload/lzma_sdk.h"

typedef struct {
  ISzAlloc base; /* first, so that the coder's ISzAlloc pointer is also ours */
  const VantorellLzmaMemory* memory;
} Allocator;

static void* AllocateProbabilities(void* p, size_t size) {
  return ((Allocator*)p)->memory->grow(NULL, size);
}

static void FreeProbabilities(void* p, void* block) {
  if (block != NULL) ((Allocator*)p)->memory->release(block);
}

int VantorellLzmaDecode(const unsigned char* properties, const unsigned char* src, size_t src_size,
                        size_t size, size_t first_capacity, const VantorellLzmaMemory* memory,
                        unsigned char** out) {
  Allocator allocator;
  CLzmaDec decoder;
  size_t capacity = first_capacity;
  size_t consumed = 0;
  unsigned char* block;
  int ok = 0;
  allocator.base.Alloc = AllocateProbabilities;
  allocator.base.Free = FreeProbabilities;
  allocator.memory = memory;
  if (capacity > size) capacity = size;
  if (capacity < 1) capacity = 1;
  LzmaDec_Construct(&decoder);
  if (LzmaDec_AllocateProbs(&decoder, properties, VANTORELL_LZMA_PROPERTIES_SIZE,
                            &allocator.base) != SZ_OK) {
    return 0;
  }
  block = (unsigned char*)memory->grow(NULL, capacity);
  if (block == NULL) {
    LzmaDec_FreeProbs(&decoder, &allocator.base);
    return 0;
  }
  LzmaDec_Init(&decoder);
  decoder.dic = block;
  decoder.dicBufSize = capacity;
  for (;;) {
    /* The output is one buffer that never wraps: the coder's limit is what is allocated. */
    const size_t limit = capacity < size ? capacity : size;
    SizeT taken = src_size - consumed;
    ELzmaStatus status;
    const SRes result = LzmaDec_DecodeToDic(&decoder, limit, src + consumed, &taken,
                                            limit == size ? LZMA_FINISH_END : LZMA_FINISH_ANY,
                                            &status);
    consumed += taken;
    if (result != SZ_OK) break;
    if (decoder.dicPos == size) {
      ok = (status == LZMA_STATUS_FINISHED_WITH_MARK ||
            status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK) &&
           consumed == src_size;
      break;
    }
    /* Short of the limit: the stream ended (its marker, or no input left) too early. */
    if (decoder.dicPos < limit) break;
    {
      const size_t grown = capacity > size / 2 ? size : capacity * 2;
      unsigned char* moved = (unsigned char*)memory->grow(block, grown);
      if (moved == NULL) break;
      block = moved;
      capacity = grown;
      decoder.dic = block;
      decoder.dicBufSize = capacity;
    }
  }
  LzmaDec_FreeProbs(&decoder, &allocator.base);
  if (!ok) {
    memory->release(block);
    return 0;
  }
  *out = block;
  return 1;
}
