// The updater against a real https server: libcurl, OpenSSL and the system CA
// store, inside private namespaces set up by run_net_tests.sh.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "updates/curl_http_client.h"
#include "updates/download.h"
#include "updates/fixtures/minisign_tool.h"
#include "updates/fixtures/temp_dir.h"
#include "updates/fixtures/zip_writer.h"
#include "updates/update_check.h"
#include "updates/windows/installer_install.h"

namespace kx::updates {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::bytes_of;
using testing::MinisignKey;
using Strings = std::vector<std::string>;

// Reads a variable that the surrounding script must set. When it is missing, the
// std::runtime_error thrown from SetUp is reported by gtest as a failure of the test, instead of
// the test running against no server.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) throw std::runtime_error(std::string(name) + " is not set: run via run_net_tests.sh");
  return value;
}

class NetTest : public testing::TwoKeysTest {
 protected:
  // The server answers files under root_ and appends each request to log_. Truncating the log here
  // means requests() sees only this test's traffic.
  void SetUp() override {
    root_ = env("KX_NET_ROOT");
    log_ = env("KX_NET_LOG");
    base_ = "https://" + env("KX_NET_HOST");
    std::ofstream(log_, std::ios::trunc).close();
  }

  // No slash is inserted, so path must begin with "/".
  std::string url(const std::string& path) const { return base_ + path; }
  // Where a check against this server lets its package be fetched from.
  RequestScope scope() const { return {env("KX_NET_HOST"), 443, false}; }
  // Same host over plain http, used only with the insecure transport setting.
  std::string plain_url(const std::string& path) const {
    return "http://" + env("KX_NET_HOST") + path;
  }

  // The file is written under the server root, with parent directories created, so "pkg/k.exe" is
  // answered at "/pkg/k.exe" as the tests here use it.
  void serve(const std::string& name, const std::string& content) const {
    fs::create_directories((root_ / name).parent_path());
    testing::write_file(root_ / name, content);
  }

  // The request log: one JSON object per request, in order.
  std::vector<json> requests() const {
    // json::parse throws on a malformed line, so a torn or partial log line surfaces as an
    // exception rather than being skipped.
    std::vector<json> out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
  }
  Strings paths() const {
    Strings out;
    for (const auto& r : requests()) out.push_back(r.at("path"));
    return out;
  }

  // Builds an Updater with key_'s public key and the given endpoints. Each endpoint is
  // dereferenced straight from url::parse, so every endpoint must be a valid URL. The identity is
  // version 0.1.1 on x86_64. target and kind pick the manifest's platform key, such as
  // "windows-x86_64" or "windows-x86_64-nsis".
  Updater updater(Strings endpoints, std::string target = "windows", std::string kind = "nsis",
                  std::chrono::seconds stall = std::chrono::seconds(60)) const {
    UpdaterConfig config{.pubkey = key_->pubkey_base64()};
    for (const auto& text : endpoints) config.endpoints.push_back(*url::parse(text));
    config.transfer.stall_timeout = stall;
    UpdaterIdentity identity{*parse_semver("0.1.1"), std::move(target), "x86_64", std::move(kind)};
    auto u = Updater::create(std::move(config), std::move(identity));
    EXPECT_TRUE(u) << u.error();
    return std::move(*u);
  }

  // The manifest has one platform entry, "windows-x86_64", which matches the default identity that
  // updater() builds. The entry points at url(package_path) with the given signature.
  std::string manifest(const std::string& version, const std::string& package_path,
                       const std::string& signature) const {
    return json{
        {"version", version},
        {"pub_date", "2024-05-01T12:00:00Z"},
        {"platforms", {{"windows-x86_64", {{"url", url(package_path)}, {"signature", signature}}}}}}
        .dump();
  }

  fs::path root_;
  fs::path log_;
  std::string base_;
  // The real libcurl client, shared by every request in a test. Packages are written under
  // downloads_.
  CurlHttpClient http_;
  testing::TempDir downloads_;
};

