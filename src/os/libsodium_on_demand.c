// libsodium loaded at its first call instead of with the program: only checking an update
// package's signature needs it, long after the window is up. A libsodium that cannot be loaded
// verifies nothing: its initialisation and every check fail, so no package is accepted.
#include "os/on_demand.h"

// The library's declarations must not make the functions below visible outside the program.
#define SODIUM_STATIC
#include <sodium.h>

static struct on_demand_library libsodium = ON_DEMAND_LIBRARY("libsodium.so.23");

#define FORWARD(type, failure, ...) ON_DEMAND_FORWARD(libsodium, type, failure, __VA_ARGS__)

ON_DEMAND int sodium_init(void) {
  FORWARD(int, -1, void);
  return forward();
}

ON_DEMAND int crypto_sign_verify_detached(const unsigned char* signature, const unsigned char* message,
                                          unsigned long long length, const unsigned char* public_key) {
  FORWARD(int, -1, const unsigned char*, const unsigned char*, unsigned long long, const unsigned char*);
  return forward(signature, message, length, public_key);
}

ON_DEMAND int crypto_generichash_init(crypto_generichash_state* state, const unsigned char* key, const size_t key_length,
                                      const size_t length) {
  FORWARD(int, -1, crypto_generichash_state*, const unsigned char*, size_t, size_t);
  return forward(state, key, key_length, length);
}

ON_DEMAND int crypto_generichash_update(crypto_generichash_state* state, const unsigned char* bytes,
                                        unsigned long long length) {
  FORWARD(int, -1, crypto_generichash_state*, const unsigned char*, unsigned long long);
  return forward(state, bytes, length);
}

ON_DEMAND int crypto_generichash_final(crypto_generichash_state* state, unsigned char* hash, const size_t length) {
  FORWARD(int, -1, crypto_generichash_state*, unsigned char*, size_t);
  return forward(state, hash, length);
}
