#pragma once

// The one HTTP operation the updater needs, behind an interface so that the
// check's rules can be exercised without a network.

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "updates/request_scope.h"
#include "updates/transfer_settings.h"

namespace kx::updates {

struct HttpRequest {
  std::string url;
  Headers headers;  // sent as given (callers add Accept); the User-Agent is added by the client
  TransferSettings transfer;
  TransferLimits limits;  // this request's: the manifest's or the package's
  RequestScope scope;     // where it and every redirect may go
  // An open file: a 2xx body is written to it, within the same limits, and the
  // response's body stays empty. Otherwise the body is kept in memory.
  int body_fd = -1;
};

struct HttpResponse {
  long status = 0;
  // Only kept for 2xx answers not written to a file; other bodies are read and
  // dropped.
  std::vector<std::uint8_t> body;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // A network or TLS failure, a stalled transfer, a request past its time
  // limit and a 2xx body past its size limit or its own Content-Length are
  // errors; any HTTP status is a response.
  virtual Result<HttpResponse> get(const HttpRequest& request) = 0;
};

}  // namespace kx::updates
