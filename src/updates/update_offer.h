#pragma once

#include <optional>
#include <string>

#include "updates/request_scope.h"
#include "updates/transfer_settings.h"

namespace kx::updates {

// A newer version the server offers, with everything downloading and
// installing it needs.
struct UpdateOffer {
  std::string version;  // semantic-version form, without leading "v"
  std::string current_version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string download_url;
  RequestScope download_scope;  // the update server that sent the manifest
  std::string signature;        // base64 of a minisign signature file

  TransferSettings transfer;

  std::string pubkey;
  bool require_signed_version = true;  // see VerifyOptions
};

}  // namespace kx::updates
