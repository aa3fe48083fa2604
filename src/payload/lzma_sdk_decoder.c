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

struct VantorellLzmaStream {
  Allocator allocator;
  CLzmaDec decoder;
  unsigned char* block;
  size_t capacity;
  size_t size;
  int state; /* kRunning, kEnded (size bytes and the end seen), kFailed */
};

enum { kRunning = 0, kEnded = 1, kFailed = 2 };

static void* AllocateProbabilities(void* p, size_t size) {
  return ((Allocator*)p)->memory->grow(NULL, size);
}

static void FreeProbabilities(void* p, void* block) {
  if (block != NULL) ((Allocator*)p)->memory->release(block);
}

VantorellLzmaStream* VantorellLzmaBegin(const unsigned char* properties, size_t size,
                                        size_t first_capacity, const VantorellLzmaMemory* memory) {
  VantorellLzmaStream* s = (VantorellLzmaStream*)memory->grow(NULL, sizeof(VantorellLzmaStream));
  size_t capacity = first_capacity;
  if (s == NULL) return NULL;
  if (capacity > size) capacity = size;
  if (capacity < 1) capacity = 1;
  s->allocator.base.Alloc = AllocateProbabilities;
  s->allocator.base.Free = FreeProbabilities;
  s->allocator.memory = memory;
  s->capacity = capacity;
  s->size = size;
  s->state = kRunning;
  LzmaDec_Construct(&s->decoder);
  if (LzmaDec_AllocateProbs(&s->decoder, properties, VANTORELL_LZMA_PROPERTIES_SIZE,
                            &s->allocator.base) != SZ_OK) {
    memory->release(s);
    return NULL;
  }
  s->block = (unsigned char*)memory->grow(NULL, capacity);
  if (s->block == NULL) {
    LzmaDec_FreeProbs(&s->decoder, &s->allocator.base);
    memory->release(s);
    return NULL;
  }
  LzmaDec_Init(&s->decoder);
  s->decoder.dic = s->block;
  s->decoder.dicBufSize = capacity;
  return s;
}

int VantorellLzmaFeed(VantorellLzmaStream* s, const unsigned char* src, size_t src_size) {
  size_t consumed = 0;
  if (s == NULL || s->state == kFailed) return 0;
  if (src_size == 0) return 1;
  /* Bytes behind the end of the stream are never part of a sound block. */
  if (s->state == kEnded) {
    s->state = kFailed;
    return 0;
  }
  for (;;) {
    /* The output is one buffer that never wraps: the coder's limit is what is allocated. */
    const size_t limit = s->capacity < s->size ? s->capacity : s->size;
    SizeT taken = src_size - consumed;
    ELzmaStatus status;
    const SRes result = LzmaDec_DecodeToDic(&s->decoder, limit, src + consumed, &taken,
                                            limit == s->size ? LZMA_FINISH_END : LZMA_FINISH_ANY,
                                            &status);
    consumed += taken;
    if (result != SZ_OK) break;
    if (s->decoder.dicPos == s->size && (status == LZMA_STATUS_FINISHED_WITH_MARK ||
                                         status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK)) {
      s->state = kEnded;
      if (consumed == src_size) return 1;
      break;
    }
    if (s->decoder.dicPos < limit) {
      /* All of this piece taken: the next continues the stream (perhaps its end marker). */
      if (consumed == src_size) return 1;
      /* Short of the limit with input left: the stream ended (its marker) too early. */
      break;
    }
    /* The output is full short of size: it grows, also when the piece is used up, so that the
       rest of a match cut at the limit is written before more input is asked for. */
    if (limit == s->size) {
      if (consumed == src_size) return 1; /* size bytes; the end marker may follow */
      break;
    }
    {
      const size_t grown = s->capacity > s->size / 2 ? s->size : s->capacity * 2;
      unsigned char* moved = (unsigned char*)s->allocator.memory->grow(s->block, grown);
      if (moved == NULL) break;
      s->block = moved;
      s->capacity = grown;
      s->decoder.dic = s->block;
      s->decoder.dicBufSize = grown;
    }
  }
  s->state = kFailed;
  return 0;
}

void VantorellLzmaAbandon(VantorellLzmaStream* s) {
  const VantorellLzmaMemory* memory;
  if (s == NULL) return;
  memory = s->allocator.memory;
  LzmaDec_FreeProbs(&s->decoder, &s->allocator.base);
  memory->release(s->block);
  memory->release(s);
}

int VantorellLzmaEnd(VantorellLzmaStream* s, unsigned char** out) {
  const VantorellLzmaMemory* memory;
  if (s == NULL) return 0;
  /* With no input at all (or a stream that stopped at a cut), what is missing is asked of the
     coder now: an empty remainder either completes size bytes or fails. */
  if (s->state == kRunning) {
    const size_t limit = s->capacity < s->size ? s->capacity : s->size;
    static const unsigned char kNone = 0; /* the coder copies from its input even when empty */
    SizeT taken = 0;
    ELzmaStatus status;
    if (limit == s->size &&
        LzmaDec_DecodeToDic(&s->decoder, limit, &kNone, &taken, LZMA_FINISH_END, &status) ==
            SZ_OK &&
        s->decoder.dicPos == s->size &&
        (status == LZMA_STATUS_FINISHED_WITH_MARK ||
         status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK)) {
      s->state = kEnded;
    }
  }
  if (s->state != kEnded) {
    VantorellLzmaAbandon(s);
    return 0;
  }
  memory = s->allocator.memory;
  *out = s->block;
  LzmaDec_FreeProbs(&s->decoder, &s->allocator.base);
  memory->release(s);
  return 1;
}

int VantorellLzmaDecode(const unsigned char* properties, const unsigned char* src, size_t src_size,
                        size_t size, size_t first_capacity, const VantorellLzmaMemory* memory,
                        unsigned char** out) {
  VantorellLzmaStream* s = VantorellLzmaBegin(properties, size, first_capacity, memory);
  if (s == NULL) return 0;
  if (!VantorellLzmaFeed(s, src, src_size)) {
    VantorellLzmaAbandon(s);
    return 0;
  }
  return VantorellLzmaEnd(s, out);
}
