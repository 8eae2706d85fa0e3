#include "updates/download.h"

#include "updates/minisign.h"

namespace kx::updates {

Result<std::vector<std::uint8_t>> download_update(const UpdateOffer& offer, HttpClient& http) {
  HttpRequest request{
      .url = offer.download_url,
      .headers = with_default_accept(offer.headers, "application/octet-stream"),
      .transfer = offer.transfer,
      .limits = offer.transfer.package,
      // Signed, but fetched from the manifest's own server like the manifest:
      // a foreign or plain-http address would let anyone on the way feed the
      // updater slowly or point it at a local service.
      .scope = offer.download_scope,
  };
  if (auto allowed = check_url(request.url, request.scope); !allowed) {
    return fail("download refused: " + allowed.error());
  }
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
