#pragma once

// The menu handler: the one place where a menu item's or a shortcut's id turns
// into an action. Some commands the shell carries out itself; the page
// commands go to the web application, which decides what they mean.

#include <array>
#include <functional>
#include <string_view>

#include "host/host.h"
#include "shell/app_state.h"
#include "shell/command_table.h"

namespace kx::shell {

// The zoom factors a step moves between; index 4 is the normal size.
inline constexpr std::array<double, 9> kZoomFactors = {0.67, 0.75, 0.8, 0.9, 1.0,
                                                       1.1,  1.25, 1.5, 1.75};

// The factor after a step of -1, +1 or 0 (back to 1.0) from `current`; a
// factor off the scale counts as the normal size.
double zoom_after_step(double current, int step);

// Moves the stored zoom level one step and gives it to the main window's web
// view. The level is kept even when there is no window.
void zoom_step(host::Host& host, AppState& state, int step);

// Carries out the menu id; unknown ids are ignored. Main thread; never waits:
// the reload and the update check run elsewhere. `check_updates` starts the
// manual update check; empty where the build does not update itself.
void run_menu_command(host::Host& host, AppState& state, std::string_view id,
                      const std::function<void()>& check_updates);

}  // namespace kx::shell
