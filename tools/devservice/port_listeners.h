#pragma once
// Who else listens on a port: the server library binds with SO_REUSEPORT, with which a second
// service binds a taken port without an error and the kernel shares the connections between the
// two.
#include <cstdint>

namespace velquor::devservice {

// How many sockets listen on 127.0.0.1:port or 0.0.0.0:port, as the kernel's TCP table lists
// them (this service's own included); -1 when the table cannot be read.
int loopback_listeners(std::uint16_t port);

}  // namespace velquor::devservice
