#pragma once

// The updater's settings: fixed for the product by the build, or read from the
// `updater` section of a JSON configuration.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "common/result.h"
#include "updates/transfer_settings.h"
#include "url/url.h"

namespace kx::updates {

struct UpdaterConfig {
  std::vector<url::Url> endpoints;  // templates (placeholders survive parsing percent-encoded)
  std::string pubkey;               // base64 of a minisign public-key file
  bool dangerous_insecure_transport_protocol = false;
  bool require_signed_version = false;
  bool allow_downgrades = false;
  Headers headers;            // sent with every update request; none in the product
  TransferSettings transfer;  // the two dangerous TLS switches live here
};

// Keys are camelCase; the kebab-case forms are accepted too (giving both is an
// error). Unknown keys are ignored, and so is the `windows` member: it holds
// the Windows installer's settings (updates/windows/installer_settings.h).
// Fails on wrong types, an endpoint that is not a URL or a missing pubkey.
Result<UpdaterConfig> parse_updater_config(const nlohmann::json& updater_section);

// The product's settings from the build: its one endpoint and release key.
Result<UpdaterConfig> product_updater_config();

}  // namespace kx::updates
