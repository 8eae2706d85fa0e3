/*
 * Tests DesktopShell over a FakeHost, which records each host call and each window spec it
 * creates. ready() opens the main window with a fixed title, page address and sizes. It also puts
 * a configuration JSON object into the window's init script, built from the base URL's origin and
 * the start path. A failed window creation becomes ready's error. second_launch brings the
 * existing window forward by calling unminimize, show and focus in that order.
 */
#include "lib/desktop_shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_host.h"
#include "support/test_urls.h"

namespace kx {
namespace {

using testing::FakeHost;
using testing::parse_or_die;

// Builds the exact configuration text the init script must contain, with keys in alphabetical
// order and no spaces. Platform and version are fixed at linux and 0.1.1, so a change to either
// breaks these tests.
std::string config_json(std::string_view base, std::string_view start_path) {
  return R"({"base":")" + std::string(base) + R"(","platform":"linux","startPath":")" +
         std::string(start_path) + R"(","version":"0.1.1"})";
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
  EXPECT_NE(w.spec.init_script.find(config_json("https://app.korvexa.nl", "/dashboard")),
            std::string::npos);
  EXPECT_EQ(w.spec.init_script.find("__KX_CONFIG__"), std::string::npos);
  EXPECT_TRUE(w.spec.on_navigation && w.spec.on_new_window && w.spec.on_download);
}

TEST(DesktopShell, TheConfigurationObjectCarriesTheBaseOriginAndTheStartLinksPath) {
  struct Case {
    const char* base;
    std::vector<const char*> links;
    const char* expected_base;
    const char* expected_start;
  };
  // The base reduces to scheme, host and any non-default port: the path goes, and :443 on https
  // goes. A link with host dashboard sets the start path to its path plus query, for example
  // /dashboard/facturen?jaar=2024. A link to another host such as settings, or of another scheme,
  // is passed over, leaving /dashboard.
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

// create_window is the first and only recorded call, so nothing else runs on the host once
// creation fails.
TEST(DesktopShell, AWindowThatCannotBeCreatedIsTheSetupError) {
  FakeHost host;
  DesktopShell shell(host, parse_or_die("https://app.korvexa.nl"));
  host.fail_create_window = true;
  const auto r = shell.ready({});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "window creation failed");
  EXPECT_EQ(host.calls(), std::vector<std::string>{"create_window main"});
}

// A minimized window shows that unminimize comes before show and focus. The launch arguments and
// working directory play no part in the expected calls.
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
}  // namespace kx
