/*
 * Table-driven tests fix the behaviour of three crash-recovery helpers: the rate limit on
 * reloading a page whose process ended, the address to reload, and the address of the page shown
 * once reloads stop. Each row carries a reason string, which is streamed into the failure message
 * so a failing row names itself. The admit test feeds each row's end times, in order, into one
 * history vector, so every call sees the entries that earlier calls kept.
 */
#include "shell/crash_recovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/test_urls.h"

namespace kx::shell {
namespace {

using std::chrono::milliseconds;
using testing::parse_or_die;

constexpr const char* kStart = "korvexa-app://korvexa.localhost/index.html";
constexpr const char* kEnded = "korvexa-app://korvexa.localhost/index.html?ended=1";

// Refusals leave no entry in the history. In the second row the refused ends at 3000 and 4000 ms
// do not count. At 300 000 ms only the entry at 0 has aged out, so one more end is admitted. At
// 300 500 ms the entries at 1000, 2000 and 300 000 are all still within five minutes, so that end
// is refused.
TEST(AdmitRecovery, AtMostThreeInFiveMinutes) {
  struct Case {
    const char* why;
    std::vector<long> at_ms;  // when each page ended, from the first
    std::vector<bool> admitted;
  };
  const Case cases[] = {
      {"three at once are loaded again, the fourth is not", {0, 10, 20, 30}, {1, 1, 1, 0}},
      {"a refusal is not a recovery: the window reopens once the oldest is five minutes old",
       {0, 1000, 2000, 3000, 4000, 300'000, 300'500},
       {1, 1, 1, 0, 0, 1, 0}},
      {"exactly five minutes later the oldest no longer counts", {0, 1, 2, 300'000}, {1, 1, 1, 1}},
      {"a moment before, it still does", {0, 1, 2, 299'999}, {1, 1, 1, 0}},
      {"a page that ends every two minutes is loaded again for ever",
       {0, 120'000, 240'000, 360'000, 480'000, 600'000},
       {1, 1, 1, 1, 1, 1}},
      {"after a quiet spell the count starts again",
       {0, 1, 2, 3, 900'000, 900'001, 900'002, 900'003},
       {1, 1, 1, 0, 1, 1, 1, 0}},
  };
  for (const auto& c : cases) {
    std::vector<RecoveryClock::time_point> recent;
    // The start lies an hour after the clock's epoch, so every tested instant minus five minutes
    // still falls after the epoch.
    const RecoveryClock::time_point start{std::chrono::hours(1)};
    std::vector<bool> admitted;
    for (long ms : c.at_ms) admitted.push_back(admit_recovery(recent, start + milliseconds(ms)));
    EXPECT_EQ(admitted, c.admitted) << c.why;
    // The bound is checked after every row, including the two-minute row with six admissions. So
    // admit_recovery must drop aged entries rather than let the history grow.
    EXPECT_LE(recent.size(), kMaxRecoveries) << c.why;
  }
}

// An address is reloaded as it stands when it is on the base's site (same scheme, host and port,
// with the default port normalised away) or when it is a built-in-scheme address on the built-in
// host with no port. Anything else falls back to the start page: another port, plain http, another
// host, a non-web scheme, unparsable text or no address at all.
TEST(RecoveryAddress, TheApplicationsOrABuiltInPageAgainElseTheStartPage) {
  const auto base = parse_or_die("https://app.korvexa.nl/app/");
  struct Case {
    const char* why;
    std::optional<std::string> last;
    const char* expected;
  };
  const Case cases[] = {
      {"an application page, with its query and place on the page",
       "https://app.korvexa.nl/dashboard/facturen?jaar=2024#regel-3",
       "https://app.korvexa.nl/dashboard/facturen?jaar=2024#regel-3"},
      {"the failed address an error page stood in for", "https://app.korvexa.nl:443/dashboard/x",
       "https://app.korvexa.nl/dashboard/x"},
      {"the offline page, with where it returns to",
       "korvexa-app://korvexa.localhost/index.html?offline=1&to=%2Fdashboard%2Fa",
       "korvexa-app://korvexa.localhost/index.html?offline=1&to=%2Fdashboard%2Fa"},
      {"the ended page itself", "korvexa-app://korvexa.localhost/index.html?ended=1&to=%2Fa",
       "korvexa-app://korvexa.localhost/index.html?ended=1&to=%2Fa"},
      {"another port is another site", "https://app.korvexa.nl:8443/dashboard", kStart},
      {"plain http is another site", "http://app.korvexa.nl/dashboard", kStart},
      {"a built-in scheme on another host", "korvexa-app://elsewhere/index.html", kStart},
      {"a built-in scheme on another port", "korvexa-app://korvexa.localhost:8080/index.html",
       kStart},
      {"nothing web-like", "about:blank", kStart},
      {"not a URL", "dashboard", kStart},
      {"no page committed yet", std::nullopt, kStart},
  };
  for (const auto& c : cases) EXPECT_EQ(recovery_address(c.last, base), c.expected) << c.why;
}

// For a page on the application's site, the to value is its path and query, form-encoded, with the
// fragment dropped. A space the parser already wrote as %20 therefore ends up as %2520. For a
// built-in page, the first pair named exactly to is copied unchanged; tox and later duplicates are
// ignored. Without either, only ended=1 is added.
TEST(EndedPageAddress, ReturnsToThePlaceOfTheLastPage) {
  const auto base = parse_or_die("https://app.korvexa.nl/");
  struct Case {
    const char* why;
    std::optional<std::string> last;
    std::string expected;
  };
  const Case cases[] = {
      {"an application page: its path and query, form-encoded, without the fragment",
       "https://app.korvexa.nl/dashboard/facturen?jaar=2024&q=a b#x",
       std::string(kEnded) + "&to=%2Fdashboard%2Ffacturen%3Fjaar%3D2024%26q%3Da%2520b"},
      {"a built-in page hands on where it was to return to, as it stands",
       "korvexa-app://korvexa.localhost/index.html?offline=1&to=%2Fdashboard%2Fa+b",
       std::string(kEnded) + "&to=%2Fdashboard%2Fa+b"},
      {"only a pair named exactly to",
       "korvexa-app://korvexa.localhost/index.html?tox=%2Fx&ended=1&to=%2Fy&to=%2Fz",
       std::string(kEnded) + "&to=%2Fy"},
      {"a built-in page without one: the start path", kStart, kEnded},
      {"a foreign page: the start path", "https://elders.example/dashboard", kEnded},
      {"no page committed yet: the start path", std::nullopt, kEnded},
  };
  for (const auto& c : cases) EXPECT_EQ(ended_page_address(c.last, base), c.expected) << c.why;
}

}  // namespace
}  // namespace kx::shell
