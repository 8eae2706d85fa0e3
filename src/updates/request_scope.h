#pragma once

// Where an update request may go. The manifest names the package's address
// and every answer may redirect, so neither a hostile manifest nor a server
// on the way can send the updater to plain http, to another host (a loopback
// or LAN address, say) or to another port: every request of a check or a
// download, redirects included, stays with the update server whose endpoint
// was configured at build time.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "url/url.h"

namespace kx::updates {

struct RequestScope {
  std::string host;        // serialised host of the update server, lower case
  std::uint16_t port = 0;  // its port, the scheme's default when none is written
  bool allow_plain_http = false;
};

// A request's target as a URL parser read it (ours, or libcurl's for the
// address it is about to use).
struct RequestTarget {
  std::string_view scheme;
  std::string_view host;
  std::uint16_t port = 0;  // the scheme's default when none is written
};

// The scope of requests to `server`, an update endpoint. Fails for a URL
// that names no host or uses neither https nor, when allowed, http.
Result<RequestScope> request_scope(const url::Url& server, bool allow_plain_http);

// Whether a request may go to `target`. An empty scope admits nothing.
Result<void> check_target(const RequestTarget& target, const RequestScope& scope);
Result<void> check_url(std::string_view url, const RequestScope& scope);

}  // namespace kx::updates
