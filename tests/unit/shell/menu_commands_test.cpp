/*
 * Checks the desktop menu: exact id matching into `MenuAction`, the fixed zoom scale, the list of
 * command entries, and what `DesktopShell::menu` does through a `FakeHost`. `FakeHost` records
 * each host call as a string, and the tests compare only the calls made after a noted index.
 * `ready()` must succeed first, because it gives the host the main window and its spec. A shell
 * built with an `UpdateFlow` offers `check-updates` and spawns host tasks that run the update
 * steps only when the host runs them.
 */
#include "shell/menu_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "common/build_identity.h"
#include "shell/desktop_shell.h"
#include "shell/page/page_scripts.h"
#include "support/fake_host.h"
#include "support/fake_update_steps.h"
#include "support/test_urls.h"

namespace kx::shell {
namespace {

using testing::FakeHost;
using testing::parse_or_die;

// Tab numbers are accepted only from 1 to 9. Case, surrounding spaces and partial words all fail.
TEST(MenuAction, IdsAreComparedExactly) {
  struct Case {
    const char* id;
    std::optional<MenuAction> action;
  };
  const Case cases[] = {
      {"new-tab", MenuAction::PageCommand},
      {"search", MenuAction::PageCommand},
      {"upload", MenuAction::PageCommand},
      {"close-tab", MenuAction::PageCommand},
      {"shortcuts", MenuAction::PageCommand},
      {"next-tab", MenuAction::PageCommand},
      {"prev-tab", MenuAction::PageCommand},
      {"tab-1", MenuAction::PageCommand},
      {"tab-9", MenuAction::PageCommand},
      {"reload", MenuAction::Reload},
      {"zoom-in", MenuAction::ZoomIn},
      {"zoom-out", MenuAction::ZoomOut},
      {"zoom-reset", MenuAction::ZoomReset},
      {"print", MenuAction::Print},
      {"close-window", MenuAction::CloseWindow},
      {"help", MenuAction::Help},
      {"support", MenuAction::Support},
      {"settings", MenuAction::Settings},
      {"website", MenuAction::Website},
      {"check-updates", MenuAction::CheckUpdates},
      {"about", MenuAction::About},
      {"tab-10", std::nullopt},
      {"tab-0", std::nullopt},
      {"Tab-5", std::nullopt},
      {"RELOAD", std::nullopt},
      {" reload", std::nullopt},
      {"reload ", std::nullopt},
      {"", std::nullopt},
      {"tab-", std::nullopt},
      {"close", std::nullopt},
      {"About", std::nullopt},
      {"over-korvexa", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(menu_action(c.id), c.action) << c.id;
  // The id is compared over its full length, so a view holding `reload`, a NUL byte and an `x`
  // does not match `reload`.
  EXPECT_EQ(menu_action(std::string_view("reload\0x", 8)), std::nullopt);
}

// Stepping in from 1.0 climbs the scale and stays at 1.75. Stepping out stays at 0.67, and a step
// of 0 always returns 1.0.
TEST(ZoomStep, FiveStepsEachWayStopAtTheEndsAndResetReturnsToNormal) {
  std::vector<double> in;
  for (double z = 1.0; in.size() < 5;) in.push_back(z = zoom_after_step(z, +1));
  EXPECT_EQ(in, (std::vector<double>{1.1, 1.25, 1.5, 1.75, 1.75}));
  std::vector<double> out;
  for (double z = 1.0; out.size() < 5;) out.push_back(z = zoom_after_step(z, -1));
  EXPECT_EQ(out, (std::vector<double>{0.9, 0.8, 0.75, 0.67, 0.67}));
  EXPECT_EQ(zoom_after_step(1.75, 0), 1.0);
  EXPECT_EQ(zoom_after_step(0.67, 0), 1.0);
  // A level off the scale counts as normal; one within 0.001 is on it.
  EXPECT_EQ(zoom_after_step(1.3, +1), 1.1);
  EXPECT_EQ(zoom_after_step(1.2505, +1), 1.5);
}

// Every entry maps to a known action. Entries with `menu_group` 0 are left out of the menu and
// need no label, and the rest must appear in this exact order.
TEST(CommandMenu, EveryItemIsAKnownCommandAndTheMainWindowCarriesIt) {
  const auto commands = command_entries(/*offer_update_check=*/true);
  std::vector<std::string> ids;
  for (const auto& e : commands) {
    EXPECT_TRUE(menu_action(e.id).has_value()) << e.id;
    if (e.menu_group == 0) continue;
    EXPECT_FALSE(e.label.empty()) << e.id;
    ids.push_back(e.id);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"reload", "zoom-in", "zoom-out", "zoom-reset", "print",
                                           "settings", "shortcuts", "help", "support", "website",
                                           "check-updates", "about", "close-window"}));
  // Turning off the update check drops only `check-updates` and keeps the order of the others.
  std::erase(ids, "check-updates");
  std::vector<std::string> without;
  for (const auto& e : command_entries(/*offer_update_check=*/false)) {
    if (e.menu_group != 0) without.push_back(e.id);
  }
  EXPECT_EQ(without, ids);

  // A shell without an update flow is a build that does not update itself.
  FakeHost host;
  // `ready()` hands the main window's spec, including its command entries, to the host.
  DesktopShell shell(host, parse_or_die("https://app.korvexa.nl/"));
  ASSERT_TRUE(shell.ready({}).ok());
  EXPECT_EQ(host.window("main").spec.commands.size(), commands.size() - 1);
}

// The base has a path and a query, so the tests can see that the website and about entries use the
// full base address.
struct MenuFixture : ::testing::Test {
  FakeHost host;
  DesktopShell shell{host, parse_or_die("https://app.korvexa.nl/werk/start?x=1")};
  // Every menu call needs the main window that `ready()` creates.
  void SetUp() override { ASSERT_TRUE(shell.ready({}).ok()); }
  // `from` is an index into the full call log and must not exceed its length.
  std::vector<std::string> calls_after(std::size_t from) {
    auto all = host.calls();
    return {all.begin() + long(from), all.end()};
  }
};

// Zoom is applied to the window and kept in shell state. After the window is removed, steps still
// work from the stored level: 1.25 out gives 1.1, then in gives 1.25.
TEST_F(MenuFixture, ZoomStepsReachTheWindowAndAreStoredWithoutOne) {
  shell.menu("zoom-in");
  shell.menu("zoom-in");
  EXPECT_EQ(host.window("main").zoom, 1.25);
  host.remove_window("main");
  shell.menu("zoom-out");
  // `zoom_level` is read through `with`, which hands the stored value to the callback.
  EXPECT_EQ(shell.state().zoom_level.with([](double z) { return z; }), 1.1);
  shell.menu("zoom-in");
  EXPECT_EQ(shell.state().zoom_level.with([](double z) { return z; }), 1.25);
  shell.menu("zoom-reset");
  EXPECT_EQ(shell.state().zoom_level.with([](double z) { return z; }), 1.0);
}

// Only `tab-5` is a page command. `tab-10` and `Tab-5` map to no action, so exactly one script is
// evaluated.
TEST_F(MenuFixture, PageCommandsGoToThePageWithoutAFallback) {
  shell.menu("tab-5");
  shell.menu("tab-10");
  shell.menu("Tab-5");
  const auto& evals = host.window("main").evals;
  ASSERT_EQ(evals.size(), 1u);
  EXPECT_NE(evals[0].find("'kx:desktop-command'"), std::string::npos);
  // The id, for the application's origin, and nothing to run without the bridge.
  EXPECT_NE(evals[0].find("})(\"tab-5\",\"https://app.korvexa.nl\","), std::string::npos);
  // The branch taken when the page has no bridge is empty.
  EXPECT_NE(evals[0].find("else{}"), std::string::npos);
}

// `print` goes to the main window, and `website` opens the base address. `help` first brings the
// main window back and then sends the handbook path to the page.
TEST_F(MenuFixture, WindowCommandsAndOpens) {
  const std::size_t from = host.calls().size();
  shell.menu("print");
  shell.menu("website");
  shell.menu("help");
  const auto calls = calls_after(from);
  // `help` makes more calls after `unminimize`, so at least five are expected and only the first
  // three are compared.
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls[0], "print main");
  EXPECT_EQ(calls[1], "open_uri https://app.korvexa.nl/werk/start?x=1");
  EXPECT_EQ(calls[2], "unminimize main");
  // The handbook path reaches the page only in the last evaluated script.
  EXPECT_NE(host.window("main").evals.back().find("\"/dashboard/handleiding\""), std::string::npos);
  shell.menu("close-window");
  EXPECT_EQ(host.calls().back(), "close main");
}

// `about` is one `show_about` call with the main window as parent, and no script is evaluated in
// the page.
TEST_F(MenuFixture, AboutOpensTheDesktopsAboutWindowOverTheMainWindowAndTellsThePageNothing) {
  const std::size_t evals = host.window("main").evals.size();
  const std::size_t from = host.calls().size();
  shell.menu("about");
  EXPECT_EQ(calls_after(from), std::vector<std::string>{"show_about main"});
  EXPECT_EQ(host.window("main").evals.size(), evals);
  const std::vector<host::About> abouts = host.abouts();
  ASSERT_EQ(abouts.size(), 1u);
  const host::About& about = abouts[0];
  EXPECT_EQ(about.title, "Over Korvexa");
  EXPECT_EQ(about.program_name, "Korvexa");
  // The version comes from the build identity, and the website is the whole base, path and query
  // included.
  EXPECT_EQ(about.version, build::version());
  EXPECT_EQ(about.website, "https://app.korvexa.nl/werk/start?x=1");
  EXPECT_FALSE(about.licence.empty());
  // The mark, as a PNG.
  ASSERT_GT(about.logo_png.size(), 8u);
  // The first eight bytes must be the standard PNG file signature.
  EXPECT_EQ(about.logo_png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(MenuFixture, APageCannotOpenTheAboutWindow) {
  // A page reaches the shell only through host commands; no name it may send,
  // admitted or not, is the menu's about command.
  for (const char* name : {"about", "desktop_about", "show_about", "Over Korvexa"}) {
    // The reply is expected synchronously through the callback, before any dispatched work is run.
    std::optional<Result<std::string>> answer;
    shell.command({.window = "main",
                   .document_url = "https://app.korvexa.nl/dashboard",
                   .name = name,
                   .args_json = "{}"},
                  [&](Result<std::string> r) { answer = std::move(r); });
    ASSERT_TRUE(answer.has_value()) << name;
    EXPECT_FALSE(answer->ok()) << name;
  }
  // Running dispatched work would expose an about window that was queued rather than shown at
  // once.
  host.run_dispatched();
  EXPECT_EQ(host.abouts().size(), 0u);
  // Nor does the page's command event ever carry it.
  EXPECT_NE(menu_action("about"), MenuAction::PageCommand);
}

// Without an update flow, `check-updates` reaches the host not at all.
TEST_F(MenuFixture, WithoutAnUpdateFlowCheckUpdatesDoesNothing) {
  const std::size_t from = host.calls().size();
  shell.menu("check-updates");
  EXPECT_EQ(calls_after(from), std::vector<std::string>{});
}

// The shell shares `guard` with the update steps. Spawned work runs only when the test calls
// `run_spawned`.
TEST(UpdatingShell, OffersTheCheckStartsOneUpdateThreadAndSpawnsEachManualCheck) {
  std::atomic<bool> guard{false};
  FakeHost host;
  testing::FakeUpdateSteps steps;
  DesktopShell shell(
      host, parse_or_die("https://app.korvexa.nl/"),
      UpdateFlow{.host = host, .steps = steps, .guard = guard, .running_version = "0.1.1"});
  // Construction alone calls nothing on the host. All work starts at `ready()`.
  EXPECT_TRUE(host.calls().empty());
  ASSERT_TRUE(shell.ready({}).ok());
  // The update thread, which would wait 20 s before its first check, and the
  // start's housekeeping of earlier updates.
  EXPECT_EQ(host.drop_spawned(), 2);
  const auto& menu = host.window("main").spec.commands;
  EXPECT_EQ(std::count_if(menu.begin(), menu.end(),
                          [](const auto& e) { return e.id == "check-updates"; }),
            1);

  // Spawned each time, even while a check runs: the guard decides there.
  const std::size_t from = host.calls().size();
  shell.menu("check-updates");
  shell.menu("check-updates");
  const auto calls = host.calls();
  EXPECT_EQ((std::vector<std::string>{calls.begin() + long(from), calls.end()}),
            (std::vector<std::string>{"spawn", "spawn"}));
  // Both manual checks are queued but not yet run, so the steps have seen nothing until
  // `run_spawned`.
  EXPECT_EQ(steps.calls(), std::vector<std::string>{});
  host.run_spawned();
  EXPECT_EQ(steps.calls(), (std::vector<std::string>{"check", "check"}));
}

}  // namespace
}  // namespace kx::shell
