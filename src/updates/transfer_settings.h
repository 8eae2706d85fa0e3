#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kx::updates {

// Request headers in the order they are sent.
using Headers = std::vector<std::pair<std::string, std::string>>;

// What one request may cost. The body of a 2xx answer is held in memory, so
// it is refused past `max_body_bytes`, and past its own Content-Length when
// the server announces one. `time_limit` bounds the whole request, connecting
// and redirects included, so that a server that trickles bytes fast enough to
// never stall still cannot keep it going.
struct TransferLimits {
  std::uint64_t max_body_bytes = 1 << 20;
  std::chrono::milliseconds time_limit{60'000};
};

// How the update requests talk to the network. Every transfer is bounded in
// time and size so that a hostile or broken server can neither hold the
// single-check guard for the rest of the run nor exhaust memory.
struct TransferSettings {
  std::chrono::milliseconds connect_timeout{30'000};
  // A transfer that moves no bytes for this long fails like a network error.
  std::chrono::seconds stall_timeout{60};
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
  // A manifest is a few hundred bytes; a megabyte leaves room for long notes.
  TransferLimits manifest{1 << 20, std::chrono::seconds(60)};
  // Packages are tens of megabytes. An hour still lets a 1 Mbit/s line fetch
  // a few hundred megabytes, and stops a trickle that never stalls.
  TransferLimits package{std::uint64_t{400} << 20, std::chrono::hours(1)};
};

// The User-Agent of every update request: the update component and its version.
std::string update_user_agent();

// Case-insensitive header lookup.
bool has_header(const Headers& headers, std::string_view name);

}  // namespace kx::updates
