#include "shell/reload_command.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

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
  const Case cases[] = {
      {"https://app.korvexa.nl/", 443},       {"http://app.korvexa.nl/", 80},
      {"https://app.korvexa.nl:8443/", 8443}, {"http://127.0.0.1:8080/app", 8080},
      {"https://app.korvexa.nl:443/", 443},   {"ws://app.korvexa.nl/", 80},
      {"korvexa-dev://app.korvexa.nl/", 443}, {"http://app.korvexa.nl:443/", 443},
  };
  for (const auto& c : cases) EXPECT_EQ(probe_port(parse_or_die(c.base)), c.port) << c.base;
}

TEST(OfflineReturnPath, SameOriginKeepsPathAndQueryElseDashboard) {
  const auto base = parse_or_die("https://app.korvexa.nl/app/");
  struct Case {
    std::optional<std::string> current;
    const char* expected;
  };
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
  EXPECT_EQ(offline_address("/dashboard/facturen?jaar=2024"),
            "korvexa-app://korvexa.localhost/index.html?offline=1&to="
            "%2Fdashboard%2Ffacturen%3Fjaar%3D2024");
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
  const std::string failed = "https://app.korvexa.nl/dashboard/facturen?jaar=2024";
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

// A listening loopback socket; its port, or a port nobody listens on once closed.
sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

struct Listener {
  int fd = -1;
  std::uint16_t port = 0;
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      throw std::runtime_error("no loopback listener");
    }
    port = ntohs(a.sin_port);
  }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  ~Listener() { close(); }
};

TEST(ServerReachable, AListeningServerIsReachableARefusingOneAndNoHostAreNot) {
  Listener l;
  const std::string base = "http://127.0.0.1:" + std::to_string(l.port) + "/";
  EXPECT_TRUE(server_reachable(parse_or_die(base)));
  // Nothing is sent: the connection is closed before anything could be read.
  l.close();
  EXPECT_FALSE(server_reachable(parse_or_die(base)));
  EXPECT_FALSE(server_reachable(parse_or_die("korvexa-dev:opaque")));
  EXPECT_FALSE(server_reachable(parse_or_die("http://name.invalid/")));
}

// A loopback listener whose queue of unaccepted connections is full: the
// kernel drops further connection requests without an answer, as a host
// behind a packet-dropping firewall does.
struct SilentListener : Listener {
  int filler = -1;
  SilentListener() {
    ::close(fd);
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    sockaddr_in bound{};
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), len) != 0 || ::listen(fd, 0) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) != 0) {
      throw std::runtime_error("no loopback listener");
    }
    port = ntohs(bound.sin_port);
    filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(filler, reinterpret_cast<const sockaddr*>(&bound), len) != 0) {
      throw std::runtime_error("cannot fill the listener's queue");
    }
  }
  ~SilentListener() { ::close(filler); }
};

ProbeAddress probe_address(std::uint16_t port) {
  ProbeAddress p{.family = AF_INET,
                 .socktype = SOCK_STREAM,
                 .protocol = 0,
                 .address = {},
                 .length = sizeof(sockaddr_in)};
  const sockaddr_in a = loopback(port);
  std::memcpy(&p.address, &a, sizeof a);
  return p;
}

TEST(ConnectsToAny, AnAddressThatNeverAnswersCostsItsTimeOutThenTheNextIsTried) {
  SilentListener silent;
  Listener answering;
  const auto timeout = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(
      connects_to_any({probe_address(silent.port), probe_address(answering.port)}, timeout));
  EXPECT_GE(std::chrono::steady_clock::now() - start, timeout);
  // Every address silent or refusing: unreachable, after the silent one's time-out.
  answering.close();
  EXPECT_FALSE(
      connects_to_any({probe_address(silent.port), probe_address(answering.port)}, timeout));
  EXPECT_FALSE(connects_to_any({}, timeout));
}

// Runs the host's worker and main-thread queues until `done` holds; the
// reload probes on a worker and asks the main thread for the window's URL.
template <class Fn>
bool run_until(testing::FakeHost& host, Fn done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    host.run_spawned();
    host.run_dispatched();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(ReloadCommand, ReachableServerGetsThePageCommandWithTheReloadFallback) {
  Listener l;
  testing::FakeHost host;
  DesktopShell shell(host, parse_or_die("http://127.0.0.1:" + std::to_string(l.port) + "/"));
  ASSERT_TRUE(shell.ready({}).ok());
  shell.menu("reload");
  ASSERT_TRUE(run_until(host, [&] { return !host.window("main").evals.empty(); }));
  // The page gets "reload", and a page without the bridge reloads itself.
  const std::string& script = host.window("main").evals.front();
  EXPECT_NE(script.find("'kx:desktop-command'"), std::string::npos);
  EXPECT_NE(script.find("else{location.reload();}"), std::string::npos);
  EXPECT_NE(script.find("})(\"reload\",\"http://127.0.0.1:" + std::to_string(l.port) + "\","),
            std::string::npos);
}

TEST(ReloadCommand, AnErrorPageWithTheServerBackLoadsTheAddressThatFailed) {
  Listener l;
  const std::string origin = "http://127.0.0.1:" + std::to_string(l.port);
  testing::FakeHost host;
  DesktopShell shell(host, parse_or_die(origin + "/"));
  ASSERT_TRUE(shell.ready({}).ok());
  host.navigate("main", origin + "/dashboard/volgende");
  host.window("main").load_failed = true;
  const auto calls_before = host.calls().size();
  shell.menu("reload");
  ASSERT_TRUE(run_until(host, [&] { return !host.window("main").load_failed; }));
  EXPECT_EQ(host.window("main").url, origin + "/dashboard/volgende");
  EXPECT_TRUE(host.window("main").evals.empty());
  const auto calls = host.calls();
  EXPECT_EQ(std::count(calls.begin() + long(calls_before), calls.end(),
                       "navigate main " + origin + "/dashboard/volgende"),
            1);
}

TEST(ReloadCommand, UnreachableServerSendsTheWindowToTheOfflinePageWithItsPlace) {
  Listener l;
  const std::string origin = "http://127.0.0.1:" + std::to_string(l.port);
  l.close();
  testing::FakeHost host;
  DesktopShell shell(host, parse_or_die(origin + "/"));
  ASSERT_TRUE(shell.ready({}).ok());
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
  ASSERT_TRUE(run_until(host, [&] {
    return host.window("main").url ==
           "korvexa-app://korvexa.localhost/index.html?offline=1&to=%2Fdashboard";
  }));
}

}  // namespace
}  // namespace kx::shell
