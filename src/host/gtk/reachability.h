#pragma once

// Whether the application's server can be reached at all: a TCP connection,
// opened and closed at once, nothing sent. Plain sockets and the system
// resolver, no GTK.

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kx::host::gtk {

// One address the system resolver gave for the probe target.
struct ProbeAddress {
  int family = 0;
  int socktype = 0;
  int protocol = 0;
  sockaddr_storage address{};
  socklen_t length = 0;
};

// Opens a TCP connection to each address in order, each with `timeout`, and
// closes the first one that connects at once; nothing is sent. Blocks.
bool connects_to_any(const std::vector<ProbeAddress>& addresses, std::chrono::milliseconds timeout);

// Whether a TCP connection to `server` (a host name or an address; an IPv6 one
// without brackets) on `port` can be opened: every address the system resolver
// gives, in its order, each with `timeout`. Blocks the calling thread.
bool server_reachable(const std::string& server, std::uint16_t port,
                      std::chrono::milliseconds timeout);

}  // namespace kx::host::gtk
