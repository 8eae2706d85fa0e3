/*
 * These tests drive DesktopShell through FakeHost, which records each host call as a string, so
 * the order of window operations can be compared directly. The shell must run ready before it acts
 * on anything. That step creates the main window, whose init script holds a JSON configuration.
 * Later tests use ReadyShell, which drops the setup call and rewrites page-open scripts into a
 * short readable form, so expectations do not depend on the script text. Commands answer through a
 * callback, and only once the host's dispatched work has run.
 */
#include "shell/desktop_shell.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/build_identity.h"
#include "support/fake_host.h"
#include "support/test_urls.h"

namespace kx::shell {
namespace {

using testing::FakeHost;
using testing::parse_or_die;

// Builds the exact configuration text the init script must contain, key order included. The
// version comes from build::version, so the expectation follows whatever is compiled in. The
// pieces are concatenated without escaping, so the arguments must not contain quotes or
// backslashes.
std::string config_json(std::string_view base, std::string_view start_path) {
  return R"({"base":")" + std::string(base) + R"(","platform":"linux","startPath":")" +
         std::string(start_path) + R"(","version":")" + std::string(build::version()) + R"("})";
}

TEST(DesktopShell, ReadyOpensTheMainWindowOnTheStartPage) {
  FakeHost host;
  DesktopShell shell(host, parse_or_die("https://app.korvexa.nl/"));
  ASSERT_TRUE(shell.ready({}).ok());

  const auto& w = host.window("main");
  EXPECT_EQ(w.spec.title, "Korvexa");
  EXPECT_EQ(w.spec.url, "korvexa-app://korvexa.localhost/index.html");
  EXPECT_EQ((std::pair{w.spec.width, w.spec.height}), (std::pair{1360, 860}));
  EXPECT_EQ((std::pair{w.spec.min_width, w.spec.min_height}), (std::pair{1100, 700}));
  // The base is reduced to its origin (no trailing slash), and with no links the start path is
  // /dashboard.
  EXPECT_NE(w.spec.init_script.find(config_json("https://app.korvexa.nl", "/dashboard")),
            std::string::npos);
  EXPECT_EQ(w.spec.init_script.find("__KX_CONFIG__"), std::string::npos);
  EXPECT_TRUE(w.spec.on_navigation && w.spec.on_new_window && w.spec.on_download);
}

// The base loses its path and its default port but keeps a non-default one. The start path comes
// from the first link of the application's own scheme. A link of that scheme outside the dashboard
// gives /dashboard, and links of other schemes are skipped, so in the last row the second link
// wins.
TEST(DesktopShell, TheConfigurationObjectCarriesTheBaseOriginAndTheStartLinksPath) {
  struct Case {
    const char* base;
    std::vector<const char*> links;
    const char* expected_base;
    const char* expected_start;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/app", {}, "http://127.0.0.1:8080", "/dashboard"},
      {"https://app.korvexa.nl:443/",
       {"korvexa://dashboard/facturen?jaar=2024"},
       "https://app.korvexa.nl",
       "/dashboard/facturen?jaar=2024"},
      {"https://app.korvexa.nl", {"korvexa://settings"}, "https://app.korvexa.nl", "/dashboard"},
      {"https://app.korvexa.nl",
       {"https://x.example/", "korvexa://dashboard/a"},
       "https://app.korvexa.nl",
       "/dashboard/a"},
  };
  for (const auto& c : cases) {
    FakeHost host;
    DesktopShell shell(host, parse_or_die(c.base));
    std::vector<url::Url> links;
    for (const char* link : c.links) links.push_back(parse_or_die(link));
    ASSERT_TRUE(shell.ready(links).ok());
    EXPECT_NE(
        host.window("main").spec.init_script.find(config_json(c.expected_base, c.expected_start)),
        std::string::npos)
        << c.base;
  }
}

// The failed attempt is the only call recorded, so ready stops at once and reports the host's
// failure as its error.
TEST(DesktopShell, AWindowThatCannotBeCreatedIsTheSetupError) {
  FakeHost host;
  DesktopShell shell(host, parse_or_die("https://app.korvexa.nl"));
  host.fail_create_window = true;
  const auto r = shell.ready({});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "window creation failed");
  EXPECT_EQ(host.calls(), std::vector<std::string>{"create_window main"});
}

