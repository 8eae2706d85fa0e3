#include "updates/request_scope.h"

#include <gtest/gtest.h>

namespace kx::updates {
namespace {

TEST(RequestScope, FromTheEndpoint) {
  struct Case {
    const char* endpoint;
    bool plain_http;
    const char* host;  // nullptr: refused
    std::uint16_t port;
  };
  const Case cases[] = {
      {"https://Updates.Example/desktop/latest.json", false, "updates.example", 443},
      {"https://updates.example:8443/latest.json", false, "updates.example", 8443},
      {"https://[::1]/latest.json", false, "[::1]", 443},
      {"http://updates.example/latest.json", true, "updates.example", 80},
      // Plain http only with the dangerous setting; nothing else ever.
      {"http://updates.example/latest.json", false, nullptr, 0},
      {"file:///etc/latest.json", true, nullptr, 0},
      {"ftp://updates.example/latest.json", true, nullptr, 0},
  };
  for (const auto& c : cases) {
    auto scope = request_scope(*url::parse(c.endpoint), c.plain_http);
    ASSERT_EQ(bool(scope), c.host != nullptr) << c.endpoint;
    if (!scope) continue;
    EXPECT_EQ(scope->host, c.host) << c.endpoint;
    EXPECT_EQ(scope->port, c.port) << c.endpoint;
    EXPECT_EQ(scope->allow_plain_http, c.plain_http) << c.endpoint;
  }
}

TEST(RequestScope, WhereARequestOrRedirectMayGo) {
  const RequestScope https{"updates.example", 443, false};
  const RequestScope plain{"updates.example", 80, true};
  struct Case {
    const char* url;
    const RequestScope& scope;
    bool allowed;
  };
  const Case cases[] = {
      {"https://updates.example/desktop/k.tar.gz", https, true},
      {"https://UPDATES.example:443/k.tar.gz?x=1#f", https, true},
      {"https://user:pw@updates.example/k.tar.gz", https, true},
      // Plain http, even to the same host, leaves the content to anyone on the way.
      {"http://updates.example/k.tar.gz", https, false},
      {"http://updates.example:443/k.tar.gz", https, false},
      // Another host, a loopback or LAN address, another port: another server.
      {"https://cdn.example/k.tar.gz", https, false},
      {"https://updates.example.evil.example/k.tar.gz", https, false},
      {"https://127.0.0.1/k.tar.gz", https, false},
      {"https://192.168.1.10/k.tar.gz", https, false},
      {"https://[::1]/k.tar.gz", https, false},
      {"https://updates.example:8443/k.tar.gz", https, false},
      // Tricks a second parser might read differently all end on the same host or fail.
      {"https://updates.example@127.0.0.1/k.tar.gz", https, false},
      {"https://127.0.0.1\\@updates.example/k.tar.gz", https, false},
      {"https://updates.example%2e/k.tar.gz", https, false},
      {"not a url", https, false},
      {"file:///k.tar.gz", plain, false},
      // The dangerous setting allows plain http, still to the same server only.
      {"http://updates.example/k.tar.gz", plain, true},
      {"http://127.0.0.1/k.tar.gz", plain, false},
      {"https://updates.example/k.tar.gz", plain, false},  // port 443, not 80
      // No scope: nothing at all.
      {"https://updates.example/k.tar.gz", RequestScope{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bool(check_url(c.url, c.scope)), c.allowed) << c.url;
  }
  // libcurl's reading of an address goes through the same rule.
  EXPECT_TRUE(check_target({"HTTPS", "Updates.Example", 443}, https));
  EXPECT_FALSE(check_target({"https", "updates.example", 80}, https));
}

}  // namespace
}  // namespace kx::updates
