#pragma once

// The updater and its check against the update server.

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "updates/http_client.h"
#include "updates/update_offer.h"
#include "updates/updater_config.h"
#include "updates/updater_identity.h"

namespace kx::updates {

class Updater {
 public:
  // Fails when no endpoint is configured, or an endpoint is not https while
  // dangerousInsecureTransportProtocol is off.
  static Result<Updater> create(UpdaterConfig config, UpdaterIdentity identity);

  const UpdaterConfig& config() const { return config_; }
  const UpdaterIdentity& identity() const { return identity_; }

 private:
  Updater(UpdaterConfig config, UpdaterIdentity identity)
      : config_(std::move(config)), identity_(std::move(identity)) {}
  UpdaterConfig config_;
  UpdaterIdentity identity_;
};

// The product's updater: build-time settings and this build's identity. Its
// packages must be signed for the version they are offered as.
Result<Updater> create_product_updater();

// Asks the endpoints one after another. nullopt: no update (no newer version,
// or a 204 answer). Blocks; run it off the UI thread.
Result<std::optional<UpdateOffer>> check_for_update(const Updater& updater, HttpClient& http);

}  // namespace kx::updates
