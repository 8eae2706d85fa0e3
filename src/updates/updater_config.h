#pragma once

// The updater's settings, fixed for the product by the build; tests and
// benchmarks set their own (a local server, its certificate).

#include <string>
#include <vector>

#include "common/result.h"
#include "updates/transfer_settings.h"
#include "url/url.h"

namespace kx::updates {

struct UpdaterConfig {
  std::vector<url::Url> endpoints = {};  // asked in order until one answers with a release
  std::string pubkey = {};               // base64 of a minisign public-key file
  bool dangerous_insecure_transport_protocol = false;
  bool require_signed_version = true;  // see VerifyOptions
  bool allow_downgrades = false;
  TransferSettings transfer = {};  // the two dangerous TLS switches live here
};

// The product's settings from the build: its one endpoint and release key.
Result<UpdaterConfig> product_updater_config();

}  // namespace kx::updates