// sign's options here are {false, trusted comment}. The case names further down show that true
// means the legacy signature and false the prehashed one. The "version:0.2.0" in the comment must
// match the offered version.
TEST_F(NetTest, CheckAndDownloadOverVerifiedTls) {
  const std::string package = "MZ installer over https";
  serve("pkg/k.exe", package);
  serve("latest.json",
        manifest("0.2.0", "/pkg/k.exe", key_->sign(package, {false, "version:0.2.0"})));

  auto offer = check_for_update(updater({url("/latest.json")}), http_);
  ASSERT_TRUE(offer) << offer.error();
  ASSERT_TRUE(*offer);
  EXPECT_EQ((*offer)->version, "0.2.0");
  EXPECT_EQ((*offer)->download_url, url("/pkg/k.exe"));

  auto bytes = download_update(**offer, http_, downloads_.path());
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(std::string(bytes->bytes().begin(), bytes->bytes().end()), package);

  auto log = requests();
  // Exactly two requests are expected: one for the manifest and one for the package, with no
  // retries.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].at("accept"), "application/json");
  EXPECT_EQ(log[1].at("accept"), "application/octet-stream");
  // The user agent carries the identity's version 0.1.1 and not the offered one.
  for (const auto& r : log) EXPECT_EQ(r.at("user_agent"), "korvexa-updater/0.1.1");
}

