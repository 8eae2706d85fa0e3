/*
 * Tests how page commands reach the main window through a fake host that records each call as a
 * string. open_in_app trims and checks the path, then un-minimizes, shows and focuses the window
 * before it evaluates the in-app open script. dispatch_page_command only evaluates its script.
 * Both scripts get the origin of the app's base URL, with the path and the default port stripped.
 */
#include "shell/page/page_commands.h"

#include <gtest/gtest.h>

#include "shell/page/page_scripts.h"
#include "support/fake_host.h"
#include "support/test_urls.h"

namespace kx::shell {
namespace {

using testing::FakeHost;
using testing::parse_or_die;

// Only the label is set, because the commands look the window up by the name "main".
host::WindowSetup main_window() {
  host::WindowSetup spec;
  spec.label = "main";
  return spec;
}

TEST(PageCommands, APathThatFailsTheCheckChangesNothingAtAll) {
  for (const char* bad : {"//evil.example/x", "dashboard", "/a\\b", "", "   "}) {
    FakeHost host;
    ASSERT_TRUE(host.create_window(main_window()).ok());
    host.window("main").minimized = true;
    const AppState state(parse_or_die("https://app.korvexa.nl"));
    open_in_app(host, state, bad);
    // The one recorded call is the test's own create_window, so a refused path reaches no host
    // method and the window stays minimized.
    EXPECT_EQ(host.calls().size(), 1u) << bad;
    EXPECT_TRUE(host.window("main").minimized) << bad;
  }
}

TEST(PageCommands, TheInAppOpenBringsTheWindowForwardBeforeTheScriptAndUsesTheOriginOnly) {
  FakeHost host;
  ASSERT_TRUE(host.create_window(main_window()).ok());
  const AppState state(parse_or_die("https://app.korvexa.nl:443/sub/path/"));
  // The blanks around the path and the trailing newline are trimmed before the script is built.
  open_in_app(host, state, "  /dashboard/support?tab=2 \n");
  const std::vector<std::string> expected = {
      "create_window main", "unminimize main", "show main", "focus main",
      "eval main " + in_app_open_script("https://app.korvexa.nl", "/dashboard/support?tab=2")};
  EXPECT_EQ(host.calls(), expected);
}

TEST(PageCommands, ThePageCommandTouchesNeitherVisibilityNorFocus) {
  FakeHost host;
  ASSERT_TRUE(host.create_window(main_window()).ok());
  const AppState state(parse_or_die("http://127.0.0.1:5173/sub/"));
  dispatch_page_command(host, state, "reload", "location.reload();");
  const std::vector<std::string> expected = {
      "create_window main",
      "eval main " + page_command_script("http://127.0.0.1:5173", "reload", "location.reload();")};
  EXPECT_EQ(host.calls(), expected);
}

}  // namespace
}  // namespace kx::shell
