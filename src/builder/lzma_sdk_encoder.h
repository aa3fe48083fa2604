/* The LZMA encoder of the lzma-dev package as the builder uses it: one block of memory encoded
   into one raw LZMA stream. A C interface, so that the coder's own headers (which bring in
   <windows.h> on Windows) stay inside lzma_sdk_encoder.c. */
#ifndef VANTORELL_BUILDER_LZMA_SDK_ENCODER_H_
#define VANTORELL_BUILDER_LZMA_SDK_ENCODER_H_

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How hard the encoder works. */
typedef struct {
  unsigned dictionary_size; /* 4096 and up; the stream never refers further back */
  int maximum;              /* 1: the best ratio (binary tree, 273-byte matches); 0: fast */
  int position_bits;        /* pb, 0 to 4: 2 suits most data, 4 records of 16 bytes */
} VantorellLzmaOptions;

/* Bytes of the coder's properties: the lc/lp/pb byte and the 32-bit dictionary size. */
#define VANTORELL_LZMA_PROPERTIES_BYTES 5

/* Encodes the size bytes at src into a raw LZMA stream without end marker (size ends it), with
   lc 3, lp 0 and the options' pb. On success (1) *out is a block from malloc of *out_size bytes, which the caller
   frees, and properties holds the 5 property bytes (lc/lp/pb byte, dictionary size). 0 when
   memory runs out. */
int VantorellLzmaEncode(const unsigned char* src, size_t size, const VantorellLzmaOptions* options,
                        unsigned char* properties, unsigned char** out, size_t* out_size);

#ifdef __cplusplus
}
#endif

#endif
