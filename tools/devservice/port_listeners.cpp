#include "port_listeners.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>

namespace velquor::devservice {

int loopback_listeners(std::uint16_t port) {
  // Rows of "sl local_address rem_address st ...", addresses as the hexadecimal of the address in
  // network order read as a native integer, then ":" and the port in hexadecimal; st 0A: listening.
  std::ifstream table("/proc/net/tcp");
  if (!table) return -1;
  const std::string loopback = fmt::format("{:08X}:{:04X}", htonl(INADDR_LOOPBACK), port);
  const std::string any = fmt::format("{:08X}:{:04X}", htonl(INADDR_ANY), port);
  int count = 0;
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state == "0A" && (local == loopback || local == any)) ++count;
  }
  return count;
}

}  // namespace velquor::devservice