// The arguments and directory passed to second_launch play no part in the recorded calls. The
// order restores the minimized window before it is shown and focused.
TEST(DesktopShell, ASecondLaunchBringsTheMainWindowToTheFrontInOrder) {
  FakeHost host;
  DesktopShell shell(host, parse_or_die("https://app.korvexa.nl"));
  ASSERT_TRUE(shell.ready({}).ok());
  host.window("main").minimized = true;
  shell.second_launch({"--whatever"}, "/tmp");
  const std::vector<std::string> expected = {"create_window main", "unminimize main", "show main",
                                             "focus main"};
  EXPECT_EQ(host.calls(), expected);
  EXPECT_FALSE(host.window("main").minimized);
}

}  // namespace
}  // namespace kx::shell

namespace kx::shell {
namespace {

using testing::FakeHost;
using testing::parse_or_die;

// A shell that has run its setup step, with the main window's record cleared of
// that step's calls.
struct ReadyShell {
  FakeHost host;
  // host is declared before shell, so it is constructed first and the reference the shell holds is
  // valid.
  DesktopShell shell{host, parse_or_die("https://app.korvexa.nl/app/")};
  ReadyShell() {
    // Throwing here fails whichever test built the fixture, instead of letting it run on a shell
    // that never became ready.
    if (!shell.ready({}).ok()) throw std::runtime_error("setup failed");
  }
  // The calls after the setup step's, each script that asks the page to open
  // an in-app path written as what it asks (the script itself is page_scripts'
  // test's): "open <path> on <origin>".
  std::vector<std::string> calls_after_setup() const {
    // A successful ready has recorded at least create_window main, so erasing the first element is
    // always in range.
    auto calls = host.calls();
    calls.erase(calls.begin());  // create_window main
    for (auto& call : calls) call = what_it_asks(call);
    return calls;
  }
  // A call is rewritten only if all three hold: it is an eval on main, it mentions the open
  // message, and it has an argument list after the last "})(". The text from there up to, but not
  // including, the final character is wrapped in brackets and parsed as JSON. Parsing with
  // exceptions off yields a discarded value, not an array, so bad text or any count other than
  // three leaves the call unchanged. Otherwise the first value is the path and the second the
  // origin.
  static std::string what_it_asks(const std::string& call) {
    const std::string eval = "eval main ";
    const auto args = call.rfind("})(");
    if (call.rfind(eval, 0) != 0 || call.find("'kx:desktop-open'") == std::string::npos ||
        args == std::string::npos) {
      return call;
    }
    const auto values = nlohmann::json::parse(
        "[" + call.substr(args + 3, call.size() - args - 4) + "]", nullptr, false);
    if (!values.is_array() || values.size() != 3) return call;
    return "open " + values[0].get<std::string>() + " on " + values[1].get<std::string>();
  }
  // The origin here has no path, unlike the fixture's base, which ends in /app/.
  static std::string opened_path_script(std::string_view path) {
    return "open " + std::string(path) + " on https://app.korvexa.nl";
  }
  // Sends the command as if from the main window's dashboard document, then runs dispatched work
  // so the answer arrives. A command that never calls back throws, so it cannot pass as an empty
  // result.
  Result<std::string> call(std::string_view name, std::string_view args) {
    std::optional<Result<std::string>> answer;
    shell.command({.window = "main",
                   .document_url = "https://app.korvexa.nl/dashboard",
                   .name = std::string(name),
                   .args_json = std::string(args)},
                  [&](Result<std::string> r) { answer = std::move(r); });
    host.run_dispatched();
    if (!answer) throw std::runtime_error("the command never answered");
    return *answer;
  }
};

// Every bring-to-front takes these three steps in this order, even when the window is not
// minimized.
const std::vector<std::string> kToFront = {"unminimize main", "show main", "focus main"};

// When no link names a path, the expectation is an empty call list: the window is not even brought
// forward.
TEST(DesktopShell, ANewLinkOpensTheFirstLinkThatNamesAPath) {
  struct Case {
    const char* why;
    std::vector<const char*> links;
    std::optional<const char*> opened;
  };
  const Case cases[] = {
      {"the first link wins", {"korvexa://dashboard/a", "korvexa://dashboard/b"}, "/dashboard/a"},
      {"the first link that names a path wins",
       {"https://x.example/dashboard", "korvexa://dashboard/r?year=2024"},
       "/dashboard/r?year=2024"},
      {"a link outside the dashboard opens the dashboard", {"korvexa://settings"}, "/dashboard"},
      {"links of other schemes name no path", {"https://x.example/dashboard"}, {}},
      {"a development build's link names a path as well",
       {"korvexa-dev://dashboard/d"},
       "/dashboard/d"},
      {"no links", {}, {}},
  };
  for (const auto& c : cases) {
    ReadyShell s;
    std::vector<url::Url> links;
    for (const auto& text : c.links) links.push_back(parse_or_die(text));
    s.shell.new_link(links);
    std::vector<std::string> expected;
    if (c.opened) {
      expected = kToFront;
      expected.push_back(s.opened_path_script(*c.opened));
    }
    EXPECT_EQ(s.calls_after_setup(), expected) << c.why;
  }
}

// Neither a link nor a tap reaches the host before ready has run.
TEST(DesktopShell, ReportsBeforeTheSetupStepAreNotActedOn) {
  FakeHost host;
  DesktopShell shell(host, parse_or_die("https://app.korvexa.nl"));
  shell.new_link({parse_or_die("korvexa://dashboard/a")});
  shell.notification_action({.action_id = "tap", .notification_id = 2});
  EXPECT_TRUE(host.calls().empty());
}

// The command stores the notification's path under its id. The first tap brings the window forward
// and then opens that path. The path is used up, so a second tap only brings the window forward.
// Each comparison looks only at the calls made since the count taken before that tap.
TEST(DesktopShell, ATapOpensItsNotificationsPathOnceThenOnlyBringsTheWindowForward) {
  ReadyShell s;
  ASSERT_TRUE(s.call("desktop_notify", R"({"title":"Klaar","path":"/dashboard/x?y='1'"})").ok());
  const std::int32_t id = s.host.notifications().at(0).id;
  EXPECT_EQ(id, 2);

  auto before = s.host.calls().size();
  s.shell.notification_action({.action_id = "tap", .notification_id = id});
  auto calls = s.host.calls();
  std::vector<std::string> expected = kToFront;
  expected.push_back(s.opened_path_script("/dashboard/x?y='1'"));
  std::vector<std::string> after(calls.begin() + long(before), calls.end());
  for (auto& call : after) call = ReadyShell::what_it_asks(call);
  EXPECT_EQ(after, expected);

  before = calls.size();
  s.shell.notification_action({.action_id = "tap", .notification_id = id});
  calls = s.host.calls();
  EXPECT_EQ(std::vector<std::string>(calls.begin() + long(before), calls.end()), kToFront);
}

// Only an action id of exactly "tap" acts, so a button and a differently cased tap leave no calls.
// A tap without a notification id, or with an id that has no stored path, still brings the window
// forward.
TEST(DesktopShell, OtherNotificationActionsAndUnknownIds) {
  struct Case {
    const char* why;
    host::NotificationAction action;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a button is not a tap", {.action_id = "archive", .notification_id = 2}, {}},
      {"the tap is compared exactly", {.action_id = "Tap", .notification_id = 2}, {}},
      {"no record: only to the front",
       {.action_id = "tap", .notification_id = std::nullopt},
       kToFront},
      {"no pending path: only to the front", {.action_id = "tap", .notification_id = 77}, kToFront},
  };
  for (const auto& c : cases) {
    ReadyShell s;
    s.shell.notification_action(c.action);
    EXPECT_EQ(s.calls_after_setup(), c.expected) << c.why;
  }
}

// Successful host commands answer the JSON text null. The badge count must be present and a
// non-negative integer, and the title must be a string. Any argument that fails to decode rejects
// the command before any host call, so the call count and the badge stay as they were.
TEST(DesktopShell, HostCommandsActOnTheCallingWindowAndAnswerThePage) {
  ReadyShell s;
  EXPECT_EQ(s.call("desktop_set_title", R"({"title":"Aangifte 2024"})").value(), "null");
  EXPECT_EQ(s.host.window("main").title, "Aangifte 2024 – Korvexa");
  EXPECT_EQ(s.call("desktop_set_badge", R"({"count":3})").value(), "null");
  EXPECT_EQ(s.host.window("main").badge, 3u);
  EXPECT_EQ(s.call("desktop_print", "{}").value(), "null");

  // Arguments that do not decode run nothing.
  const auto calls = s.host.calls().size();
  for (const char* bad : {R"({"count":-1})", R"({"count":2.5})", R"({"count":"3"})", "{}"}) {
    EXPECT_FALSE(s.call("desktop_set_badge", bad).ok()) << bad;
  }
  EXPECT_FALSE(s.call("desktop_set_title", R"({"title":7})").ok());
  EXPECT_EQ(s.host.calls().size(), calls);
  EXPECT_EQ(s.host.window("main").badge, 3u);
}

// The host recorded the attempt even though showing it failed, and the command rejects with the
// host's text. A body of only spaces is sent as no body. The path is still stored under id 2, so a
// later tap on that id opens it.
TEST(DesktopShell, ANotificationThatCannotBeShownRejectsWithTheServicesTextAndKeepsItsPath) {
  ReadyShell s;
  s.host.fail_notify = true;
  const auto r = s.call("desktop_notify", R"({"title":"t","body":"   ","path":"/dashboard/a"})");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "no notification server");
  ASSERT_EQ(s.host.notifications().size(), 1u);
  EXPECT_EQ(s.host.notifications()[0].body, std::nullopt);
  // The path stays: a tap on it (should the server show it after all) opens it.
  s.shell.notification_action({.action_id = "tap", .notification_id = 2});
  EXPECT_EQ(ReadyShell::what_it_asks(s.host.calls().back()), s.opened_path_script("/dashboard/a"));
}

// Each of the first three ends is admitted by the rate limit, so the last page is navigated to
// again.
TEST(DesktopShell, AnEndedPageIsLoadedAgainThreeTimesThenTheEndedPageStays) {
  ReadyShell s;
  const std::string page = "https://app.korvexa.nl/dashboard/facturen?jaar=2024";
  s.host.navigate("main", page);
  for (int i = 0; i < 3; ++i) {
    s.shell.page_ended("main");
    s.host.run_dispatched();
    EXPECT_EQ(s.host.calls().back(), "navigate main " + page) << i;
  }
  // The fourth end within five minutes is refused, so the window goes to the ended page. Its to
  // value carries the last page's path and query.
  s.shell.page_ended("main");
  s.host.run_dispatched();
  const std::string ended =
      "korvexa-app://korvexa.localhost/index.html?ended=1&to=%2Fdashboard%2Ffacturen%3Fjaar%3D2024";
  EXPECT_EQ(s.host.calls().back(), "navigate main " + ended);
  // The ended page ending too keeps its way back, and is not loaded in a loop:
  // one navigation per ended process.
  const auto before = s.host.calls().size();
  s.shell.page_ended("main");
  s.host.run_dispatched();
  // The history still holds three recent admissions, so this end is refused as well. The current
  // address is the ended page itself, and it hands on its to value unchanged. As a result, the
  // same ended page is loaded once more rather than a new one.
  EXPECT_EQ(s.host.calls().size(), before + 3);  // current_url, dispatch, navigate
  EXPECT_EQ(s.host.calls().back(), "navigate main " + ended);
  EXPECT_TRUE(s.host.has_window("main"));
  for (const auto& call : s.host.calls()) EXPECT_NE(call, "quit");
}

// Only the main window's ends are acted on, and only after ready. An end in any other window
// leaves no call at all, not even a dispatch.
TEST(DesktopShell, EndedPagesOfOtherWindowsOrBeforeTheSetupStepAreNotActedOn) {
  {
    FakeHost host;
    DesktopShell shell(host, parse_or_die("https://app.korvexa.nl"));
    shell.page_ended("main");
    EXPECT_TRUE(host.calls().empty());
  }
  ReadyShell s;
  s.shell.page_ended("popup");
  s.host.run_dispatched();
  EXPECT_EQ(s.calls_after_setup(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kx::shell
