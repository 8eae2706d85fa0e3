#pragma once

// The main window: the shell's one window, opened once the host's loop is
// ready, on the built-in start page with the shell's handlers.

#include <string_view>
#include <vector>

#include "common/result.h"
#include "host/host.h"
#include "shell/app_state.h"
#include "url/url.h"

namespace kx::shell {

using host::kMainWindowLabel;

// The main window as it opens: label, title, sizes, start page, the init
// script with the configuration object for this run, and the window's
// commands (with the update check only where the build updates itself).
host::WindowSetup main_window_spec(const AppState& state, const std::vector<url::Url>& start_links,
                                   bool offer_update_check);

// Creates the main window with the navigation, new-window and download
// handlers attached. Main thread, once.
Result<void> open_main_window(host::Host& host, const AppState& state,
                              const std::vector<url::Url>& start_links, bool offer_update_check);

// Un-minimises, shows and focuses the main window, in this order; any thread.
// A missing window or a step the desktop refuses is ignored.
void bring_to_front(host::Host& host);

}  // namespace kx::shell
