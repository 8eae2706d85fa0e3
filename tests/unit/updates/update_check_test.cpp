/*
 * Drives check_for_update against FakeHttp. An Updater is built from endpoint URLs, the key
 * "PUBKEY" and a windows x86_64 identity at 0.1.1, and it asks the endpoints in order for a
 * manifest. The result is an error, no update, or an UpdateOffer that holds the chosen package,
 * the manifest's details, the current version, the key and the request scope of the answering
 * endpoint. Cases cover which answers end the sequence, which move on to the next endpoint, which
 * error text is kept, and the version rule.
 */
#include "updates/update_check.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "updates/fixtures/fake_http.h"

namespace kx::updates {
namespace {

using testing::FakeHttp;
using Strings = std::vector<std::string>;

constexpr const char* kA = "https://a.example/latest.json";
constexpr const char* kB = "https://b.example/latest.json";

// Holds both the plain and the nsis key, so the offer shows that the kind-specific package was
// chosen.
constexpr const char* kValid =
    R"({"version":"0.2.0","notes":"Nieuw","pub_date":"2024-05-01T12:00:00Z",
  "platforms":{"windows-x86_64":{"url":"https://d.example/plain.exe","signature":"sig-plain"},
               "windows-x86_64-nsis":{"url":"https://d.example/nsis.exe","signature":"sig-nsis"}}})";

// Parses each endpoint, expects creation to succeed and moves the Updater out of the result.
Updater make_updater(Strings endpoints, std::string kind = "nsis", bool allow_downgrades = false) {
  UpdaterConfig config{.pubkey = "PUBKEY", .allow_downgrades = allow_downgrades};
  for (const auto& text : endpoints) config.endpoints.push_back(*url::parse(text));
  UpdaterIdentity identity{*parse_semver("0.1.1"), "windows", "x86_64", kind};
  auto updater = Updater::create(std::move(config), std::move(identity));
  EXPECT_TRUE(updater) << updater.error();
  return std::move(*updater);
}

TEST(UpdateCheck, OfferCarriesManifestPackageAndIdentity) {
  FakeHttp http;
  http.on(kA, {200, kValid});
  auto result = check_for_update(make_updater({kA}), http);
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(*result);
  const UpdateOffer& offer = **result;
  EXPECT_EQ(offer.version, "0.2.0");
  EXPECT_EQ(offer.current_version, "0.1.1");
  EXPECT_EQ(offer.notes, "Nieuw");
  EXPECT_EQ(offer.pub_date, "2024-05-01T12:00:00Z");
  EXPECT_EQ(offer.download_url, "https://d.example/nsis.exe");
  EXPECT_EQ(offer.signature, "sig-nsis");
  EXPECT_EQ(offer.pubkey, "PUBKEY");
  EXPECT_TRUE(offer.require_signed_version);

  ASSERT_EQ(http.requests.size(), 1u);
  // The manifest request sends only an Accept header asking for JSON.
  EXPECT_EQ(http.requests[0].headers, (Headers{{"Accept", "application/json"}}));
  // The manifest's request and the package's stay with the endpoint's server.
  const RequestScope a{"a.example", 443, false};
  EXPECT_EQ(http.requests[0].scope.host, a.host);
  EXPECT_EQ(http.requests[0].scope.port, a.port);
  EXPECT_FALSE(http.requests[0].scope.allow_plain_http);
  EXPECT_EQ(offer.download_scope.host, a.host);
  EXPECT_EQ(offer.download_scope.port, a.port);
  EXPECT_FALSE(offer.download_scope.allow_plain_http);
}

