#pragma once

// The update check a user asks for from the menu. It tells every outcome,
// also that there is no update or that the check failed.

#include "shell/update/update_flow.h"

namespace kx {

// Spawns the check on the host's worker pool and returns at once: the menu
// handler runs on the main thread, and nobody waits for the check. While
// another check or an open restart prompt holds the guard, it shows nothing.
void start_manual_update_check(const UpdateFlow& flow);

}  // namespace kx
