#include "updates/download.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "updates/minisign.h"
#include "updates/private_folder.h"

namespace kx::updates {

Result<Package> download_update(const UpdateOffer& offer, HttpClient& http,
                                const std::filesystem::path& folder) {
  auto file = create_unnamed_file(folder, ".korvexa-download-");
  if (!file) return fail("download failed: " + file.error());
  HttpRequest request{
      .url = offer.download_url,
      .headers = {{"Accept", "application/octet-stream"}},
      .transfer = offer.transfer,
      .limits = offer.transfer.package,
      // Signed, but fetched from the manifest's own server like the manifest:
      // a foreign or plain-http address would let anyone on the way feed the
      // updater slowly or point it at a local service.
      .scope = offer.download_scope,
      .body_fd = file->get(),
  };
  if (auto allowed = check_url(request.url, request.scope); !allowed) {
    return fail("download refused: " + allowed.error());
  }
  auto response = http.get(request);
  if (!response) return fail("download failed: " + response.error());
  if (response->status < 200 || response->status > 299) {
    return fail("download failed with HTTP status " + std::to_string(response->status));
  }
  // A file system that takes writes first and finds no room for them later
  // says so here.
  if (::fsync(file->get()) != 0) {
    return fail(std::string("download failed: cannot store the package: ") + std::strerror(errno));
  }
  auto package = Package::map_file(std::move(*file));
  if (!package) return fail("download failed: " + package.error());
  auto verified = verify_package(package->bytes(), offer.signature, offer.pubkey,
                                 {offer.version, offer.require_signed_version});
  package->drop_resident_pages();
  if (!verified) return fail("package verification failed: " + verified.error());
  return package;
}

}  // namespace kx::updates
