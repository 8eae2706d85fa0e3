#pragma once

#include "updates/http_client.h"

namespace kx::updates {

// libcurl over OpenSSL with the system's CA store and full verification (unless
// a request's dangerous switches say otherwise). Follows up to 10 redirects
// within the request's allowed schemes. Holds each request to its limits: time
// for the whole request, size for a 2xx body (never past its Content-Length).
// No state is shared between requests.
class CurlHttpClient final : public HttpClient {
 public:
  Result<HttpResponse> get(const HttpRequest& request) override;
};

}  // namespace kx::updates
