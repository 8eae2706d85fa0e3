#include "updates/download.h"

#include "updates/minisign.h"

namespace kx::updates {

Result<std::vector<std::uint8_t>> download_update(const UpdateOffer& offer, HttpClient& http) {
  HttpRequest request{
      .url = offer.download_url,
      .headers = with_default_accept(offer.headers, "application/octet-stream"),
      .transfer = offer.transfer,
      .limits = offer.transfer.package,
      // The package is signed, so its own URL may be plain http; only the
      // manifest relies on the transport.
      .allow_plain_http = true,
  };
  auto response = http.get(request);
  if (!response) return fail("download failed: " + response.error());
  if (response->status < 200 || response->status > 299) {
    return fail("download failed with HTTP status " + std::to_string(response->status));
  }
  auto verified = verify_package(response->body, offer.signature, offer.pubkey,
                                 {offer.version, offer.require_signed_version});
  if (!verified) return fail("package verification failed: " + verified.error());
  return std::move(response->body);
}

}  // namespace kx::updates
