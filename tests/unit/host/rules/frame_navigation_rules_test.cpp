#include "host/rules/frame_navigation_rules.h"

#include <gtest/gtest.h>

namespace kx::host {
namespace {

url::Url parsed(const char* text) {
  return url::parse(text).value();
}

url::Origin origin(const char* text) {
  return url::origin_of(parsed(text));
}

TEST(InitiatorOf, TheOriginTheRefererNames) {
  // What WebKit sends: the whole address, or only the origin and "/".
  ASSERT_TRUE(initiator_of("https://app.korvexa.nl/dashboard?x=1"));
  EXPECT_TRUE(initiator_of("https://app.korvexa.nl/dashboard?x=1")
                  ->same_origin(origin("https://app.korvexa.nl")));
  EXPECT_TRUE(
      initiator_of("https://elders.korvexa.nl/")->same_origin(origin("https://elders.korvexa.nl")));
  // Withheld, unreadable or opaque: nobody known.
  for (const char* none : {"", "geen adres", "data:text/html,x", "about:blank"}) {
    EXPECT_FALSE(initiator_of(none)) << none;
  }
}

TEST(MayNavigateTop, AnotherOriginOnlyOnTheUsersActivation) {
  const url::Origin app = origin("https://app.korvexa.nl");
  struct Case {
    const char* why;
    const char* initiator;  // nullptr: no referrer
    bool gesture;
    bool allowed;
  };
  const Case cases[] = {
      // The top document moves itself, with or without a click.
      {"own page", "https://app.korvexa.nl/dashboard", false, true},
      {"own page on a click", "https://app.korvexa.nl/", true, true},
      // Frames of another origin: the same site, another site, another port or
      // scheme of the same host.
      {"same site", "https://elders.korvexa.nl/", false, false},
      {"another site", "https://aanvaller.example/", false, false},
      {"another port", "https://app.korvexa.nl:8443/", false, false},
      {"plain http", "http://app.korvexa.nl/", false, false},
      {"a clicked link in a frame", "https://elders.korvexa.nl/", true, true},
      // A document that withholds its referrer is nobody known: a click only.
      {"no referrer", nullptr, false, false},
      {"no referrer, clicked", nullptr, true, true},
  };
  for (const Case& c : cases) {
    const auto initiator = c.initiator ? initiator_of(c.initiator) : std::nullopt;
    EXPECT_EQ(may_navigate_top(initiator, app, c.gesture), c.allowed) << c.why;
  }
  // An opaque top (about:blank, data:) is moved by nobody without a click.
  EXPECT_FALSE(may_navigate_top(initiator_of("https://app.korvexa.nl/"),
                                url::origin_of(parsed("data:text/html,x")), false));
}

TEST(IsSameDocument, AnotherFragmentOfTheSameAddress) {
  const url::Url here = parsed("https://app.korvexa.nl/dashboard?tab=1#boven");
  EXPECT_TRUE(is_same_document(parsed("https://app.korvexa.nl/dashboard?tab=1#weg"), here));
  EXPECT_TRUE(is_same_document(parsed("https://app.korvexa.nl/dashboard?tab=1#"), here));
  EXPECT_TRUE(is_same_document(parsed("https://app.korvexa.nl/dashboard?tab=1#x"),
                               parsed("https://app.korvexa.nl/dashboard?tab=1")));
  // Without a fragment the page loads again; another query or path is another page.
  EXPECT_FALSE(is_same_document(parsed("https://app.korvexa.nl/dashboard?tab=1"), here));
  EXPECT_FALSE(is_same_document(parsed("https://app.korvexa.nl/dashboard?tab=2#weg"), here));
  EXPECT_FALSE(is_same_document(parsed("https://app.korvexa.nl/uitloggen#weg"), here));
}

TEST(AsksCredentialsFor, OnlyTheApplicationsOrigin) {
  const char* app = "https://app.korvexa.nl";
  EXPECT_TRUE(asks_credentials_for("https://app.korvexa.nl", app));
  EXPECT_TRUE(asks_credentials_for("https://app.korvexa.nl:443", app));
  for (const char* other :
       {"https://elders.korvexa.nl", "http://app.korvexa.nl", "https://app.korvexa.nl:8443",
        "https://app.korvexa.nl.evil.example", "", "null"}) {
    EXPECT_FALSE(asks_credentials_for(other, app)) << other;
  }
}

}  // namespace
}  // namespace kx::host
