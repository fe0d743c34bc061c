// Brotli's decoder loaded at its first call instead of with the program: only a page of the local
// asset origin needs it, and the dashboard is not one. The web engine's own libraries have it
// loaded by then, so the first call costs a look-up, not a load; named by the program, it was one
// more library that every symbol bound at start-up was looked for in first. A decoder that cannot
// be loaded is never made, so the asset is not found.
#include "os/on_demand.h"

#include <brotli/decode.h>

static struct on_demand_library libbrotlidec = ON_DEMAND_LIBRARY("libbrotlidec.so.1");

#define FORWARD(type, failure, ...) ON_DEMAND_FORWARD(libbrotlidec, type, failure, __VA_ARGS__)
#define FORWARD_VOID(...) ON_DEMAND_FORWARD_VOID(libbrotlidec, __VA_ARGS__)

ON_DEMAND BrotliDecoderState* BrotliDecoderCreateInstance(brotli_alloc_func alloc, brotli_free_func free,
                                                          void* opaque) {
  FORWARD(BrotliDecoderState*, 0, brotli_alloc_func, brotli_free_func, void*);
  return forward(alloc, free, opaque);
}

ON_DEMAND void BrotliDecoderDestroyInstance(BrotliDecoderState* state) {
  FORWARD_VOID(BrotliDecoderState*);
  forward(state);
}

ON_DEMAND BrotliDecoderResult BrotliDecoderDecompressStream(BrotliDecoderState* state, size_t* available_in,
                                                            const uint8_t** next_in, size_t* available_out,
                                                            uint8_t** next_out, size_t* total_out) {
  FORWARD(BrotliDecoderResult, BROTLI_DECODER_RESULT_ERROR, BrotliDecoderState*, size_t*, const uint8_t**, size_t*,
          uint8_t**, size_t*);
  return forward(state, available_in, next_in, available_out, next_out, total_out);
}
