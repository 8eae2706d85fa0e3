/*
 * Tests the setup entry point, which takes the shell state from the host's managed store and opens
 * the main window from it. give_state must run first: without a managed AppState, setup fails
 * before any host call. Start links come from the host's links list. The expected window spec,
 * configuration object and window-failure error are the same as in the DesktopShell tests.
 */
#include "lib/setup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/fake_host.h"

namespace kx {
namespace {

// Throws on text that does not parse, so a bad case stops the test instead of passing an empty
// URL.
url::Url parsed(std::string_view text) {
  auto u = url::parse(text);
  if (!u) throw std::runtime_error("test URL does not parse");
  return std::move(u).value();
}

// An ASSERT inside a void helper only returns from the helper, so the test goes on if manage
// fails, though the failure is still recorded.
void give_state(testing::FakeHost& host, std::string_view base) {
  ASSERT_TRUE(host.state.manage(std::make_shared<AppState>(parsed(base))).ok());
}

// Exact text expected inside the init script, with keys in alphabetical order and no spaces.
std::string config_json(std::string_view base, std::string_view start_path) {
  return R"({"base":")" + std::string(base) + R"(","platform":"linux","startPath":")" +
         std::string(start_path) + R"(","version":"0.1.1"})";
}

TEST(Setup, OpensTheMainWindowOnTheStartPage) {
  testing::FakeHost host;
  give_state(host, "https://app.korvexa.nl/");
  ASSERT_TRUE(setup(host).ok());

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

TEST(Setup, TheConfigurationObjectCarriesTheBaseOriginAndTheStartLinksPath) {
  struct Case {
    const char* base;
    std::vector<const char*> links;
    const char* expected_base;
    const char* expected_start;
  };
  // Trace: a base on port 443 loses the port, and a link to dashboard/facturen with a query gives
  // /dashboard/facturen?jaar=2024. In the last case the https link is passed over, and the second
  // link supplies /dashboard/a.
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
    testing::FakeHost host;
    give_state(host, c.base);
    // Links go onto the host before setup runs, and setup reads them from there.
    for (const char* link : c.links) host.links.push_back(parsed(link));
    ASSERT_TRUE(setup(host).ok());
    EXPECT_NE(
        host.window("main").spec.init_script.find(config_json(c.expected_base, c.expected_start)),
        std::string::npos)
        << c.base;
  }
}

TEST(Setup, AWindowThatCannotBeCreatedIsTheSetupError) {
  testing::FakeHost host;
  give_state(host, "https://app.korvexa.nl");
  host.fail_create_window = true;
  const auto r = setup(host);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "window creation failed");
  EXPECT_EQ(host.calls(), std::vector<std::string>{"create_window main"});
}

// With no managed state, setup reports an error and makes no host call, not even create_window.
TEST(Setup, WithoutTheShellStateNothingIsCreated) {
  testing::FakeHost host;
  EXPECT_FALSE(setup(host).ok());
  EXPECT_TRUE(host.calls().empty());
}

}  // namespace
}  // namespace kx
