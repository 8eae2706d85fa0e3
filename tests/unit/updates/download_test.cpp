#include "updates/download.h"

#include <gtest/gtest.h>

#include "updates/fixtures/fake_http.h"
#include "updates/fixtures/minisign_tool.h"

namespace kx::updates {
namespace {

using testing::FakeHttp;

constexpr const char* kUrl = "https://d.example/Korvexa-0.2.0-installer.exe";

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    offer_.version = "0.2.0";
    offer_.download_url = kUrl;
    offer_.pubkey = key_.pubkey_base64();
    offer_.signature = key_.sign(package_);
  }
  testing::MinisignKey key_;
  const std::string package_ = "MZ the new version";
  UpdateOffer offer_;
};

TEST_F(DownloadTest, ReturnsVerifiedBytesAndAsksForOctetStream) {
  FakeHttp http;
  http.on(kUrl, {200, package_});
  auto bytes = download_update(offer_, http);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), package_);
  ASSERT_EQ(http.requests.size(), 1u);
  EXPECT_EQ(http.requests[0].headers, (Headers{{"Accept", "application/octet-stream"}}));

  offer_.headers = {{"ACCEPT", "application/x-msdownload"}};
  http.requests.clear();
  ASSERT_TRUE(download_update(offer_, http));
  EXPECT_EQ(http.requests[0].headers, offer_.headers);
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
    auto bytes = download_update(offer_, http);
    ASSERT_FALSE(bytes) << c.what;
    EXPECT_NE(bytes.error().find(c.error), std::string::npos) << c.what << ": " << bytes.error();
  }
  offer_.version = "0.3.0";
  offer_.signature = key_.sign(package_, {false, "version:0.2.0"});
  FakeHttp http;
  http.on(kUrl, {200, package_});
  EXPECT_FALSE(download_update(offer_, http));
}

}  // namespace
}  // namespace kx::updates
