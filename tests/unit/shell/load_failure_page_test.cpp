/*
 * Checks how a failed page load becomes an error card and the address of the built-in page that
 * shows it, and how such an address is read back. `failure_card` and `failure_page_address` both
 * take a `LoadFailure` (kind, address, method) and the application's base. The address always
 * carries `failed=` and adds a percent-encoded `to=` place only when the failure allows one.
 * `failed_place` takes path, query and fragment from addresses on the base's origin.
 * `card_on_screen` parses a built-in page address back into a `CardOnScreen`, keeping its place
 * only if that place passes the in-app path check.
 */
#include "shell/load_failure_page.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_urls.h"

namespace kx::shell {
namespace {

using host::LoadFailure;
using testing::parse_or_die;

// Every expected address is this prefix followed by the case's query, so only the query differs
// between cases.
constexpr const char* kPage = "korvexa-app://korvexa.localhost/index.html?";

// Connection and other failures carry `to=` for a same-origin `GET` or `HEAD`. A certificate
// failure carries `to=` only when the method is not a form method. Any other method, a method in
// another case, an empty method or another origin drops the place.
TEST(FailurePage, WhichCardAndWhetherItMayLoadThePlaceAgain) {
  // The base has no path, so a place is judged only by scheme, host and port.
  const auto base = parse_or_die("https://app.korvexa.nl");
  using Kind = LoadFailure::Kind;
  struct Case {
    const char* why;
    LoadFailure failure;
    FailureCard card;
    const char* address;  // after the built-in page's "?"
  };
  // The place is percent-encoded whole. For example, `/x` becomes `%2Fx`, and the fragment's `#`
  // becomes `%23`, so it cannot end the built-in page's own query.
  const Case cases[] = {
      // A lost connection: the card returns to the page by itself.
      {"a link clicked while the server is gone",
       {Kind::Connection, "https://app.korvexa.nl/dashboard/facturen?jaar=2024#regel-3", "GET"},
       FailureCard::Connection,
       "failed=connection&to=%2Fdashboard%2Ffacturen%3Fjaar%3D2024%23regel-3"},
      {"HEAD changes nothing either",
       {Kind::Connection, "https://app.korvexa.nl/x", "HEAD"},
       FailureCard::Connection,
       "failed=connection&to=%2Fx"},
      // A form is never sent again unasked, and its card gets no place to go.
      {"a form posted while the server is gone",
       {Kind::Connection, "https://app.korvexa.nl/dashboard/boeking", "POST"},
       FailureCard::FormNotSent,
       "failed=form"},
      {"any method that may change the server counts as a form",
       {Kind::Connection, "https://app.korvexa.nl/dashboard/boeking", "PUT"},
       FailureCard::FormNotSent,
       "failed=form"},
      {"methods are compared as sent: a lower-case get is not GET",
       {Kind::Connection, "https://app.korvexa.nl/x", "get"},
       FailureCard::FormNotSent,
       "failed=form"},
      {"a navigation whose asking was not seen is not repeated",
       {Kind::Connection, "https://app.korvexa.nl/x", ""},
       FailureCard::FormNotSent,
       "failed=form"},
      // Only a place in the application is ever loaded again.
      {"another origin, though WebKit never sends the top frame there",
       {Kind::Connection, "https://elders.example/dashboard", "GET"},
       FailureCard::Other,
       "failed=other"},
      {"another port is another origin",
       {Kind::Connection, "https://app.korvexa.nl:8443/dashboard", "GET"},
       FailureCard::Other,
       "failed=other"},
      {"not an address at all", {Kind::Connection, "", "GET"}, FailureCard::Other, "failed=other"},
      // Other failures: never a way past a certificate.
      {"an untrusted certificate keeps its place for the address shown, no retry",
       {Kind::Certificate, "https://app.korvexa.nl/dashboard", "GET"},
       FailureCard::Certificate,
       "failed=certificate&to=%2Fdashboard"},
      {"an untrusted certificate under a form",
       {Kind::Certificate, "https://app.korvexa.nl/f", "POST"},
       FailureCard::Certificate,
       "failed=certificate"},
      {"anything else may be tried again by hand",
       {Kind::Other, "https://app.korvexa.nl/dashboard", "GET"},
       FailureCard::Other,
       "failed=other&to=%2Fdashboard"},
  };
  // Both functions get the same input, so the card named in the address must agree with the card
  // returned.
  for (const auto& c : cases) {
    EXPECT_EQ(failure_card(c.failure, base), c.card) << c.why;
    EXPECT_EQ(failure_page_address(c.failure, base), std::string(kPage) + c.address) << c.why;
  }
}

// The place is everything after the origin, and the base's own path `/app/` does not narrow which
// paths count.
TEST(FailurePage, ThePlaceIsPathQueryAndFragmentOfTheApplicationsOrigin) {
  const auto base = parse_or_die("https://app.korvexa.nl/app/");
  EXPECT_EQ(failed_place("https://app.korvexa.nl/", base), "/");
  // The host's case and the default port 443 are normalised away, so this is still the
  // application's origin.
  EXPECT_EQ(failed_place("https://APP.korvexa.nl:443/a?b=c", base), "/a?b=c");
  // A path made of a double slash would read as another host once it stands
  // after the page's base.
  EXPECT_EQ(failed_place("https://app.korvexa.nl//elders.example/x", base), std::nullopt);
  // The `http` scheme makes a different origin from an `https` base, even on the same host.
  EXPECT_EQ(failed_place("http://app.korvexa.nl/a", base), std::nullopt);
  // Longer than the in-app check takes.
  EXPECT_EQ(failed_place("https://app.korvexa.nl/" + std::string(2100, 'a'), base), std::nullopt);
  // A `blob:` address is refused even though the origin inside it matches.
  EXPECT_EQ(failed_place("blob:https://app.korvexa.nl/1234", base), std::nullopt);
}

// Only `index.html` on the built-in origin with a `failed=` member reads as a card. Its `to=` is
// decoded and then checked, and a place that fails the check leaves an empty `CardOnScreen` rather
// than no card.
TEST(FailurePage, ACardOnScreenIsReadBackWithAPlaceOnlyWhenItIsInApp) {
  struct Case {
    const char* why;
    const char* address;
    std::optional<CardOnScreen> card;
  };
  // In the first case, `+` decodes to a space and `%2B` to a plus sign, so `%2Fa%2Bb+c%3Fd%3De`
  // reads back as `/a+b c?d=e`.
  const Case cases[] = {
      {"what the shell writes",
       "korvexa-app://korvexa.localhost/index.html?failed=connection&to=%2Fa%2Bb+c%3Fd%3De",
       CardOnScreen{"/a+b c?d=e"}},
      {"the first place counts, as on the page",
       "korvexa-app://korvexa.localhost/index.html?to=%2Fa&failed=other&to=%2Fb",
       CardOnScreen{"/a"}},
      {"no place", "korvexa-app://korvexa.localhost/index.html?failed=form", CardOnScreen{}},
      {"a place that would leave the application is no place",
       "korvexa-app://korvexa.localhost/index.html?failed=connection&to=%2F%2Felders.example",
       CardOnScreen{}},
      {"a backslash", "korvexa-app://korvexa.localhost/index.html?failed=other&to=%2F%5Celders",
       CardOnScreen{}},
      {"the plain offline page is no card",
       "korvexa-app://korvexa.localhost/index.html?offline=1&to=%2Fa", std::nullopt},
      {"another built-in file", "korvexa-app://korvexa.localhost/splash.css?failed=other",
       std::nullopt},
      {"a page of the application with the same query",
       "https://app.korvexa.nl/index.html?failed=other&to=%2Fa", std::nullopt},
      {"not an address", "", std::nullopt},
  };
  // A `std::nullopt` card means the address is not a failure card at all, as opposed to a card
  // without a place.
  for (const auto& c : cases) EXPECT_EQ(card_on_screen(c.address), c.card) << c.why;
}

}  // namespace
}  // namespace kx::shell
