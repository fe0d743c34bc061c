/*
 * Draws sixteen random bytes and encodes them as text, passing a generator failure through
 * unchanged.
 */
#include "bridge/invoke_key.h"

#include "base/z85.h"
#include "os/random.h"

namespace velquor::bridge {

Result<std::string, std::string> make_invoke_key() {
  auto bytes = os::random_bytes(16);
  if (!bytes) return make_unexpected(bytes.error());
  return base::z85_encode(*bytes);
}

}  // namespace velquor::bridge
