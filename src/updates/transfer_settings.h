#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace kx::updates {

// Request headers in the order they are sent.
using Headers = std::vector<std::pair<std::string, std::string>>;

// How the update requests talk to the network. Connecting and stalled
// transfers are bounded so that a silent server cannot hold the single-check
// guard for the rest of the run; nothing else is timed.
struct TransferSettings {
  std::chrono::milliseconds connect_timeout{30'000};
  // A transfer that moves no bytes for this long fails like a network error.
  std::chrono::seconds stall_timeout{60};
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
};

// The User-Agent of every update request: the update component and its version.
std::string update_user_agent();

// Case-insensitive header lookup.
bool has_header(const Headers& headers, std::string_view name);

// `headers` plus an Accept header with `accept` unless one is already there.
Headers with_default_accept(Headers headers, std::string_view accept);

}  // namespace kx::updates
