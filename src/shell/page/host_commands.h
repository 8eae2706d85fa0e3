#pragma once

// The host commands a page of the web application may call (after the host's
// access decision): notify, print, badge and window title.

#include "host/host.h"
#include "shell/app_state.h"

namespace kx::shell {

// Decodes the call's arguments and runs the command; every outcome settles the
// page's promise through `reply`: "null" on success, else the failing step's
// text. A call with arguments that do not decode runs nothing.
void run_host_command(host::Host& host, AppState& state, const host::CommandCall& call,
                      host::CommandReply reply);

}  // namespace kx::shell
