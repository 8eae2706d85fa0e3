#include "updates/updater_config.h"

#include <nlohmann/json.hpp>

#include "common/build_identity.h"
#include "korvexa/build_config.h"

namespace kx::updates {
namespace {

using nlohmann::json;

// The member under its camelCase or kebab-case name; null when neither is given.
Result<const json*> member(const json& object, std::string_view camel, std::string_view kebab) {
  const json* found = nullptr;
  for (std::string_view key : {camel, kebab}) {
    if (key.empty()) continue;
    auto it = object.find(key);
    if (it == object.end()) continue;
    if (found) {
      return fail("updater setting given twice: " + std::string(camel) + " and " +
                  std::string(kebab));
    }
    found = &*it;
  }
  return found;
}

Result<void> read_bool(const json& object, std::string_view camel, std::string_view kebab,
                       bool& out) {
  auto m = member(object, camel, kebab);
  if (!m) return fail(m.error());
  if (!*m) return {};
  if (!(*m)->is_boolean())
    return fail("updater setting " + std::string(camel) + " is not a boolean");
  out = (*m)->get<bool>();
  return {};
}

Result<std::vector<std::string>> read_string_list(const json& value, std::string_view name) {
  if (!value.is_array()) return fail("updater setting " + std::string(name) + " is not a list");
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) {
      return fail("updater setting " + std::string(name) + " has an entry that is not a text");
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<void> read_windows(const json& windows, UpdaterConfig& config) {
  if (!windows.is_object()) return fail("updater setting windows is not an object");
  auto mode = member(windows, "installMode", "install-mode");
  if (!mode) return fail(mode.error());
  if (*mode) {
    if (!(*mode)->is_string()) return fail("installMode is not a text");
    auto parsed = parse_install_mode((*mode)->get<std::string>());
    if (!parsed) return fail("unknown installMode: " + (*mode)->get<std::string>());
    config.install_mode = *parsed;
  }
  auto args = member(windows, "installerArgs", "installer-args");
  if (!args) return fail(args.error());
  if (*args) {
    auto list = read_string_list(**args, "installerArgs");
    if (!list) return fail(list.error());
    config.installer_args = std::move(*list);
  }
  return {};
}

}  // namespace

std::optional<InstallMode> parse_install_mode(std::string_view text) {
  if (text == "basicUi") return InstallMode::BasicUi;
  if (text == "quiet") return InstallMode::Quiet;
  if (text == "passive") return InstallMode::Passive;
  return std::nullopt;
}

Result<UpdaterConfig> parse_updater_config(const json& section) {
  if (!section.is_object()) return fail("the updater configuration is not an object");
  UpdaterConfig config;

  if (auto it = section.find("endpoints"); it != section.end()) {
    auto list = read_string_list(*it, "endpoints");
    if (!list) return fail(list.error());
    for (const auto& text : *list) {
      auto parsed = url::parse(text);
      if (!parsed) return fail("updater endpoint is not a URL: " + text);
      config.endpoints.push_back(std::move(*parsed));
    }
  }

  auto pubkey = section.find("pubkey");
  if (pubkey == section.end()) return fail("the updater configuration has no pubkey");
  if (!pubkey->is_string()) return fail("updater setting pubkey is not a text");
  config.pubkey = pubkey->get<std::string>();

  if (auto it = section.find("windows"); it != section.end()) {
    if (auto r = read_windows(*it, config); !r) return fail(r.error());
  }

  struct Flag {
    std::string_view camel, kebab;
    bool* out;
  };
  const Flag flags[] = {
      {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol",
       &config.dangerous_insecure_transport_protocol},
      {"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs",
       &config.transfer.accept_invalid_certs},
      {"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames",
       &config.transfer.accept_invalid_hostnames},
      {"requireSignedVersion", "require-signed-version", &config.require_signed_version},
      {"allowDowngrades", "", &config.allow_downgrades},
  };
  for (const auto& flag : flags) {
    if (auto r = read_bool(section, flag.camel, flag.kebab, *flag.out); !r) return fail(r.error());
  }
  return config;
}

Result<UpdaterConfig> product_updater_config() {
  json section = {
      {"endpoints", {std::string(build::update_endpoint())}},
      {"pubkey", std::string(build::update_pubkey())},
      {"windows", {{"installMode", std::string(build::kUpdateInstallMode)}}},
  };
  return parse_updater_config(section);
}

}  // namespace kx::updates
