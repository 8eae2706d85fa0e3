#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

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
  nlohmann::json raw_manifest;

  Headers headers;  // the configured request headers
  TransferSettings transfer;

  std::string pubkey;
  bool require_signed_version = false;

  // For an installer that replaces the shell and starts it again: the name of
  // its files and the arguments it hands on. The installer's mode and extra
  // arguments are its own settings (updates/windows/installer_settings.h).
  std::vector<std::string> process_args;
  std::string app_name;
  bool relaunch = true;
};

}  // namespace kx::updates