// Traced: 204 means no update and stops. A non-2xx, including 302, a network error or a JSON
// manifest that fails validation moves on to B. A 200 with a non-JSON body fails at once, and the
// first valid manifest ends the sequence.
TEST(UpdateCheck, EndpointSequence) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, FakeHttp::Answer>> answers;  // missing: network error
    Strings asked;
    enum { NoUpdate, Offer, Error } outcome;
  };
  const Case cases[] = {
      {"204 stops without asking the next",
       {{kA, {204, ""}}, {kB, {200, kValid}}},
       {kA},
       Case::NoUpdate},
      {"500 asks the next", {{kA, {500, "oops"}}, {kB, {200, kValid}}}, {kA, kB}, Case::Offer},
      {"network error asks the next", {{kB, {200, kValid}}}, {kA, kB}, Case::Offer},
      {"HTML with 200 fails at once",
       {{kA, {200, "<html>hi</html>"}}, {kB, {200, kValid}}},
       {kA},
       Case::Error},
      {"invalid manifest asks the next",
       {{kA, {200, R"({"version":"0.2.0","version":"0.3.0"})"}}, {kB, {200, kValid}}},
       {kA, kB},
       Case::Offer},
      {"first valid manifest stops", {{kA, {200, kValid}}, {kB, {200, kValid}}}, {kA}, Case::Offer},
      {"all non-2xx fails", {{kA, {404, ""}}, {kB, {302, ""}}}, {kA, kB}, Case::Error},
      {"all network errors fail", {}, {kA, kB}, Case::Error},
      {"invalid then non-2xx fails", {{kA, {200, "{}"}}, {kB, {503, ""}}}, {kA, kB}, Case::Error},
  };
  for (const auto& c : cases) {
    FakeHttp http;
    for (const auto& [url, answer] : c.answers) http.on(url, answer);
    // A fresh FakeHttp per case keeps the request log separate, and http.urls() lists the asked
    // URLs in order.
    auto result = check_for_update(make_updater({kA, kB}), http);
    EXPECT_EQ(http.urls(), c.asked) << c.what;
    switch (c.outcome) {
      case Case::NoUpdate:
        EXPECT_TRUE(result && !*result) << c.what;
        break;
      case Case::Offer:
        EXPECT_TRUE(result && *result) << c.what;
        break;
      case Case::Error:
        EXPECT_FALSE(result) << c.what;
        break;
    }
  }
}

TEST(UpdateCheck, ErrorTextIsTheLastRememberedOne) {
  FakeHttp http;
  // A is unanswered, a network error, and B's manifest has a version but no url or signature. The
  // error names B's invalid manifest, the last failure remembered.
  http.on(kB, {200, R"({"name":"0.2.0"})"});
  auto result = check_for_update(make_updater({kA, kB}), http);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("invalid manifest from https://b.example"), std::string::npos)
      << result.error();

  FakeHttp refusing;
  refusing.on(kA, {404, ""});
  result = check_for_update(make_updater({kA}), refusing);
  ASSERT_FALSE(result);
  // When only non-2xx answers came, the generic message is returned.
  EXPECT_EQ(result.error(), "no update endpoint answered with a valid release");
}

TEST(UpdateCheck, NewerThanRule) {
  struct Case {
    const char* manifest;
    bool allow_downgrades;
    bool offer;
  };
  // Traced: an equal 0.1.1 gives no offer before any package is looked for, and 0.1.1+1 and
  // 0.1.2-rc.1 are newer. 0.1.0 is offered only with downgrades, and 0.1.1 never is.
  const Case cases[] = {
      // Equal version: no update, even without this platform's key.
      {R"({"version":"0.1.1","platforms":{"linux-x86_64":{"url":"https://d.example/k","signature":"s"}}})",
       false, false},
      {R"({"version":"v0.2.0","url":"https://d.example/k","signature":"s"})", false, true},
      {R"({"version":"0.1.0","url":"https://d.example/k","signature":"s"})", false, false},
      {R"({"version":"0.1.0","url":"https://d.example/k","signature":"s"})", true, true},
      {R"({"version":"0.1.1+1","url":"https://d.example/k","signature":"s"})", false, true},
      {R"({"version":"0.1.1","url":"https://d.example/k","signature":"s"})", true, false},
      {R"({"version":"0.1.2-rc.1","url":"https://d.example/k","signature":"s"})", false, true},
  };
  for (const auto& c : cases) {
    FakeHttp http;
    http.on(kA, {200, c.manifest});
    auto result = check_for_update(make_updater({kA}, "nsis", c.allow_downgrades), http);
    ASSERT_TRUE(result) << c.manifest << ": " << result.error();
    EXPECT_EQ(result->has_value(), c.offer) << c.manifest;
  }
}

TEST(UpdateCheck, NewerVersionWithoutThisPlatformFails) {
  FakeHttp http;
  http.on(
      kA,
      {200,
       R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://d.example/k","signature":"s"}}})"});
  // The version is newer but no package matches, so this is an error naming the missing key, not a
  // "no update" result.
  auto result = check_for_update(make_updater({kA}), http);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("windows-x86_64"), std::string::npos) << result.error();
}

}  // namespace
}  // namespace kx::updates
