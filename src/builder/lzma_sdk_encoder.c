/* The LZMA encoder of Debian's lzma-dev package (LzmaEnc.c and its match finder LzFind.c, public
   domain, single-threaded), built into the builder's writer behind the one call of
   builder/lzma_sdk_encoder.h. */
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#endif
#include <stdlib.h>

#include "LzFind.c"
#include "LzmaEnc.c"

#include "builder/lzma_sdk_encoder.h"

static void* Allocate(void* p, size_t size) {
  (void)p;
  return size == 0 ? NULL : malloc(size);
}

static void Release(void* p, void* block) {
  (void)p;
  free(block);
}

int VantorellLzmaEncode(const unsigned char* src, size_t size, const VantorellLzmaOptions* options,
                        unsigned char* properties, unsigned char** out, size_t* out_size) {
  static ISzAlloc allocator = {Allocate, Release};
  CLzmaEncProps props;
  /* Incompressible bytes grow by a fraction of a percent; the room doubles when it is short. */
  size_t room = size + size / 32 + 4096;
  LzmaEncProps_Init(&props);
  props.level = options->maximum ? 9 : 3;
  props.dictSize = options->dictionary_size;
  props.lc = 3;
  props.lp = 0;
  props.pb = options->position_bits;
  if (options->maximum) {
    props.algo = 1;
    props.fb = 273;
    props.btMode = 1;
    props.numHashBytes = 4;
  }
  props.writeEndMark = 0;
  props.numThreads = 1;
  for (;;) {
    SizeT written = room;
    SizeT properties_size = VANTORELL_LZMA_PROPERTIES_BYTES;
    unsigned char* block = (unsigned char*)malloc(room);
    SRes result;
    if (block == NULL) return 0;
    result = LzmaEncode(block, &written, src, size, &props, properties, &properties_size, 0, NULL,
                        &allocator, &allocator);
    if (result == SZ_OK) {
      *out = block;
      *out_size = written;
      return 1;
    }
    free(block);
    if (result != SZ_ERROR_OUTPUT_EOF) return 0;
    room *= 2;
  }
}
