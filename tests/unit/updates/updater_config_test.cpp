/*
 * Checks the updater's settings: the defaults a caller gets without setting anything, the HTTPS
 * rule that Updater::create applies to endpoints, the product settings taken from the build
 * identity, and the order of platform keys looked up for an identity. Tests construct settings
 * directly and pass a fixed Windows identity, while the product checks read the real build values.
 */
#include "updates/updater_config.h"

#include <gtest/gtest.h>

#include "common/build_identity.h"
#include "korvexa/build_config.h"
#include "updates/minisign.h"
#include "updates/update_check.h"

namespace kx::updates {
namespace {

// A fixed identity, version 0.1.1 on windows x86_64, with a package kind that tests vary.
UpdaterIdentity windows_identity(std::string kind = "nsis") {
  return UpdaterIdentity{*parse_semver("0.1.1"), "windows", "x86_64", kind};
}

// A caller that builds its own settings, offer or verification cannot leave
// the version binding out by forgetting it.
TEST(UpdaterConfig, SafeByDefault) {
  // Every safety switch must start in its safe position, so a default-built config already demands
  // a signed version and valid TLS.
  const UpdaterConfig config;
  EXPECT_TRUE(config.require_signed_version);
  EXPECT_FALSE(config.dangerous_insecure_transport_protocol);
  EXPECT_FALSE(config.transfer.accept_invalid_certs);
  EXPECT_FALSE(config.transfer.accept_invalid_hostnames);
  EXPECT_FALSE(config.allow_downgrades);
  // Default transfer limits are 30 seconds to connect and 60 seconds without progress.
  EXPECT_EQ(config.transfer.connect_timeout, std::chrono::seconds(30));
  EXPECT_EQ(config.transfer.stall_timeout, std::chrono::seconds(60));
  EXPECT_TRUE(UpdateOffer{}.require_signed_version);
  EXPECT_TRUE(VerifyOptions{.offered_version = "0.2.0"}.require_signed_version);
}

TEST(Updater, CreationRequiresHttpsEndpointsUnlessInsecureTransportIsAllowed) {
  // The key text is not validated here; only the endpoints decide whether creation succeeds.
  UpdaterConfig config{.pubkey = "k"};
  // An empty endpoint list is refused.
  EXPECT_FALSE(Updater::create(config, windows_identity()));  // no endpoints

  config.endpoints = {*url::parse("https://a.example/x"), *url::parse("http://b.example/x")};
  auto refused = Updater::create(config, windows_identity());
  ASSERT_FALSE(refused);
  // One plain HTTP endpoint among HTTPS ones fails creation, and the error names that endpoint.
  EXPECT_NE(refused.error().find("http://b.example/x"), std::string::npos);

  config.dangerous_insecure_transport_protocol = true;
  // The dangerous switch alone lets the same list through.
  EXPECT_TRUE(Updater::create(config, windows_identity()));
}

TEST(UpdaterConfig, ProductSettingsComeFromTheBuild) {
  auto config = product_updater_config();
  ASSERT_TRUE(config) << config.error();
  ASSERT_EQ(config->endpoints.size(), 1u);
  // The single endpoint is the build's public origin plus "/desktop/latest.json".
  EXPECT_EQ(config->endpoints[0].href(),
            std::string(build::kPublicOrigin) + "/desktop/latest.json");
  EXPECT_EQ(config->endpoints[0].scheme, "https");
  EXPECT_EQ(config->pubkey, build::update_pubkey());
  EXPECT_FALSE(config->dangerous_insecure_transport_protocol);
  EXPECT_FALSE(config->transfer.accept_invalid_certs);
  EXPECT_FALSE(config->transfer.accept_invalid_hostnames);
  EXPECT_TRUE(config->require_signed_version);

  auto identity = product_identity();
  ASSERT_TRUE(identity) << identity.error();
  EXPECT_EQ(identity->current_version.to_string(), build::version());
  EXPECT_EQ(identity->target, "linux");
  EXPECT_EQ(identity->arch, "x86_64");
  EXPECT_FALSE(identity->package_kind.empty());
  auto updater = create_product_updater();
  ASSERT_TRUE(updater) << updater.error();
  // The updater made from product settings keeps the signed-version requirement.
  EXPECT_TRUE(updater->config().require_signed_version);
}

TEST(UpdaterIdentity, PlatformKeysWithKindFirst) {
  // A known package kind gives a kind-specific key ahead of the generic one; an unknown kind gives
  // only the generic key.
  EXPECT_EQ(platform_keys(windows_identity("nsis")),
            (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
  EXPECT_EQ(platform_keys(windows_identity("msi")),
            (std::vector<std::string>{"windows-x86_64-msi", "windows-x86_64"}));
  EXPECT_EQ(platform_keys(windows_identity("unknown")),
            (std::vector<std::string>{"windows-x86_64"}));
}

}  // namespace
}  // namespace kx::updates
