/*
 * Tests the reload menu command and the pure functions behind it. probe_port and server_reachable
 * decide whether the base URL's server answers. From that answer and the main window's current
 * URL, reload_step chooses between sending the page the reload command, navigating somewhere, or
 * doing nothing. offline_return_path and offline_address build the built-in offline page's
 * address, which carries the place to return to. The last three tests run the whole command
 * through DesktopShell and a fake host whose worker and main-thread queues are pumped by hand.
 */
#include "shell/reload_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "shell/desktop_shell.h"
#include "support/fake_host.h"
#include "support/test_urls.h"

namespace kx::shell {
namespace {

using testing::parse_or_die;

TEST(ProbePort, ExplicitPortElseSchemeDefaultElse443) {
  struct Case {
    const char* base;
    std::uint16_t port;
  };
  // Only http and ws give 80; https and an unknown custom scheme both fall back to 443. An
  // explicit port wins in every case, even 443 on http.
  const Case cases[] = {
      {"https://app.korvexa.nl/", 443},       {"http://app.korvexa.nl/", 80},
      {"https://app.korvexa.nl:8443/", 8443}, {"http://127.0.0.1:8080/app", 8080},
      {"https://app.korvexa.nl:443/", 443},   {"ws://app.korvexa.nl/", 80},
      {"korvexa-dev://app.korvexa.nl/", 443}, {"http://app.korvexa.nl:443/", 443},
  };
  for (const auto& c : cases) EXPECT_EQ(probe_port(parse_or_die(c.base)), c.port) << c.base;
}

TEST(OfflineReturnPath, SameOriginKeepsPathAndQueryElseDashboard) {
  // The base's own path /app/ plays no part; only scheme, host and port are compared with the
  // current URL.
  const auto base = parse_or_die("https://app.korvexa.nl/app/");
  struct Case {
    std::optional<std::string> current;
    const char* expected;
  };
  // The fragment is dropped and the query kept, even an empty one after "?", and a space comes
  // back percent-encoded. A :443 on https is still the same origin, being the default port.
  // Another scheme or port, the built-in page, an unparsable string or no URL all give /dashboard.
  const Case cases[] = {
      {"https://app.korvexa.nl/dashboard/facturen?jaar=2024#regel-3",
       "/dashboard/facturen?jaar=2024"},
      {"https://app.korvexa.nl:443/dashboard", "/dashboard"},
      {"https://app.korvexa.nl/a?", "/a?"},
      {"https://app.korvexa.nl/x y", "/x%20y"},
      {"http://app.korvexa.nl/dashboard/facturen", "/dashboard"},
      {"https://app.korvexa.nl:8443/dashboard/facturen", "/dashboard"},
      {"korvexa-app://korvexa.localhost/index.html?offline=1&to=%2Fa", "/dashboard"},
      {"about:blank", "/dashboard"},
      {"not a url", "/dashboard"},
      {std::nullopt, "/dashboard"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(offline_return_path(c.current, base), c.expected) << c.current.value_or("<none>");
  }
}

TEST(OfflineAddress, QueryIsFormEncoded) {
  // The whole path goes into the to parameter form-encoded, with slash, ? and = percent-escaped.
  EXPECT_EQ(offline_address("/dashboard/facturen?jaar=2024"),
            "korvexa-app://korvexa.localhost/index.html?offline=1&to="
            "%2Fdashboard%2Ffacturen%3Fjaar%3D2024");
  // Form encoding turns the space into + and escapes & and =, so the path survives as one query
  // value.
  EXPECT_EQ(offline_address("/a b&c=d"),
            "korvexa-app://korvexa.localhost/index.html?offline=1&to=%2Fa+b%26c%3Dd");
}

TEST(ReloadStep, AnErrorPageIsReplacedByItsAddressElseThePageGetsTheCommand) {
  const auto base = parse_or_die("https://app.korvexa.nl/");
  using Kind = ReloadStep::Kind;
  struct Case {
    const char* why;
    bool reachable;
    std::optional<host::CurrentUrl> current;
    ReloadStep expected;
  };
  // The address the error page stands for; in the unreachable cases it is also the place the
  // offline page keeps.
  const std::string failed = "https://app.korvexa.nl/dashboard/facturen?jaar=2024";
  // With no window the step is always Nothing. When reachable, a failed load or a card with a to=
  // place is navigated to that address, and other pages get the page command. When unreachable,
  // those go to the offline page, with /dashboard standing in for a foreign address; a card
  // without a place does nothing.
  const Case cases[] = {
      {"a page of the application",
       true,
       host::CurrentUrl{.url = failed, .load_failed = false},
       {.kind = Kind::PageCommand, .url = {}}},
      {"the error page of an address that failed: that address is asked for again",
       true,
       host::CurrentUrl{.url = failed, .load_failed = true},
       {.kind = Kind::Navigate, .url = failed}},
      {"a built-in page reloads itself through the command's fallback",
       true,
       host::CurrentUrl{.url = "korvexa-app://korvexa.localhost/index.html", .load_failed = false},
       {.kind = Kind::PageCommand, .url = {}}},
      {"unreachable: the offline page returns to the address that failed",
       false,
       host::CurrentUrl{.url = failed, .load_failed = true},
       {.kind = Kind::Navigate,
        .url = "korvexa-app://korvexa.localhost/index.html?offline=1&to="
               "%2Fdashboard%2Ffacturen%3Fjaar%3D2024"}},
      {"unreachable from a foreign address: back to the dashboard",
       false,
       host::CurrentUrl{.url = "https://elders.example/x", .load_failed = true},
       {.kind = Kind::Navigate,
        .url = "korvexa-app://korvexa.localhost/index.html?offline=1&to=%2Fdashboard"}},
      // A failure card is reloaded as the page it stands for.
      {"a card with its place, the server back: the place is asked for again",
       true,
       host::CurrentUrl{.url = "korvexa-app://korvexa.localhost/index.html?failed=connection&to="
                               "%2Fdashboard%2Ffacturen%3Fjaar%3D2024",
                        .load_failed = false},
       {.kind = Kind::Navigate, .url = failed}},
      {"a card with its place, the server still gone: the offline page keeps the place",
       false,
       host::CurrentUrl{.url = "korvexa-app://korvexa.localhost/index.html?failed=other&to=%2Fa",
                        .load_failed = false},
       {.kind = Kind::Navigate,
        .url = "korvexa-app://korvexa.localhost/index.html?offline=1&to=%2Fa"}},
      {"a card without a place (a form not sent) stays while the server is gone",
       false,
       host::CurrentUrl{.url = "korvexa-app://korvexa.localhost/index.html?failed=form",
                        .load_failed = false},
       {.kind = Kind::Nothing, .url = {}}},
      {"and reloads itself once it is back, asking for nothing else",
       true,
       host::CurrentUrl{.url = "korvexa-app://korvexa.localhost/index.html?failed=form",
                        .load_failed = false},
       {.kind = Kind::PageCommand, .url = {}}},
      {"no main window", true, std::nullopt, {.kind = Kind::Nothing, .url = {}}},
      {"no main window while unreachable", false, std::nullopt, {.kind = Kind::Nothing, .url = {}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reload_step(c.reachable, c.current, base), c.expected) << c.why;
}

// The fake host records the probe's host, its probe_port and a 4000 ms limit. A base with no host
// counts as unreachable, and the host is never asked.
TEST(ServerReachable, TheHostProbesTheBaseUrlsServerAndPort) {
  struct Case {
    const char* base;
    const char* probe;  // nullptr: not asked, unreachable
  };
  const Case cases[] = {
      {"https://app.korvexa.nl/app/", "reachable app.korvexa.nl 443 4000ms"},
      {"http://127.0.0.1:8080/", "reachable 127.0.0.1 8080 4000ms"},
      // The resolver takes an IPv6 literal without the URL's brackets.
      {"https://[::1]:8443/", "reachable ::1 8443 4000ms"},
      {"korvexa-dev:opaque", nullptr},
  };
  for (const auto& c : cases) {
    testing::FakeHost host;
    EXPECT_EQ(server_reachable(host, parse_or_die(c.base)), c.probe != nullptr) << c.base;
    const auto calls = host.calls();
    if (c.probe) {
      EXPECT_EQ(calls, std::vector<std::string>{c.probe}) << c.base;
    } else {
      EXPECT_TRUE(calls.empty()) << c.base;
    }
  }
  // With server_answers false the fake's probe fails, and server_reachable passes that on as
  // false.
  testing::FakeHost down;
  down.server_answers = false;
  EXPECT_FALSE(server_reachable(down, parse_or_die("https://app.korvexa.nl/")));
}

// Runs the host's worker and main-thread queues until `done` holds; the
// reload probes on a worker and asks the main thread for the window's URL.
template <class Fn>
bool run_until(testing::FakeHost& host, Fn done) {
  // Twenty seconds bounds the wait, so a reload that never completes fails the test instead of
  // hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each pass runs queued worker jobs, then main-thread jobs, then checks done. It loops because
    // a job in one queue can post work to the other.
    host.run_spawned();
    host.run_dispatched();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(ReloadCommand, ReachableServerGetsThePageCommandWithTheReloadFallback) {
  testing::FakeHost host;
  // The server answers and no load has failed, so reload_step gives PageCommand and the window
  // gets a script eval.
  DesktopShell shell(host, parse_or_die("http://127.0.0.1:8080/"));
  ASSERT_TRUE(shell.ready({}).ok());
  shell.menu("reload");
  ASSERT_TRUE(run_until(host, [&] { return !host.window("main").evals.empty(); }));
  // The page gets "reload", and a page without the bridge reloads itself.
  const std::string& script = host.window("main").evals.front();
  EXPECT_NE(script.find("'kx:desktop-command'"), std::string::npos);
  // A page without the bridge falls back to location.reload().
  EXPECT_NE(script.find("else{location.reload();}"), std::string::npos);
  // The origin argument is the base URL's origin, with its trailing slash gone.
  EXPECT_NE(script.find("})(\"reload\",\"http://127.0.0.1:8080\","), std::string::npos);
}

TEST(ReloadCommand, AnErrorPageWithTheServerBackLoadsTheAddressThatFailed) {
  const std::string origin = "http://127.0.0.1:8080";
  testing::FakeHost host;
  DesktopShell shell(host, parse_or_die(origin + "/"));
  ASSERT_TRUE(shell.ready({}).ok());
  host.navigate("main", origin + "/dashboard/volgende");
  // Marking the load as failed turns the page into an error page, for which reload_step chooses
  // Navigate to the same URL.
  host.window("main").load_failed = true;
  const auto calls_before = host.calls().size();
  shell.menu("reload");
  ASSERT_TRUE(run_until(host, [&] { return !host.window("main").load_failed; }));
  EXPECT_EQ(host.window("main").url, origin + "/dashboard/volgende");
  // No script is evaluated: an error page gets a navigation, not the page command.
  EXPECT_TRUE(host.window("main").evals.empty());
  const auto calls = host.calls();
  // Counts only the calls made after the reload, and expects exactly one navigation to the failed
  // address.
  EXPECT_EQ(std::count(calls.begin() + long(calls_before), calls.end(),
                       "navigate main " + origin + "/dashboard/volgende"),
            1);
}

TEST(ReloadCommand, UnreachableServerSendsTheWindowToTheOfflinePageWithItsPlace) {
  const std::string origin = "http://127.0.0.1:8080";
  testing::FakeHost host;
  // Every probe fails, so reload_step takes the offline branch.
  host.server_answers = false;
  DesktopShell shell(host, parse_or_die(origin + "/"));
  ASSERT_TRUE(shell.ready({}).ok());
  // No load failed here, yet the unreachable server still leads to the offline page, and #top is
  // left out of the kept place.
  host.navigate("main", origin + "/dashboard/facturen?jaar=2024#top");
  shell.menu("reload");
  const std::string offline =
      "korvexa-app://korvexa.localhost/"
      "index.html?offline=1&to=%2Fdashboard%2Ffacturen%3Fjaar%3D2024";
  ASSERT_TRUE(run_until(host, [&] { return host.window("main").url == offline; }))
      << host.window("main").url;
  EXPECT_TRUE(host.window("main").evals.empty());

  // Again from the offline page: its place is not the application's.
  shell.menu("reload");
  // The offline page's URL is not of the app's origin, so offline_return_path gives /dashboard.
  ASSERT_TRUE(run_until(host, [&] {
    return host.window("main").url ==
           "korvexa-app://korvexa.localhost/index.html?offline=1&to=%2Fdashboard";
  }));
}

}  // namespace
}  // namespace kx::shell
