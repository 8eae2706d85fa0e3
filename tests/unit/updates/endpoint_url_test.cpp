#include "updates/endpoint_url.h"

#include <gtest/gtest.h>

namespace kx::updates {
namespace {

UpdaterIdentity identity() {
  return UpdaterIdentity{*parse_semver("0.1.1"), "windows", "x86_64", "nsis", "Korvexa", {}};
}

TEST(EndpointTemplate, ReplacesPercentEncodedThenPlainPlaceholders) {
  EXPECT_EQ(
      fill_endpoint_template("https://u.example/%7B%7Btarget%7D%7D/{{arch}}/{{current_version}}"
                             "?k=%7B%7Bbundle_type%7D%7D&v={{current_version}}",
                             identity()),
      "https://u.example/windows/x86_64/0.1.1?k=nsis&v=0.1.1");
  // Percent-encoded forms go first, so a plain placeholder never survives as
  // half of an encoded one and every occurrence is replaced.
  EXPECT_EQ(fill_endpoint_template("{{target}}{{target}}%7B%7Barch%7D%7D", identity()),
            "windowswindowsx86_64");
  EXPECT_EQ(fill_endpoint_template("https://u.example/latest.json", identity()),
            "https://u.example/latest.json");
}

TEST(EndpointTemplate, ParsedTemplatesKeepTheirPlaceholders) {
  // The URL parser percent-encodes braces in paths but not in queries; both come out filled.
  auto configured =
      url::parse("https://u.example/{{target}}/{{arch}}/latest.json?v={{current_version}}");
  ASSERT_TRUE(configured);
  auto url = endpoint_url(*configured, identity());
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->href(), "https://u.example/windows/x86_64/latest.json?v=0.1.1");
}

TEST(EndpointTemplate, FailsWhenTheFilledTextIsNoUrl) {
  auto configured = url::parse("https://{{target}}x.example/");
  ASSERT_TRUE(configured);  // braces are allowed in hosts
  UpdaterIdentity odd = identity();
  odd.target = "bad host";
  EXPECT_FALSE(endpoint_url(*configured, odd));
}

}  // namespace
}  // namespace kx::updates
