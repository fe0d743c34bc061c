/*
 * Forwards the installation's system needs to the os functions and keeps no state between calls.
 * Only the random name characters involve work here: raw bytes are filtered and mapped onto an
 * alphabet of 62.
 */
#include "updater/install_environment.h"

#include <cstdlib>
#include <string_view>

#include "os/environment.h"
#include "os/folders.h"
#include "os/process.h"
#include "os/random.h"
#include "os/shell_execute.h"

namespace velquor::updater {

std::filesystem::path SystemInstallEnvironment::temp_dir() { return os::temp_dir(); }

Result<std::string, std::string> SystemInstallEnvironment::random_name_chars(std::size_t count) {
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // 62 * 4 = 248: bytes from 248 up are dropped so that every character is equally likely.
  constexpr unsigned kLimit = 248;
  std::string out;
  // Dropped bytes can leave the text short, so more are drawn until it is full. A count of zero
  // returns an empty text without drawing.
  while (out.size() < count) {
    auto bytes = os::random_bytes(count);
    if (!bytes) return make_unexpected(bytes.error());
    for (unsigned char byte : *bytes) {
      // Byte 61 gives "9", 62 wraps round to "A" and 247 gives "9" again, so each character has
      // exactly four bytes that lead to it.
      if (byte < kLimit && out.size() < count) out.push_back(alphabet[byte % alphabet.size()]);
    }
  }
  return out;
}

std::optional<std::string> SystemInstallEnvironment::variable(const std::string& name) {
  return os::environment_variable(name);
}

std::intptr_t SystemInstallEnvironment::shell_execute(const std::string& program,
                                                      const std::string& parameters) {
  return os::shell_execute_open(program, parameters);
}

void SystemInstallEnvironment::exit(int status) { os::exit_now(status); }

}  // namespace velquor::updater