// The expected paths are what the server logged, so an endpoint that fails at TLS before any
// request, like wrong_host, never appears. A 204 or an HTML answer ends the walk. A 500, TLS
// failures and a manifest with a repeated "version" member move on to the next endpoint. Redirects
// are followed only to the same host over https, and that rule is checked again at every hop.
TEST_F(NetTest, EndpointSequence) {
  const std::string package = "MZ";
  serve("good.json", manifest("0.2.0", "/pkg.exe", key_->sign(package, {false, "version:0.2.0"})));
  serve("dup.json", R"({"version":"0.2.0","version":"0.2.1","url":"https://x/","signature":"s"})");
  const std::string wrong_host = "https://wrong.korvexa.test/good.json";
  struct Case {
    const char* what;
    Strings endpoints;
    Strings asked;
    enum { NoUpdate, Offer, Error } outcome;
  };
  const Case cases[] = {
      {"204 stops", {url("/status/204"), url("/good.json")}, {"/status/204"}, Case::NoUpdate},
      {"500 asks the next",
       {url("/status/500"), url("/good.json")},
       {"/status/500", "/good.json"},
       Case::Offer},
      {"HTML fails at once", {url("/html"), url("/good.json")}, {"/html"}, Case::Error},
      {"duplicate member asks the next",
       {url("/dup.json"), url("/good.json")},
       {"/dup.json", "/good.json"},
       Case::Offer},
      // The certificate does not name this host: a TLS failure, so the next endpoint.
      {"TLS host mismatch asks the next",
       {wrong_host, url("/good.json")},
       {"/good.json"},
       Case::Offer},
      {"only failures", {wrong_host, url("/status/404")}, {"/status/404"}, Case::Error},
      {"redirect is followed",
       {url("/redirect?to=/good.json")},
       {"/redirect?to=/good.json", "/good.json"},
       Case::Offer},
      {"redirect to plain http is refused",
       {url("/redirect?to=http://updates.korvexa.test/good.json")},
       {"/redirect?to=http://updates.korvexa.test/good.json"},
       Case::Error},
      // The mirror's certificate is valid: only the updater's rule keeps it off.
      {"redirect to another host is refused",
       {url("/redirect?to=https://mirror.korvexa.test/good.json")},
       {"/redirect?to=https://mirror.korvexa.test/good.json"},
       Case::Error},
      {"a redirect through the same host to another is refused",
       {url("/redirect?to=%2Fredirect%3Fto%3Dhttps%3A%2F%2Fmirror.korvexa.test%2Fgood.json")},
       {"/redirect?to=%2Fredirect%3Fto%3Dhttps%3A%2F%2Fmirror.korvexa.test%2Fgood.json",
        "/redirect?to=https://mirror.korvexa.test/good.json"},
       Case::Error},
  };
  for (const auto& c : cases) {
    // Truncated for each case, so paths() holds only this case's requests.
    std::ofstream(log_, std::ios::trunc).close();
    auto result = check_for_update(updater(c.endpoints), http_);
    EXPECT_EQ(paths(), c.asked) << c.what;
    switch (c.outcome) {
      case Case::NoUpdate:
        EXPECT_TRUE(result && !*result) << c.what;
        break;
      case Case::Offer:
        EXPECT_TRUE(result && *result) << c.what << ": " << (result ? "" : result.error());
        break;
      case Case::Error:
        EXPECT_FALSE(result) << c.what;
        break;
    }
  }
}

// Every case overwrites m.json. Only the check runs here, so the placeholder signature "s" is
// never verified. A version equal to 0.1.1 or lower gives no update. A "v" prefix and "name" in
// place of "version" are accepted. A platforms entry wins over a top-level url. The kind-specific
// key wins over the plain one, and the plain key serves a kind that has no entry of its own.
TEST_F(NetTest, ManifestRulesThroughTheServer) {
  auto entry = [&](const std::string& path) {
    return json{{"url", url(path)}, {"signature", "s"}};
  };
  struct Case {
    const char* what;
    json manifest;
    std::string kind;
    std::optional<std::string> url;  // nullopt: no update
  };
  const Case cases[] = {
      {"equal version without our key",
       {{"version", "0.1.1"}, {"platforms", {{"linux-x86_64", entry("/l")}}}},
       "nsis",
       std::nullopt},
      {"v-prefixed",
       {{"version", "v0.2.0"}, {"url", url("/d")}, {"signature", "s"}},
       "nsis",
       url("/d")},
      {"lower version",
       {{"version", "0.1.0"}, {"url", url("/d")}, {"signature", "s"}},
       "nsis",
       std::nullopt},
      {"platforms win over url",
       {{"version", "0.2.0"},
        {"url", url("/top")},
        {"signature", "s"},
        {"platforms", {{"windows-x86_64", entry("/p")}}}},
       "nsis",
       url("/p")},
      {"kind first",
       {{"version", "0.2.0"},
        {"platforms",
         {{"windows-x86_64", entry("/plain")}, {"windows-x86_64-nsis", entry("/nsis")}}}},
       "nsis",
       url("/nsis")},
      {"unknown kind uses the plain key",
       {{"version", "0.2.0"},
        {"platforms",
         {{"windows-x86_64", entry("/plain")}, {"windows-x86_64-nsis", entry("/nsis")}}}},
       "unknown",
       url("/plain")},
      {"name alias",
       {{"name", "0.2.0"}, {"url", url("/d")}, {"signature", "s"}},
       "nsis",
       url("/d")},
  };
  for (const auto& c : cases) {
    serve("m.json", c.manifest.dump());
    auto result = check_for_update(updater({url("/m.json")}, "windows", c.kind), http_);
    ASSERT_TRUE(result) << c.what << ": " << result.error();
    ASSERT_EQ(result->has_value(), c.url.has_value()) << c.what;
    if (c.url) {
      EXPECT_EQ((*result)->download_url, *c.url) << c.what;
    }
  }
}

TEST_F(NetTest, DownloadVerificationFailures) {
  const std::string package = "MZ signed bytes";
  serve("p.exe", package);
  serve("tampered.exe", package + "?");
  // A fresh manifest is served before each download. If the check yields no offer, offer_for
  // throws, which fails the test.
  auto offer_for = [&](const std::string& path, const std::string& signature) {
    serve("m.json", manifest("0.2.0", path, signature));
    auto offer = check_for_update(updater({url("/m.json")}), http_);
    if (!offer || !*offer) throw std::runtime_error("the check found no offer");
    return **offer;
  };
  auto tampered_comment = testing::signature_lines(key_->sign(package, {false, "version:0.2.0"}));
  tampered_comment[2] = "trusted comment: version:0.2.0\tnote:changed";
  struct Case {
    const char* what;
    std::string path, signature, error;
  };
  const Case cases[] = {
      {"legacy Ed ok", "/p.exe", key_->sign(package, {true, "version:0.2.0"}), ""},
      {"prehashed ED ok", "/p.exe", key_->sign(package, {false, "version:0.2.0"}), ""},
      {"tampered package", "/tampered.exe", key_->sign(package), "signature is invalid"},
      {"tampered trusted comment", "/p.exe", testing::signature_from_lines(tampered_comment),
       "trusted comment's signature"},
      {"other key", "/p.exe", other_key_->sign(package), "another key"},
      {"other version", "/p.exe", key_->sign(package, {false, "version:0.3.0"}), "not 0.2.0"},
      {"missing package", "/status/404", key_->sign(package), "HTTP status 404"},
  };
  for (const auto& c : cases) {
    auto bytes = download_update(offer_for(c.path, c.signature), http_, downloads_.path());
    if (c.error.empty()) {
      EXPECT_TRUE(bytes) << c.what << ": " << bytes.error();
    } else {
      ASSERT_FALSE(bytes) << c.what;
      // Errors are matched by substring, so each case pins only the distinctive part of the
      // message.
      EXPECT_NE(bytes.error().find(c.error), std::string::npos) << c.what << ": " << bytes.error();
    }
  }
}

// The manifest names the package's address: it is fetched only from the
// manifest's own server, over https, redirects included, although a plain
// http server and a mirror with a valid certificate are there to answer.
TEST_F(NetTest, PackageStaysOnTheUpdateServer) {
  const std::string package = "MZ only from the update server";
  const std::string signature = key_->sign(package, {false, "version:0.2.0"});
  serve("p.exe", package);
  const std::string plain = "http://updates.korvexa.test/p.exe";
  const std::string mirror = "https://mirror.korvexa.test/p.exe";
  struct Case {
    const char* what;
    std::string package_url;
    Strings asked;  // after the manifest
    bool downloaded;
  };
  // An empty asked list means the address was refused before any request was sent. The loopback
  // address is refused even over https, because its host is not the update server's.
  const Case cases[] = {
      {"same server", url("/p.exe"), {"/p.exe"}, true},
      {"same server through a redirect",
       url("/redirect?to=/p.exe"),
       {"/redirect?to=/p.exe", "/p.exe"},
       true},
      {"plain http", plain, {}, false},
      {"another host", mirror, {}, false},
      {"a loopback address", "https://127.0.0.1/p.exe", {}, false},
      {"redirect to plain http", url("/redirect?to=" + plain), {"/redirect?to=" + plain}, false},
      {"redirect to another host",
       url("/redirect?to=" + mirror),
       {"/redirect?to=" + mirror},
       false},
  };
  for (const auto& c : cases) {
    auto listed = json::parse(manifest("0.2.0", "/unused", signature));
    listed["platforms"]["windows-x86_64"]["url"] = c.package_url;
    serve("m.json", listed.dump());
    auto offer = check_for_update(updater({url("/m.json")}), http_);
    ASSERT_TRUE(offer && *offer) << c.what;
    // Truncated after the check, so paths() and the TLS check below cover only the download's
    // requests.
    std::ofstream(log_, std::ios::trunc).close();
    auto bytes = download_update(**offer, http_, downloads_.path());
    EXPECT_EQ(bool(bytes), c.downloaded) << c.what << ": " << (bytes ? "" : bytes.error());
    EXPECT_EQ(paths(), c.asked) << c.what;
    for (const auto& r : requests()) EXPECT_TRUE(r.at("tls").get<bool>()) << c.what;
  }

  // With the dangerous transport setting an http update server's package may
  // be http too, still on that server only.
  UpdaterConfig config{.endpoints = {*url::parse(plain_url("/m.json"))},
                       .pubkey = key_->pubkey_base64(),
                       .dangerous_insecure_transport_protocol = true};
  // Reuses a normal updater's identity with an http endpoint. The package may then come over http
  // from that same host only. Both http on another host and the https address of the update server
  // are refused.
  auto insecure = Updater::create(std::move(config), updater({url("/m.json")}).identity());
  ASSERT_TRUE(insecure) << insecure.error();
  for (const auto& [package_url, downloaded] :
       std::vector<std::pair<std::string, bool>>{{plain_url("/p.exe"), true},
                                                 {"http://mirror.korvexa.test/p.exe", false},
                                                 {url("/p.exe"), false}}) {
    auto listed = json::parse(manifest("0.2.0", "/unused", signature));
    listed["platforms"]["windows-x86_64"]["url"] = package_url;
    serve("m.json", listed.dump());
    auto offer = check_for_update(*insecure, http_);
    ASSERT_TRUE(offer && *offer) << package_url;
    auto bytes = download_update(**offer, http_, downloads_.path());
    EXPECT_EQ(bool(bytes), downloaded) << package_url << ": " << (bytes ? "" : bytes.error());
  }
}

// A hang would end at the test's own time-out: no clock is read here.
TEST_F(NetTest, StalledServerFailsInsteadOfHanging) {
  // The stall limit is set to two seconds so that /stall ends quickly and counts as a network
  // failure, which lets /status/204 answer with no update.
  auto result = check_for_update(
      updater({url("/stall"), url("/status/204")}, "windows", "nsis", std::chrono::seconds(2)),
      http_);
  // The stalled endpoint counts as a network failure, so the next one answers.
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(*result);
  EXPECT_EQ(paths(), (Strings{"/stall", "/status/204"}));

  // A hand-built offer needs download_scope, here the test host with port 443. Otherwise the
  // package address would not pass the same-server rule.
  UpdateOffer offer;
  offer.version = "0.2.0";
  offer.download_url = url("/stall");
  offer.download_scope = scope();
  offer.pubkey = key_->pubkey_base64();
  offer.signature = key_->sign("MZ");
  offer.transfer.stall_timeout = std::chrono::seconds(2);
  auto bytes = download_update(offer, http_, downloads_.path());
  ASSERT_FALSE(bytes);
  EXPECT_NE(bytes.error().find("download failed"), std::string::npos) << bytes.error();
}

// Every 2xx body is bounded, in memory (a manifest) or in a file (a package):
// by the request's limit and by its own Content-Length, announced or not.
TEST_F(NetTest, BodiesPastTheirLimitsAreRefused) {
  // 9 << 20 is 9437184 bytes, well over the 1048576-byte manifest limit and the 1 << 20 package
  // limit used below.
  const std::string big(9 << 20, 'k');  // more than two of the buffer's blocks
  serve("p.bin", "MZ" + big);
  serve("big.bin", big);
  const std::string package_signature = key_->sign("MZ" + big, {false, "version:0.2.0"});
  auto offer_for = [&](const std::string& path) {
    UpdateOffer offer;
    offer.version = "0.2.0";
    offer.download_url = url(path);
    offer.download_scope = scope();
    offer.pubkey = key_->pubkey_base64();
    offer.signature = package_signature;
    return offer;
  };

  // Without a Content-Length the package arrives whole and verified.
  auto whole = download_update(offer_for("/p.bin?chunked=1"), http_, downloads_.path());
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(std::string(whole->bytes().begin(), whole->bytes().end()), "MZ" + big);

  struct Case {
    const char* what;
    std::string path;
    bool manifest;              // else the package
    std::uint64_t package_max;  // the package's size limit
    std::string error;
  };
  // Read from a default TransferSettings, so the cases follow whatever the code's default is.
  // "/bytes?size=2&length=10000000000" announces 10000000000 bytes but sends 2, so it is refused
  // from the header alone ("more than"). Bodies without a length are refused while counting
  // ("larger than").
  const std::uint64_t kDefault = TransferSettings{}.package.max_body_bytes;
  const Case cases[] = {
      {"manifest past 1 MiB without a length", "/big.bin?chunked=1", true, kDefault,
       "larger than the 1048576 bytes allowed"},
      {"manifest past 1 MiB with its length", "/big.bin", true, kDefault,
       "more than the 1048576 bytes allowed"},
      {"package past its limit without a length", "/p.bin?chunked=1", false, 1 << 20,
       "larger than the 1048576 bytes allowed"},
      {"package announcing more than the default limit", "/bytes?size=2&length=10000000000", false,
       kDefault, "more than the " + std::to_string(kDefault) + " bytes allowed"},
      {"chunked body longer than its Content-Length", "/p.bin?chunked=1&length=1000", false,
       kDefault, "longer than its Content-Length of 1000 bytes"},
  };
  for (const auto& c : cases) {
    // A default Result<void> is a success, and it becomes a failure only when the call fails, so
    // the ASSERT_FALSE requires every case to be refused.
    Result<void> outcome;
    if (c.manifest) {
      auto checked = check_for_update(updater({url(c.path)}), http_);
      if (!checked) outcome = fail(checked.error());
    } else {
      auto offer = offer_for(c.path);
      offer.transfer.package.max_body_bytes = c.package_max;
      auto bytes = download_update(offer, http_, downloads_.path());
      if (!bytes) outcome = fail(bytes.error());
    }
    ASSERT_FALSE(outcome) << c.what;
    EXPECT_NE(outcome.error().find(c.error), std::string::npos)
        << c.what << ": " << outcome.error();
  }
}

// AddressSanitizer keeps up to 256 MiB of freed memory resident, to catch a use
// after free, so the resident memory says nothing about where a body went. This
// executable runs with no such quarantine (an ASAN_OPTIONS setting still wins):
// a use after free is caught only until the memory is handed out again.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=0"; }
#endif

// The resident memory of this process, from the kernel's own count.
std::uint64_t resident_bytes() {
  // A line reads like "VmRSS:  20480 kB". Dropping the six-character prefix leaves " 20480 kB",
  // which std::stoull reads as 20480 by skipping the spaces and stopping at " kB", so the result
  // is 20480*1024 = 20971520 bytes. Without the line it returns 0.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

// A hostile server sends an endless package body without a length. It goes to
// a file, not to memory: the process grows by no more than a few MiB while
// the package cap is reached, and the file is gone afterwards.
TEST_F(NetTest, EndlessPackageBodyStreamsToDiskUntilTheCap) {
  UpdateOffer offer;
  offer.version = "0.2.0";
  offer.pubkey = key_->pubkey_base64();
  offer.signature = key_->sign("MZ");
  offer.download_scope = scope();
  // One transfer first, so what TLS and the CA store take once is counted idle.
  offer.download_url = url("/bytes?size=2");
  // Its failure is asserted, but only the memory it leaves behind matters here.
  ASSERT_FALSE(download_update(offer, http_, downloads_.path()));

  offer.download_url = url("/bytes?size=5000000000&chunked=1");
  const std::uint64_t cap = TransferSettings{}.package.max_body_bytes;
  // Requiring a cap of at least 400 MiB makes the 16 MiB growth bound meaningful: a body held in
  // memory would pass it many times over before the cap.
  ASSERT_GE(cap, std::uint64_t{400} << 20);
  const std::uint64_t idle = resident_bytes();
  std::atomic<bool> done{false};
  Result<Package> bytes = fail("not run");
  // The download runs on its own thread while this one samples resident memory every 10 ms. done
  // is atomic because both threads touch it. bytes is read only after join.
  std::thread download([&] {
    bytes = download_update(offer, http_, downloads_.path());
    done = true;
  });
  // peak starts at idle, so peak - idle cannot underflow.
  std::uint64_t peak = idle;
  while (!done) {
    peak = std::max(peak, resident_bytes());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  download.join();
  ASSERT_FALSE(bytes);
  EXPECT_NE(bytes.error().find("larger than the " + std::to_string(cap) + " bytes allowed"),
            std::string::npos)
      << bytes.error();
  EXPECT_LT(peak - idle, std::uint64_t{16} << 20) << "idle " << idle << ", peak " << peak;
  // An empty directory shows the partial file was removed once the cap was hit.
  EXPECT_TRUE(fs::is_empty(downloads_.path()));
}

// A server that sends a byte every half second never trips the stall limit;
// the time limit of the whole request ends it.
TEST_F(NetTest, TricklingServerEndsAtTheTimeLimit) {
  // A stall limit of 3 s is longer than the half-second gaps, so only the 2 s time limit can end
  // the request. The config is copied and an Updater re-created because the limit is changed after
  // creation.
  auto trickled = updater({url("/trickle")}, "windows", "nsis", std::chrono::seconds(3));
  UpdaterConfig config = trickled.config();
  config.transfer.manifest.time_limit = std::chrono::seconds(2);
  auto limited = Updater::create(config, trickled.identity());
  ASSERT_TRUE(limited) << limited.error();
  auto checked = check_for_update(*limited, http_);
  ASSERT_FALSE(checked);
  EXPECT_NE(checked.error().find("time limit"), std::string::npos) << checked.error();

  UpdateOffer offer;
  offer.version = "0.2.0";
  offer.download_url = url("/trickle");
  offer.download_scope = scope();
  offer.pubkey = key_->pubkey_base64();
  offer.signature = key_->sign("MZ");
  offer.transfer.stall_timeout = std::chrono::seconds(3);
  offer.transfer.package.time_limit = std::chrono::seconds(2);
  auto bytes = download_update(offer, http_, downloads_.path());
  ASSERT_FALSE(bytes);
  EXPECT_NE(bytes.error().find("time limit"), std::string::npos) << bytes.error();
}

// Check, download and install end to end for the Windows identity, up to the
// launcher, with a ZIP package.
TEST_F(NetTest, FullUpdateUpToTheLauncher) {
  // The signature covers the ZIP's bytes, and the installer inside it is what gets launched.
  const std::string zip = testing::make_zip({{"Korvexa-setup.exe", "MZ real installer bytes"}});
  serve("Korvexa.zip", zip);
  serve("latest.json",
        manifest("0.2.0", "/Korvexa.zip", key_->sign(zip, {false, "version:0.2.0"})));
  auto offer = check_for_update(updater({url("/latest.json")}), http_);
  ASSERT_TRUE(offer && *offer);
  auto bytes = download_update(**offer, http_, downloads_.path());
  ASSERT_TRUE(bytes) << bytes.error();

  // Records the command instead of starting a process, and reports success.
  struct Launcher final : windows::InstallerLauncher {
    Result<void> launch(const windows::InstallerCommand& c) override {
      command = c;
      return {};
    }
    windows::InstallerCommand command;
  } launcher;
  testing::TempDir temp;
  int exit_status = -1;
  auto settings = windows::product_installer_settings();
  ASSERT_TRUE(settings) << settings.error();
  // The hooks replace exit, environment and process arguments, so the test process survives.
  // exit_status starts at -1 so that 0 proves exit_process was called. The process argument
  // reaches the installer quoted after "/ARGS".
  auto r = windows::install_with_installer(
      **offer, *settings, bytes->bytes(),
      windows::InstallerHooks{.launcher = launcher,
                              .before_exit = [] {},
                              .exit_process = [&](int s) { exit_status = s; },
                              .read_env = [](std::string_view) { return std::nullopt; },
                              .temp_folder = temp.path(),
                              .app_name = "Korvexa",
                              .process_args = {"korvexa://open/facturen"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(exit_status, 0);
  EXPECT_EQ(fs::path(launcher.command.program).filename(), "Korvexa-setup.exe");
  EXPECT_EQ(launcher.command.args,
            (Strings{"/P", "/UPDATE", "/R", "/ARGS", "\"korvexa://open/facturen\""}));
  // Shows the installer was extracted from the ZIP into a file with the entry's exact bytes.
  EXPECT_EQ(testing::read_file(launcher.command.program), "MZ real installer bytes");
}

}  // namespace
}  // namespace kx::updates
