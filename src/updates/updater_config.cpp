#include "updates/updater_config.h"

#include <nlohmann/json.hpp>

#include "common/build_identity.h"
#include "updates/settings_members.h"

namespace kx::updates {
namespace {

using nlohmann::json;

Result<void> read_bool(const json& object, std::string_view camel, std::string_view kebab,
                       bool& out) {
  auto m = find_setting(object, camel, kebab);
  if (!m) return fail(m.error());
  if (!*m) return {};
  if (!(*m)->is_boolean())
    return fail("updater setting " + std::string(camel) + " is not a boolean");
  out = (*m)->get<bool>();
  return {};
}

}  // namespace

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
  const std::string_view endpoint = build::update_endpoint();
  auto parsed = url::parse(endpoint);
  if (!parsed) return fail("updater endpoint is not a URL: " + std::string(endpoint));
  UpdaterConfig config;
  config.endpoints.push_back(std::move(*parsed));
  config.pubkey = std::string(build::update_pubkey());
  return config;
}

}  // namespace kx::updates
