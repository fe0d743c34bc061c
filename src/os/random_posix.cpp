/*
 * Fills a string with kernel random bytes, retrying calls that a signal interrupted.
 */
#ifndef _WIN32
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "os/random.h"

namespace velquor::os {

Result<std::string, std::string> random_bytes(std::size_t count) {
  std::string out(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    ssize_t got = getrandom(out.data() + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return make_unexpected(std::string(std::strerror(errno)));
    }
    // getrandom may deliver fewer bytes than asked, so the next call continues behind them.
    filled += static_cast<std::size_t>(got);
  }
  return out;
}

}  // namespace velquor::os
#endif
