// libidn2 loaded at its first call instead of with the program: only a host name outside ASCII
// needs it. The web engine's own libraries have it loaded by then, so the first call costs a
// look-up, not a load; named by the program, it was one more library that every symbol bound at
// start-up was looked for in first. A libidn2 that cannot be loaded turns no name to ASCII: such
// a host is refused.
#include "os/on_demand.h"

// The library's declarations must not make the functions below visible outside the program.
#define _IDN2_API ON_DEMAND
#include <idn2.h>

static struct on_demand_library libidn2 = ON_DEMAND_LIBRARY("libidn2.so.0");

#define FORWARD(type, failure, ...) ON_DEMAND_FORWARD(libidn2, type, failure, __VA_ARGS__)
#define FORWARD_VOID(...) ON_DEMAND_FORWARD_VOID(libidn2, __VA_ARGS__)

ON_DEMAND int idn2_lookup_u8(const uint8_t* src, uint8_t** lookupname, int flags) {
  FORWARD(int, IDN2_MALLOC, const uint8_t*, uint8_t**, int);
  return forward(src, lookupname, flags);
}

ON_DEMAND void idn2_free(void* ptr) {
  FORWARD_VOID(void*);
  forward(ptr);
}
