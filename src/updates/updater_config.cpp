/*
 * Builds the product's updater settings from values fixed at build time, namely its single
 * endpoint and release public key; every other field keeps its default.
 */
#include "updates/updater_config.h"

#include "common/build_identity.h"

namespace kx::updates {

Result<UpdaterConfig> product_updater_config() {
  const std::string_view endpoint = build::update_endpoint();
  auto parsed = url::parse(endpoint);
  if (!parsed) return fail("updater endpoint is not a URL: " + std::string(endpoint));
  UpdaterConfig config;
  config.endpoints.push_back(std::move(*parsed));
  config.pubkey = std::string(build::update_pubkey());
  return config;
}

}  // namespace kx::updates
