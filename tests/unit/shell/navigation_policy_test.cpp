/*
 * Checks the rule that decides where a top-level navigation goes (`Allow`, `OpenInBrowser` or
 * `Ignore`) against a base address. It also checks the main window's `on_navigation` handler that
 * `ready()` installs, and the scheme filter used before handing an address to the system. Each
 * table row gives a base, a target and two flags, and `decision()` turns the flags into the
 * expected `UrlDecision`. The handler only returns decisions, and opening is left to the host.
 */
#include "shell/navigation_policy.h"

#include <gtest/gtest.h>

#include "shell/desktop_shell.h"
#include "shell/system_opener.h"
#include "support/fake_host.h"
#include "support/test_urls.h"

namespace kx::shell {
namespace {

using testing::FakeHost;
using testing::parse_or_die;

// When `allow` is true, `open` is ignored.
struct Case {
  const char* base;
  const char* url;
  bool allow;
  bool open;
};

// GoogleTest calls this to print a row in failure messages instead of dumping raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.url << " against " << c.base;
}

// The decision a case's two columns describe.
host::UrlDecision decision(bool allow, bool open) {
  // This maps the row's flags: `allow` gives `Allow`, otherwise `open` picks `OpenInBrowser` over
  // `Ignore`.
  if (allow) return host::UrlDecision::Allow;
  return open ? host::UrlDecision::OpenInBrowser : host::UrlDecision::Ignore;
}

class NavigationRule : public ::testing::TestWithParam<Case> {};

TEST_P(NavigationRule, DecidesAndHandsOver) {
  const Case& c = GetParam();
  EXPECT_EQ(decide_navigation(parse_or_die(c.url), parse_or_die(c.base)),
            decision(c.allow, c.open));
}

// The two bases cover an `https` origin on its default port and a local `http` server on an
// explicit port, so scheme and port differences can be shown for both.
constexpr const char* kHttps = "https://app.korvexa.nl/";
constexpr const char* kLocal = "http://127.0.0.1:8080/";

// Rows are grouped by outcome. A `blob:` address is allowed only when its inner origin is the
// base's or the built-in one, and it is otherwise ignored rather than sent to the browser.
INSTANTIATE_TEST_SUITE_P(
    Table, NavigationRule,
    ::testing::Values(
        // The application itself, any path, default port written or not.
        Case{kHttps, "https://app.korvexa.nl/dashboard?x=1#y", true, false},
        Case{kHttps, "https://APP.korvexa.nl:443/a/b", true, false},
        Case{kHttps, "https://user:pw@app.korvexa.nl/", true, false},
        Case{kLocal, "http://127.0.0.1:8080/dashboard", true, false},
        // Built-in pages: own scheme, and the reserved host over http(s); a port
        // names another origin (a local server on the reserved name).
        Case{kHttps, "korvexa-app://korvexa.localhost/index.html?offline=1&to=%2F", true, false},
        Case{kHttps, "http://korvexa.localhost/index.html", true, false},
        Case{kHttps, "https://korvexa.localhost:9/x", false, true},
        Case{kHttps, "korvexa-app://other.localhost/index.html", false, false},
        Case{kHttps, "http://sub.korvexa.localhost/", false, true},
        // Addresses without remote content.
        Case{kHttps, "about:blank", true, false}, Case{kHttps, "about:srcdoc", true, false},
        Case{kHttps, "data:text/html,<p>x</p>", true, false},
        // A blob: document has the origin of the page that made it: the
        // application's and the built-in pages' show, another site's never (it
        // would be that site's page in the application's place), and being no
        // web address it does not go to the browser either.
        Case{kHttps, "blob:https://app.korvexa.nl/4d2c5e0f-1a7b-4c53-9e1d-0f6a2b3c4d5e", true,
             false},
        Case{kHttps, "blob:https://APP.korvexa.nl:443/4d2c5e0f", true, false},
        Case{kLocal, "blob:http://127.0.0.1:8080/4d2c5e0f", true, false},
        Case{kHttps, "blob:korvexa-app://korvexa.localhost/4d2c5e0f", true, false},
        Case{kHttps, "blob:https://evil.example/4d2c5e0f", false, false},
        Case{kHttps, "blob:https://elders.korvexa.nl/4d2c5e0f", false, false},
        Case{kHttps, "blob:https://korvexa.nl/4d2c5e0f", false, false},
        Case{kHttps, "blob:http://app.korvexa.nl/4d2c5e0f", false, false},
        Case{kHttps, "blob:https://app.korvexa.nl:8443/4d2c5e0f", false, false},
        Case{kHttps, "blob:https://app.korvexa.nl.evil.example/4d2c5e0f", false, false},
        Case{kHttps, "blob:https://app.korvexa.nl@evil.example/4d2c5e0f", false, false},
        Case{kLocal, "blob:http://localhost:8080/4d2c5e0f", false, false},
        Case{kHttps, "blob:korvexa-app://other.localhost/4d2c5e0f", false, false},
        Case{kHttps, "blob:korvexa-app://korvexa.localhost:1/4d2c5e0f", false, false},
        Case{kHttps, "blob:null/4d2c5e0f", false, false},
        Case{kHttps, "blob:about:blank", false, false}, Case{kHttps, "blob:", false, false},
        // Other origins go to the browser.
        Case{kHttps, "https://example.org/", false, true},
        Case{kHttps, "http://app.korvexa.nl/", false, true},
        Case{kHttps, "https://app.korvexa.nl:8443/", false, true},
        Case{kHttps, "https://www.app.korvexa.nl/", false, true},
        Case{kHttps, "https://korvexa.nl/", false, true},
        Case{kLocal, "http://localhost:8080/", false, true},
        Case{kLocal, "http://127.0.0.1:8081/", false, true},
        Case{kLocal, "https://127.0.0.1:8080/", false, true},
        Case{kHttps, "mailto:support@korvexa.nl", false, true},
        Case{kHttps, "tel:+31201234567", false, true},
        // Refused and nothing opens.
        Case{kHttps, "ftp://app.korvexa.nl/file", false, false},
        Case{kHttps, "file:///etc/passwd", false, false},
        Case{kHttps, "javascript:alert(1)", false, false},
        Case{kHttps, "otherapp://open?x=1", false, false},
        Case{kHttps, "korvexa://open/dashboard", false, false}));

// The handler keeps the base given at construction. Quotes, semicolons and spaces in an address do
// not change the decision.
TEST(NavigationHandler, TheMainWindowDecidesByTheRuleAndOpensNothingItself) {
  FakeHost host;
  url::Url base = parse_or_die(kHttps);
  DesktopShell shell(host, base);
  ASSERT_TRUE(shell.ready({}).ok());
  // Later decisions still treat the original origin as the application, so the shell does not
  // follow later changes to this variable.
  base = parse_or_die("https://example.org/");
  const auto& decide = host.window("main").spec.on_navigation;
  using D = host::UrlDecision;
  EXPECT_EQ(decide(parse_or_die("https://app.korvexa.nl/facturen")), D::Allow);
  EXPECT_EQ(decide(parse_or_die("https://example.org/a'b;c?q=\"x y\"")), D::OpenInBrowser);
  EXPECT_EQ(decide(parse_or_die("mailto:\"a b\";c@example.org?subject=x y")), D::OpenInBrowser);
  EXPECT_EQ(decide(parse_or_die("ftp://example.org/")), D::Ignore);
  EXPECT_EQ(decide(parse_or_die("file:///tmp/x")), D::Ignore);
  // Deciding `OpenInBrowser` does not open anything by itself.
  EXPECT_TRUE(host.opened().empty());
}

// The scheme check is exact and case-sensitive, so `HTTP` and an empty scheme are refused.
TEST(SystemOpener, OpensOnlyWebMailAndPhoneSchemes) {
  for (const char* s : {"tel", "http", "https", "mailto"}) EXPECT_TRUE(system_opener_accepts(s));
  for (const char* s : {"ftp", "file", "data", "blob", "about", "javascript", "HTTP", "korvexa",
                        "korvexa-app", "sms", ""}) {
    EXPECT_FALSE(system_opener_accepts(s)) << s;
  }
  FakeHost host;
  // The `file:` address is dropped without a call, and the `tel:` address is passed on with its
  // spaces intact, so exactly one open is recorded.
  open_with_system(host, parse_or_die("file:///etc/passwd"));
  open_with_system(host, parse_or_die("tel:+31 20 123"));
  ASSERT_EQ(host.opened().size(), 1u);
  EXPECT_EQ(host.opened()[0], "tel:+31 20 123");
}

}  // namespace
}  // namespace kx::shell
