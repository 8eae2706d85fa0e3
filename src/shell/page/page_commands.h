#pragma once

// The shell's two ways of speaking to the web application in the main window:
// a command id for the page to perform, and an in-app path for it to show.
// Both may be called from any thread and never wait for the page.

#include <string_view>

#include "host/host.h"
#include "shell/app_state.h"

namespace kx::shell {

// Hands `command` to the page as kx:desktop-command; a page without the bridge
// flag runs `fallback` instead (empty: nothing happens). Only a document of the
// application or a built-in page is told anything.
void dispatch_page_command(host::Host& host, const AppState& state, std::string_view command,
                           std::string_view fallback);

// Asks the page to show the in-app path `text`, after bringing the main window
// to the front; a page without the bridge flag is navigated there. A text that
// fails the in-app path check changes nothing at all, and a document of another
// origin than the application's or a built-in page's is told nothing.
void open_in_app(host::Host& host, const AppState& state, std::string_view text);

}  // namespace kx::shell
