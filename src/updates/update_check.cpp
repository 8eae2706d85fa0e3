/*
 * Builds the updater and runs one update check. Updater::create validates the configuration once.
 * check_for_update then asks each endpoint in order, reads the first usable 2xx answer as a
 * manifest and compares its version with the running one. It then picks a package for this
 * platform and hands make_offer the manifest, the package and the request scope of the endpoint
 * that answered.
 */
#include "updates/update_check.h"

#include "updates/manifest.h"
#include "updates/strict_json.h"

namespace kx::updates {
namespace {

// The offer carries the transfer settings, public key and signing requirement from the
// configuration, so downloading and verifying need nothing from the updater itself.
UpdateOffer make_offer(const Updater& updater, Manifest manifest, PackageRef package,
                       RequestScope scope) {
  const auto& config = updater.config();
  const auto& identity = updater.identity();
  return UpdateOffer{
      .version = manifest.version.to_string(),
      .current_version = identity.current_version.to_string(),
      .notes = std::move(manifest.notes),
      .pub_date = std::move(manifest.pub_date),
      .download_url = std::move(package.url),
      .download_scope = std::move(scope),
      .signature = std::move(package.signature),
      .transfer = config.transfer,
      .pubkey = config.pubkey,
      .require_signed_version = config.require_signed_version,
  };
}

}  // namespace

Result<Updater> Updater::create(UpdaterConfig config, UpdaterIdentity identity) {
  if (config.endpoints.empty()) return fail("no update endpoints are configured");
  // One endpoint that is not https fails creation, even when the other endpoints are https.
  if (!config.dangerous_insecure_transport_protocol) {
    for (const auto& endpoint : config.endpoints) {
      if (endpoint.scheme != "https") {
        return fail("update endpoint is not https: " + endpoint.href());
      }
    }
  }
  return Updater(std::move(config), std::move(identity));
}

Result<Updater> create_product_updater() {
  auto config = product_updater_config();
  if (!config) return fail(config.error());
  auto identity = product_identity();
  if (!identity) return fail(identity.error());
  return Updater::create(std::move(*config), std::move(*identity));
}

Result<std::optional<UpdateOffer>> check_for_update(const Updater& updater, HttpClient& http) {
  const auto& config = updater.config();
  const auto& identity = updater.identity();
  std::optional<Error> last_error;
  std::optional<Manifest> manifest;
  RequestScope manifest_scope;

  for (const auto& endpoint : config.endpoints) {
    auto scope = request_scope(endpoint, config.dangerous_insecure_transport_protocol);
    // When a scope cannot be made for an endpoint, the whole check ends; it does not move on to
    // the next endpoint.
    if (!scope) return fail(scope.error());

    HttpRequest request{
        .url = endpoint.href(),
        .headers = {{"Accept", "application/json"}},
        .transfer = config.transfer,
        .limits = config.transfer.manifest,
        .scope = *scope,
    };
    auto response = http.get(request);
    if (!response) {
      // Only the latest network error is kept. It is reported if no later endpoint yields a
      // manifest.
      last_error = Error{response.error()};
      continue;
    }
    // A non-2xx answer moves on without recording an error. If every endpoint answers like that,
    // the generic message below is returned.
    if (response->status < 200 || response->status > 299) continue;
    // A 204 answer ends the check with no update at once, without asking the remaining endpoints.
    if (response->status == 204) return std::optional<UpdateOffer>{};

    const auto& body = response->body;
    auto json = parse_json_tracking_duplicates(
        std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    // An answer that is not JSON fails the check at once. A JSON answer that is not a valid
    // manifest only records its error, and the next endpoint is tried.
    if (!json) return fail("the update server's answer from " + request.url + " is not JSON");
    auto read = read_manifest(std::move(*json));
    if (!read) {
      last_error = Error{"invalid manifest from " + request.url + ": " + read.error()};
      continue;
    }
    manifest = std::move(*read);
    manifest_scope = std::move(*scope);
    break;
  }

  if (!manifest) {
    if (last_error) return *last_error;
    return fail("no update endpoint answered with a valid release");
  }
  // For example, running 1.2.0 and offered 1.1.0 without downgrades gives no offer and no error.
  if (!is_update(identity.current_version, manifest->version, config.allow_downgrades)) {
    return std::optional<UpdateOffer>{};
  }
  auto package = choose_package(*manifest, identity);
  if (!package) return fail(package.error());
  return std::optional<UpdateOffer>(
      make_offer(updater, std::move(*manifest), std::move(*package), std::move(manifest_scope)));
}

}  // namespace kx::updates
