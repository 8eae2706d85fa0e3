#pragma once

// The setup step: the one-time work the host runs once its loop is ready, which
// opens the main window on the built-in start page.

#include <string_view>
#include <vector>

#include "common/result.h"
#include "host/host.h"
#include "lib/app_state.h"
#include "url/url.h"

namespace kx {

inline constexpr std::string_view kMainWindowLabel = "main";

// The main window as it opens: label, title, sizes, start page and the init
// script with the configuration object for this run.
host::WindowSpec main_window_spec(const AppState& state, const std::vector<url::Url>& start_links);

// Creates the main window and attaches the shell's handlers. Main thread, once.
Result<void> setup(host::Host& host);

}  // namespace kx
