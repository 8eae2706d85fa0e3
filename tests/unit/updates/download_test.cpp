#include "updates/download.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "updates/fixtures/fake_http.h"
#include "updates/fixtures/minisign_tool.h"
#include "updates/fixtures/temp_dir.h"
#include "updates/update_check.h"

namespace kx::updates {
namespace {

using testing::FakeHttp;

constexpr const char* kUrl = "https://d.example/Korvexa-0.2.0-installer.exe";

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    offer_.version = "0.2.0";
    offer_.download_url = kUrl;
    offer_.download_scope = {"d.example", 443, false};
    offer_.pubkey = key_.pubkey_base64();
    offer_.signature = key_.sign(package_, {false, "timestamp:1\tversion:0.2.0"});
  }
  testing::MinisignKey key_;
  const std::string package_ = "MZ the new version";
  UpdateOffer offer_;
  testing::TempDir downloads_;
};

TEST_F(DownloadTest, ReturnsVerifiedBytesAndAsksForOctetStream) {
  FakeHttp http;
  http.on(kUrl, {200, package_});
  auto bytes = download_update(offer_, http, downloads_.path());
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(std::string(bytes->bytes().begin(), bytes->bytes().end()), package_);
  // Held in a file without a name: nothing to find or to clean up.
  EXPECT_TRUE(std::filesystem::is_empty(downloads_.path()));
  ASSERT_EQ(http.requests.size(), 1u);
  EXPECT_EQ(http.requests[0].headers, (Headers{{"Accept", "application/octet-stream"}}));
}

TEST_F(DownloadTest, Failures) {
  struct Case {
    const char* what;
    std::optional<FakeHttp::Answer> answer;
    const char* error;
  };
  const Case cases[] = {
      {"network", std::nullopt, "could not connect"},
      {"status", FakeHttp::Answer{404, package_}, "HTTP status 404"},
      {"tampered", FakeHttp::Answer{200, package_ + "!"}, "verification failed"},
  };
  for (const auto& c : cases) {
    FakeHttp http;
    if (c.answer) http.on(kUrl, *c.answer);
    auto bytes = download_update(offer_, http, downloads_.path());
    ASSERT_FALSE(bytes) << c.what;
    EXPECT_NE(bytes.error().find(c.error), std::string::npos) << c.what << ": " << bytes.error();
    EXPECT_TRUE(std::filesystem::is_empty(downloads_.path())) << c.what;
  }
  offer_.version = "0.3.0";
  offer_.signature = key_.sign(package_, {false, "version:0.2.0"});
  FakeHttp http;
  http.on(kUrl, {200, package_});
  EXPECT_FALSE(download_update(offer_, http, downloads_.path()));
}

// The manifest names the package's address; it may not send the download
// anywhere its own request could not have gone. Refused before any request.
TEST_F(DownloadTest, PackageOutsideTheUpdateServerIsNotRequested) {
  struct Case {
    const char* url;
    RequestScope scope;
    bool allowed;
  };
  const RequestScope https_server{"d.example", 443, false};
  const RequestScope plain_allowed{"d.example", 80, true};
  const Case cases[] = {
      {"http://d.example/Korvexa-0.2.0-installer.exe", https_server, false},
      {"https://other.example/Korvexa-0.2.0-installer.exe", https_server, false},
      {"https://127.0.0.1/Korvexa-0.2.0-installer.exe", https_server, false},
      {"https://d.example:8443/Korvexa-0.2.0-installer.exe", https_server, false},
      {"ftp://d.example/Korvexa-0.2.0-installer.exe", plain_allowed, false},
      // Only the dangerous transport setting lets an http server's package be http.
      {"http://d.example/Korvexa-0.2.0-installer.exe", plain_allowed, true},
      {"https://D.EXAMPLE:443/Korvexa-0.2.0-installer.exe", https_server, true},
      // No scope (an offer not made by a check): nothing is fetched.
      {kUrl, RequestScope{}, false},
  };
  for (const auto& c : cases) {
    FakeHttp http;
    http.on(c.url, {200, package_});
    offer_.download_url = c.url;
    offer_.download_scope = c.scope;
    auto bytes = download_update(offer_, http, downloads_.path());
    EXPECT_EQ(bool(bytes), c.allowed) << c.url << ": " << (bytes ? "" : bytes.error());
    if (!c.allowed) {
      EXPECT_TRUE(http.requests.empty()) << c.url;
      EXPECT_NE(bytes.error().find("download refused"), std::string::npos) << bytes.error();
    }
  }
}

// Whoever controls the manifest must not be able to pass off a package that
// was signed without a version (an old release, say) as the offered one: the
// product's updater, with only its release key swapped for a throw-away one,
// takes a package only when its trusted comment names the offered version.
TEST_F(DownloadTest, ProductUpdaterRequiresTheOfferedVersionInTheSignature) {
  auto product = create_product_updater();
  ASSERT_TRUE(product) << product.error();
  UpdaterConfig config = product->config();
  config.pubkey = key_.pubkey_base64();
  auto updater = Updater::create(std::move(config), product->identity());
  ASSERT_TRUE(updater) << updater.error();
  const std::string endpoint = updater->config().endpoints.at(0).href();
  const std::string package_url = url::parse("k.tar.gz", updater->config().endpoints.at(0))->href();

  struct Case {
    std::optional<std::string> trusted_comment;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {std::nullopt, "names no version"},
      {"timestamp:1\tfile:k.tar.gz", "names no version"},
      {"version:0.0.1", "not 99.0.0"},
      {"version:99.0.0", nullptr},
      {"file:k.tar.gz\tversion:v99.0.0", nullptr},
  };
  for (const auto& c : cases) {
    FakeHttp http;
    http.on(endpoint,
            {200, nlohmann::json{{"version", "99.0.0"},
                                 {"url", package_url},
                                 {"signature", key_.sign(package_, {false, c.trusted_comment})}}
                      .dump()});
    http.on(package_url, {200, package_});
    auto offer = check_for_update(*updater, http);
    ASSERT_TRUE(offer && *offer) << (offer ? "no update" : offer.error());
    auto bytes = download_update(**offer, http, downloads_.path());
    const std::string what = c.trusted_comment.value_or("minisign's default comment");
    if (!c.error) {
      EXPECT_TRUE(bytes) << what << ": " << bytes.error();
    } else {
      ASSERT_FALSE(bytes) << what;
      EXPECT_NE(bytes.error().find(c.error), std::string::npos) << what << ": " << bytes.error();
    }
  }
}

}  // namespace
}  // namespace kx::updates
