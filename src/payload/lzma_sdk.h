/* The LZMA decoder of the lzma-dev package as the payload layer uses it: one raw LZMA stream
   decoded into one block of memory. A C interface, so that the coder's own headers (which bring
   in <windows.h> on Windows) stay inside lzma_sdk_decoder.c. */
#ifndef VANTORELL_PAYLOAD_LZMA_SDK_H_
#define VANTORELL_PAYLOAD_LZMA_SDK_H_

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of the coder's properties: the lc/lp/pb byte and the 32-bit dictionary size. */
#define VANTORELL_LZMA_PROPERTIES_SIZE 5

/* Memory for the decoder, supplied by the caller (the engine's allocator with its out-of-memory
   handling): grow behaves as realloc (null block: allocate), release as free. */
typedef struct {
  void* (*grow)(void* block, size_t size);
  void (*release)(void* block);
} VantorellLzmaMemory;

/* Decodes the raw LZMA stream of src_size bytes at src, with the given properties, into exactly
   size bytes. The output starts at first_capacity bytes (1 to size, clamped) and doubles as the
   stream fills it, so a size that the stream does not back costs little memory. Success (1) needs
   the stream to produce exactly size bytes, end there (with or without the end marker) and use
   every byte of src; *out then holds a block of at least size bytes from memory->grow, which the
   caller owns. On failure (0) nothing is left allocated and *out is untouched. */
int VantorellLzmaDecode(const unsigned char* properties, const unsigned char* src, size_t src_size,
                        size_t size, size_t first_capacity, const VantorellLzmaMemory* memory,
                        unsigned char** out);

#ifdef __cplusplus
}
#endif

#endif
