#include "updates/updater_config.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/build_identity.h"
#include "korvexa/build_config.h"
#include "updates/update_check.h"

namespace kx::updates {
namespace {

using nlohmann::json;

UpdaterIdentity windows_identity(std::string kind = "nsis") {
  return UpdaterIdentity{*parse_semver("0.1.1"), "windows", "x86_64", kind, "Korvexa", {}};
}

TEST(UpdaterConfig, DefaultsWhenOnlyRequiredKeysAreGiven) {
  auto config = parse_updater_config(json{{"pubkey", "key"}});
  ASSERT_TRUE(config) << config.error();
  EXPECT_TRUE(config->endpoints.empty());
  EXPECT_EQ(config->pubkey, "key");
  EXPECT_FALSE(config->dangerous_insecure_transport_protocol);
  EXPECT_FALSE(config->transfer.accept_invalid_certs);
  EXPECT_FALSE(config->transfer.accept_invalid_hostnames);
  EXPECT_FALSE(config->require_signed_version);
  EXPECT_FALSE(config->allow_downgrades);
  EXPECT_EQ(config->transfer.connect_timeout, std::chrono::seconds(30));
  EXPECT_EQ(config->transfer.stall_timeout, std::chrono::seconds(60));
}

TEST(UpdaterConfig, ReadsCamelCaseAndKebabCaseKeys) {
  for (bool kebab : {false, true}) {
    auto k = [&](const char* camel, const char* kebab_name) { return kebab ? kebab_name : camel; };
    json section = {
        {"endpoints", {"https://u.example/a.json", "https://u.example/b/{{target}}"}},
        {"pubkey", "key"},
        {k("dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"), true},
        {k("dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs"), true},
        {k("dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames"), true},
        {k("requireSignedVersion", "require-signed-version"), true},
        {"allowDowngrades", true},
    };
    auto config = parse_updater_config(section);
    ASSERT_TRUE(config) << config.error();
    ASSERT_EQ(config->endpoints.size(), 2u);
    EXPECT_EQ(config->endpoints[0].href(), "https://u.example/a.json");
    EXPECT_TRUE(config->dangerous_insecure_transport_protocol);
    EXPECT_TRUE(config->transfer.accept_invalid_certs);
    EXPECT_TRUE(config->transfer.accept_invalid_hostnames);
    EXPECT_TRUE(config->require_signed_version);
    EXPECT_TRUE(config->allow_downgrades);
  }
}

TEST(UpdaterConfig, RejectsBadSections) {
  const json cases[] = {
      json::array(),
      json{{"endpoints", {"https://u.example/"}}},  // no pubkey
      json{{"pubkey", 5}},
      json{{"pubkey", "k"}, {"endpoints", "https://u.example/"}},
      json{{"pubkey", "k"}, {"endpoints", {"not a url"}}},
      json{{"pubkey", "k"}, {"allowDowngrades", "yes"}},
      json{{"pubkey", "k"}, {"requireSignedVersion", true}, {"require-signed-version", false}},
  };
  for (const auto& section : cases) EXPECT_FALSE(parse_updater_config(section)) << section;
}

TEST(Updater, CreationRequiresHttpsEndpointsUnlessInsecureTransportIsAllowed) {
  auto config = parse_updater_config(json{{"pubkey", "k"}});
  ASSERT_TRUE(config);
  EXPECT_FALSE(Updater::create(*config, windows_identity()));  // no endpoints

  config = parse_updater_config(
      json{{"pubkey", "k"}, {"endpoints", {"https://a.example/x", "http://b.example/x"}}});
  ASSERT_TRUE(config);
  auto refused = Updater::create(*config, windows_identity());
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("http://b.example/x"), std::string::npos);

  config->dangerous_insecure_transport_protocol = true;
  EXPECT_TRUE(Updater::create(*config, windows_identity()));
}

TEST(UpdaterConfig, ProductSettingsComeFromTheBuild) {
  auto config = product_updater_config();
  ASSERT_TRUE(config) << config.error();
  ASSERT_EQ(config->endpoints.size(), 1u);
  EXPECT_EQ(config->endpoints[0].href(),
            std::string(build::kPublicOrigin) + "/desktop/latest.json");
  EXPECT_EQ(config->endpoints[0].scheme, "https");
  EXPECT_EQ(config->pubkey, build::update_pubkey());
  EXPECT_FALSE(config->dangerous_insecure_transport_protocol);
  EXPECT_FALSE(config->transfer.accept_invalid_certs);
  EXPECT_FALSE(config->transfer.accept_invalid_hostnames);

  auto identity = product_identity({"korvexa://open/x"});
  ASSERT_TRUE(identity) << identity.error();
  EXPECT_EQ(identity->current_version.to_string(), build::version());
  EXPECT_EQ(identity->target, "linux");
  EXPECT_EQ(identity->arch, "x86_64");
  EXPECT_EQ(identity->app_name, "Korvexa");
  EXPECT_FALSE(identity->package_kind.empty());
  auto updater = create_product_updater({"korvexa://open/x"});
  ASSERT_TRUE(updater) << updater.error();
  EXPECT_EQ(updater->identity().process_args, std::vector<std::string>{"korvexa://open/x"});
}

TEST(UpdaterIdentity, PlatformKeysWithKindFirst) {
  EXPECT_EQ(platform_keys(windows_identity("nsis")),
            (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
  EXPECT_EQ(platform_keys(windows_identity("msi")),
            (std::vector<std::string>{"windows-x86_64-msi", "windows-x86_64"}));
  EXPECT_EQ(platform_keys(windows_identity("unknown")),
            (std::vector<std::string>{"windows-x86_64"}));
}

}  // namespace
}  // namespace kx::updates
