#include "shell/new_window_policy.h"

#include <gtest/gtest.h>

#include "shell/desktop_shell.h"
#include "support/fake_host.h"
#include "support/test_urls.h"

namespace kx::shell {
namespace {

using testing::FakeHost;
using testing::parse_or_die;

struct Case {
  const char* url;
  bool allow;
  bool open;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.url;
}

constexpr const char* kBase = "https://app.korvexa.nl/";

// The decision a case's two columns describe.
host::UrlDecision decision(bool allow, bool open) {
  if (allow) return host::UrlDecision::Allow;
  return open ? host::UrlDecision::OpenInBrowser : host::UrlDecision::Ignore;
}

class NewWindowRule : public ::testing::TestWithParam<Case> {};

TEST_P(NewWindowRule, Decides) {
  const Case& c = GetParam();
  EXPECT_EQ(decide_new_window(parse_or_die(c.url), parse_or_die(kBase)), decision(c.allow, c.open));
}

INSTANTIATE_TEST_SUITE_P(
    Table, NewWindowRule,
    ::testing::Values(
        // Documents the application or a built-in page made in memory.
        Case{"blob:https://app.korvexa.nl/0b7f6a1e-2c3d-4e5f-8a9b-0c1d2e3f4a5b", true, false},
        Case{"blob:korvexa-app://korvexa.localhost/0b7f6a1e", true, false},
        // Another origin's blob is that site's page: no window for it, and being
        // no web address it does not go to the browser either.
        Case{"blob:https://elders.korvexa.nl/0b7f6a1e", false, false},
        Case{"blob:https://evil.example/0b7f6a1e", false, false},
        Case{"blob:http://app.korvexa.nl/0b7f6a1e", false, false},
        Case{"blob:https://app.korvexa.nl:8443/0b7f6a1e", false, false},
        Case{"blob:https://app.korvexa.nl@evil.example/0b7f6a1e", false, false},
        Case{"blob:korvexa-app://other.localhost/0b7f6a1e", false, false},
        Case{"blob:null/0b7f6a1e", false, false}, Case{"blob:about:blank", false, false},
        // The application's own pages leave for the browser too.
        Case{"https://app.korvexa.nl/dashboard/2", false, true},
        Case{"https://example.org/", false, true}, Case{"http://example.org/", false, true},
        Case{"mailto:a@example.org", false, true}, Case{"tel:0201234567", false, true},
        // Shown by the navigation policy, but never in a new window.
        Case{"about:blank", false, false}, Case{"data:text/html,x", false, false},
        Case{"javascript:void(0)", false, false},
        Case{"korvexa-app://korvexa.localhost/index.html", false, false},
        Case{"file:///tmp/x", false, false}, Case{"ftp://example.org/", false, false}));

TEST(NewWindowHandler, TheMainWindowDecidesByTheRuleAndOpensNothingItself) {
  FakeHost host;
  DesktopShell shell(host, parse_or_die(kBase));
  ASSERT_TRUE(shell.ready({}).ok());
  const auto& decide = host.window("main").spec.on_new_window;
  using D = host::UrlDecision;
  EXPECT_EQ(decide(parse_or_die("https://app.korvexa.nl/dashboard")), D::OpenInBrowser);
  EXPECT_EQ(decide(parse_or_die("data:text/html,x")), D::Ignore);
  EXPECT_EQ(decide(parse_or_die("blob:https://app.korvexa.nl/0b7f6a1e")), D::Allow);
  EXPECT_EQ(decide(parse_or_die("blob:https://evil.example/0b7f6a1e")), D::Ignore);
  EXPECT_TRUE(host.opened().empty());
}

}  // namespace
}  // namespace kx::shell
