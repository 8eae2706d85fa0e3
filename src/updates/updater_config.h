#pragma once

// The updater's settings: read from the `updater` section of a JSON
// configuration, or fixed for the product by the build.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "updates/transfer_settings.h"
#include "url/url.h"

namespace kx::updates {

enum class InstallMode { BasicUi, Quiet, Passive };

// "basicUi", "quiet" or "passive".
std::optional<InstallMode> parse_install_mode(std::string_view text);

struct UpdaterConfig {
  std::vector<url::Url> endpoints;  // templates (placeholders survive parsing percent-encoded)
  std::string pubkey;               // base64 of a minisign public-key file
  InstallMode install_mode = InstallMode::Passive;
  std::vector<std::string> installer_args;
  bool dangerous_insecure_transport_protocol = false;
  bool require_signed_version = false;
  bool allow_downgrades = false;
  Headers headers;            // sent with every update request; none in the product
  TransferSettings transfer;  // the two dangerous TLS switches live here
};

// Keys are camelCase; the kebab-case forms are accepted too (giving both is an
// error). Unknown keys are ignored. Fails on wrong types, an endpoint that is
// not a URL, an unknown install mode or a missing pubkey.
Result<UpdaterConfig> parse_updater_config(const nlohmann::json& updater_section);

// The product's settings from the build configuration.
Result<UpdaterConfig> product_updater_config();

}  // namespace kx::updates
