/*
 * These tests check which launch addresses resolve_launch_config accepts. https is allowed on any
 * host. Plain http is allowed only when the parsed host is localhost or an IPv4 loopback address.
 * Other addresses fail with one fixed rule message. Text that does not parse as an absolute URL
 * fails with a different message, with detail appended.
 */
#include "shell/launch_config.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kRuleError =
    "KORVEXA_URL moet https zijn (of http op localhost bij ontwikkelen)";

struct Accepted {
  const char* text;
  const char* href;
};

// Accepted addresses come back normalised: an empty path becomes a slash, scheme and host are
// lowercased, and a short IPv4 form is expanded.
TEST(LaunchConfig, AcceptsHttpsAnywhereAndHttpOnLocalHost) {
  const Accepted cases[] = {
      {"https://app.korvexa.nl", "https://app.korvexa.nl/"},
      {"https://app.korvexa.nl/", "https://app.korvexa.nl/"},
      {"https://example.org/app?x=1#y", "https://example.org/app?x=1#y"},
      {"http://localhost:5173", "http://localhost:5173/"},
      {"http://127.0.0.1:8080/app", "http://127.0.0.1:8080/app"},
      {"HTTP://LOCALHOST", "http://localhost/"},
      {"http://127.1", "http://127.0.0.1/"},
  };
  for (const auto& c : cases) {
    auto result = kx::shell::resolve_launch_config(c.text);
    ASSERT_TRUE(result.ok()) << c.text << ": " << result.error();
    EXPECT_EQ(result->href(), c.href) << c.text;
  }
}

// The IPv6 loopback, a .local host and localhost with a trailing dot are all refused for plain
// http. The hexadecimal form is handled inline as the one expected success.
TEST(LaunchConfig, RefusesOtherSchemesAndRemotePlainHttp) {
  for (const char* text : {"http://[::1]", "http://host.local", "http://example.org",
                           "ws://localhost", "file:///tmp/x", "ftp://x", "ftp://localhost",
                           "wss://app.korvexa.nl", "http://localhost.", "http://0x7f.1/"}) {
    auto result = kx::shell::resolve_launch_config(text);
    if (std::string_view(text) == "http://0x7f.1/") {
      // Parses to 127.0.0.1, so it is a local host.
      EXPECT_TRUE(result.ok()) << text;
      continue;
    }
    ASSERT_FALSE(result.ok()) << text;
    EXPECT_EQ(result.error(), kRuleError) << text;
  }
}

TEST(LaunchConfig, TextThatIsNoAbsoluteUrlGivesTheFirstMessage) {
  for (const char* text : {"host.example/app", "", "https://exa mple.org", "http://[::1"}) {
    auto result = kx::shell::resolve_launch_config(text);
    ASSERT_FALSE(result.ok()) << text;
    EXPECT_TRUE(result.error().starts_with("KORVEXA_URL is geen geldige URL: ")) << result.error();
    // The message must carry detail beyond the prefix, even for empty input.
    EXPECT_GT(result.error().size(), std::string("KORVEXA_URL is geen geldige URL: ").size());
  }
}

}  // namespace
