/*
 * Tests open_in_app and dispatch_page_command against a FakeHost, which records each call,
 * including the full script text passed to eval. open_in_app checks the path first, then raises
 * the main window, then runs a script that either signals the page or navigates to origin plus
 * path. dispatch_page_command only runs its script.
 */
#include "lib/page_commands.h"

#include <gtest/gtest.h>

#include "support/fake_host.h"
#include "support/test_urls.h"

namespace kx {
namespace {

using testing::FakeHost;
using testing::parse_or_die;

// A spec carrying only the main label, which is enough for FakeHost to create the window the
// commands target.
host::WindowSpec main_window() {
  host::WindowSpec spec;
  spec.label = "main";
  return spec;
}

// A protocol-relative, relative, backslashed, empty or blank path leaves create_window as the only
// call and the window still minimized, so a rejected path does not even raise the window.
TEST(PageCommands, APathThatFailsTheCheckChangesNothingAtAll) {
  for (const char* bad : {"//evil.example/x", "dashboard", "/a\\b", "", "   "}) {
    FakeHost host;
    ASSERT_TRUE(host.create_window(main_window()).ok());
    host.window("main").minimized = true;
    const AppState state(parse_or_die("https://app.korvexa.nl"));
    open_in_app(host, state, bad);
    EXPECT_EQ(host.calls().size(), 1u) << bad;
    EXPECT_TRUE(host.window("main").minimized) << bad;
  }
}

TEST(PageCommands, TheInAppOpenBringsTheWindowForwardBeforeTheScriptAndUsesTheOriginOnly) {
  FakeHost host;
  ASSERT_TRUE(host.create_window(main_window()).ok());
  const AppState state(parse_or_die("https://app.korvexa.nl:443/sub/path/"));
  // The surrounding spaces and the newline are trimmed, and the base on port 443 with a path
  // reduces to the bare origin inside the script.
  open_in_app(host, state, "  /dashboard/support?tab=2 \n");
  const std::vector<std::string> expected = {
      "create_window main", "unminimize main", "show main", "focus main",
      "eval main (function(p,o){if(window.__kxDesktopBridge){window.dispatchEvent(new "
      "CustomEvent('kx:desktop-open',{detail:p}));}else{location.assign(o+p);}})(\"/dashboard/"
      "support?tab=2\",\"https://app.korvexa.nl\")"};
  EXPECT_EQ(host.calls(), expected);
}

// No unminimize, show or focus comes before the eval, and the fallback text is placed unchanged in
// the else branch.
TEST(PageCommands, ThePageCommandTouchesNeitherVisibilityNorFocus) {
  FakeHost host;
  ASSERT_TRUE(host.create_window(main_window()).ok());
  dispatch_page_command(host, "reload", "location.reload();");
  const std::vector<std::string> expected = {
      "create_window main",
      "eval main (function(c){if(window.__kxDesktopBridge){window.dispatchEvent(new "
      "CustomEvent('kx:desktop-command',{detail:c}));}else{location.reload();}})(\"reload\")"};
  EXPECT_EQ(host.calls(), expected);
}

}  // namespace
}  // namespace kx
