#pragma once

// The update check a user asks for from the menu. It runs on the host's worker
// pool and never holds up the loop.

#include "host/host.h"

namespace kx {

// Starts the check against the update server on the worker pool and returns at
// once. What the user is shown about its outcome belongs to the update flow;
// until that flow is in place, the outcome is dropped.
void start_manual_update_check(host::Host& host);

}  // namespace kx
