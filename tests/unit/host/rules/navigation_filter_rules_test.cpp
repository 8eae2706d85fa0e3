#include "host/rules/navigation_filter_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <regex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kx::host {
namespace {

constexpr std::array<std::string_view, 2> kLocal{"http://127.0.0.1:47613",
                                                 "korvexa-app://korvexa.localhost"};
constexpr std::array<std::string_view, 2> kHttps{"https://app.korvexa.nl",
                                                 "korvexa-app://korvexa.localhost"};
constexpr std::array<std::string_view, 1> kIpv6{"http://[::1]:8080"};

url::Url parse_or_die(std::string_view text) {
  auto u = url::parse(text);
  if (!u) throw std::runtime_error("test URL does not parse: " + std::string(text));
  return *u;
}

// What WebKit does with the list for a top-frame document: the last rule that
// matches decides, a block is lifted by a later ignore-previous-rules. The
// url-filter expressions are run as ECMAScript, whose syntax WebKit's subset
// follows, so an escape that is missing or wrong shows here.
bool list_admits(const nlohmann::json& rules, const std::string& href) {
  bool blocked = false;
  for (const auto& rule : rules) {
    const std::regex filter(rule["trigger"]["url-filter"].get<std::string>(),
                            std::regex::ECMAScript);
    if (!std::regex_search(href, filter)) continue;
    blocked = rule["action"]["type"] == "block";
  }
  return !blocked;
}

struct Case {
  std::span<const std::string_view> origins;
  const char* url;
  bool admitted;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.url << " against " << c.origins.front();
}

class TopFrameRule : public ::testing::TestWithParam<Case> {};

TEST_P(TopFrameRule, ListAndMatcherAgree) {
  const Case& c = GetParam();
  const url::Url u = parse_or_die(c.url);
  EXPECT_EQ(top_frame_admits(u, c.origins), c.admitted);
  const auto rules = nlohmann::json::parse(top_frame_rule_list(c.origins));
  // WebKit matches the URL as it serialises it, which is the standard's href.
  EXPECT_EQ(list_admits(rules, u.href()), c.admitted) << u.href();
}

INSTANTIATE_TEST_SUITE_P(
    Table, TopFrameRule,
    ::testing::Values(
        // The application, any path; the built-in pages.
        Case{kLocal, "http://127.0.0.1:47613/", true},
        Case{kLocal, "http://127.0.0.1:47613/dashboard?x=1#y", true},
        Case{kHttps, "https://app.korvexa.nl/a/b", true},
        Case{kHttps, "https://APP.korvexa.nl:443/", true},
        Case{kLocal, "korvexa-app://korvexa.localhost/index.html?offline=1", true},
        // No request to anybody.
        Case{kLocal, "about:blank", true}, Case{kLocal, "data:text/html,x", true},
        // Blob documents of the application and the built-in pages; another
        // origin's blob would be that site's page in the application's place.
        Case{kLocal, "blob:http://127.0.0.1:47613/4d2c5e0f", true},
        Case{kHttps, "blob:https://app.korvexa.nl/4d2c5e0f", true},
        Case{kHttps, "blob:korvexa-app://korvexa.localhost/4d2c5e0f", true},
        Case{kLocal, "blob:https://evil.example/4d2c5e0f", false},
        Case{kLocal, "blob:http://127.0.0.1:4761/4d2c5e0f", false},
        Case{kLocal, "blob:http://127.0.0.1:476130/4d2c5e0f", false},
        Case{kHttps, "blob:https://elders.korvexa.nl/4d2c5e0f", false},
        Case{kHttps, "blob:http://app.korvexa.nl/4d2c5e0f", false},
        Case{kHttps, "blob:https://app.korvexa.nl.evil.example/4d2c5e0f", false},
        Case{kHttps, "blob:https://app.korvexa.nl@evil.example/4d2c5e0f", false},
        Case{kHttps, "blob:korvexa-app://other.localhost/4d2c5e0f", false},
        Case{kHttps, "blob:null/4d2c5e0f", false},
        // Another port, another host, another scheme, a
        // sub-domain: the "/" after the origin keeps them all out.
        Case{kLocal, "http://127.0.0.1:4761/", false},
        Case{kLocal, "http://127.0.0.2:47613/", false},
        Case{kLocal, "http://localhost:47613/", false},
        Case{kHttps, "http://app.korvexa.nl/", false},
        Case{kHttps, "https://app.korvexa.nl:8443/", false},
        Case{kHttps, "https://app.korvexa.nl.evil.example/", false},
        Case{kHttps, "https://www.app.korvexa.nl/", false},
        Case{kHttps, "https://evil.example/https://app.korvexa.nl/", false},
        Case{kHttps, "https://evil.example/?https://app.korvexa.nl/", false},
        // A dot in the origin is a dot, not any character.
        Case{kLocal, "http://127a0a0a1:47613/", false},
        Case{kHttps, "https://appXkorvexa.nl/", false},
        // Credentials put text between scheme and host: such an address stays
        // out (the shell itself never makes one).
        Case{kHttps, "https://user@app.korvexa.nl/", false},
        // Only the built-in host under the built-in scheme.
        Case{kLocal, "korvexa-app://other.localhost/index.html", false},
        Case{kLocal, "ftp://127.0.0.1:47613/", false}, Case{kLocal, "file:///etc/hostname", false},
        Case{kLocal, "mailto:info@example.org", false},
        // Brackets of an IPv6 host are literal.
        Case{kIpv6, "http://[::1]:8080/x", true}, Case{kIpv6, "http://[::2]:8080/x", false},
        Case{kIpv6, "http://[::1]:8081/x", false}));

TEST(PopupRule, ShowsOnlyBlobDocumentsOfTheOwnOrigins) {
  for (const char* own :
       {"blob:https://app.korvexa.nl/4d2c5e0f", "blob:korvexa-app://korvexa.localhost/4d2c5e0f"}) {
    EXPECT_TRUE(popup_admits(parse_or_die(own), kHttps)) << own;
  }
  for (const char* other :
       {// The application's and the built-in pages stay in the main window.
        "https://app.korvexa.nl/dashboard", "korvexa-app://korvexa.localhost/index.html",
        // Another origin's blob, and look-alikes.
        "blob:https://elders.korvexa.nl/4d2c5e0f", "blob:https://app.korvexa.nl:8443/4d2c5e0f",
        "blob:https://app.korvexa.nl.evil.example/4d2c5e0f",
        "blob:https://app.korvexa.nl@evil.example/4d2c5e0f", "blob:null/4d2c5e0f",
        // Shown in the main window, but no pop-up needs them as its page.
        "about:blank", "data:text/html,x", "https://example.org/"}) {
    EXPECT_FALSE(popup_admits(parse_or_die(other), kHttps)) << other;
  }
}

TEST(TopFrameRuleList, EveryRuleConcernsOnlyTopFrameDocuments) {
  // Frames the application embeds, and everything else a page loads, are left alone.
  const auto rules = nlohmann::json::parse(top_frame_rule_list(kHttps));
  ASSERT_EQ(rules.size(), 7u);  // block, then two origins, two schemes and two blob origins
  EXPECT_EQ(rules[0]["action"]["type"], "block");
  EXPECT_EQ(rules[0]["trigger"]["url-filter"], ".*");
  for (std::size_t i = 1; i < rules.size(); ++i) {
    EXPECT_EQ(rules[i]["action"]["type"], "ignore-previous-rules") << i;
  }
  for (const auto& rule : rules) {
    EXPECT_EQ(rule["trigger"]["resource-type"], nlohmann::json::array({"document"}));
    EXPECT_EQ(rule["trigger"]["load-context"], nlohmann::json::array({"top-frame"}));
    EXPECT_EQ(rule["trigger"]["url-filter-is-case-sensitive"], true);
  }
  EXPECT_EQ(rules[1]["trigger"]["url-filter"], R"(^https://app\.korvexa\.nl/)");
}

TEST(TopFrameRuleList, DiffersByOrigin) {
  // The compiled list is stored under a hash of this text.
  EXPECT_NE(top_frame_rule_list(kLocal), top_frame_rule_list(kHttps));
}

TEST(UrlFilterLiteral, EscapesEveryOperator) {
  EXPECT_EQ(url_filter_literal(R"(a.b*c+d?e^f$g(h)i[j]k{l}m|n\o)"),
            R"(a\.b\*c\+d\?e\^f\$g\(h\)i\[j\]k\{l\}m\|n\\o)");
  EXPECT_EQ(url_filter_literal("http://127.0.0.1:8080/-_~"), R"(http://127\.0\.0\.1:8080/-_~)");
}

}  // namespace
}  // namespace kx::host
