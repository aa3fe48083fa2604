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

/* A raw LZMA stream decoded from input that comes in pieces into one block of exactly size bytes.
   The output starts at first_capacity bytes (1 to size, clamped) and doubles as the stream fills
   it, so a size that the stream does not back costs little memory. The pieces may be cut
   anywhere; the coder keeps the few bytes of a cut symbol itself. */
typedef struct VantorellLzmaStream VantorellLzmaStream;

/* A stream with the given properties, or null when they are not sound (or memory->grow fails). */
VantorellLzmaStream* VantorellLzmaBegin(const unsigned char* properties, size_t size,
                                        size_t first_capacity, const VantorellLzmaMemory* memory);
/* Decodes the next src_size bytes. 1 while the stream is sound so far; 0 once it has failed
   (damaged, ended before size bytes, or bytes behind its end), after which every call fails. */
int VantorellLzmaFeed(VantorellLzmaStream* stream, const unsigned char* src, size_t src_size);
/* Ends the input and releases the stream. Success (1) needs the stream to have produced exactly
   size bytes and ended there (with or without the end marker), every byte fed used; *out then
   holds a block of at least size bytes from memory->grow, which the caller owns. On failure (0)
   nothing is left allocated and *out is untouched. A null stream fails. */
int VantorellLzmaEnd(VantorellLzmaStream* stream, unsigned char** out);
/* Releases a stream without a result (null: nothing). */
void VantorellLzmaAbandon(VantorellLzmaStream* stream);

/* The stream of src_size bytes at src decoded at once: Begin, one Feed and End. */
int VantorellLzmaDecode(const unsigned char* properties, const unsigned char* src, size_t src_size,
                        size_t size, size_t first_capacity, const VantorellLzmaMemory* memory,
                        unsigned char** out);

#ifdef __cplusplus
}
#endif

#endif
