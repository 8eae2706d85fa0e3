#pragma once

namespace kx::shell {

// The start-up routine: resolves the launch configuration, assembles the
// application on the host and runs its event loop. Never returns.
// `health_fd`: on trial after an update, where the host reports that this
// version started well (common/update_trial_channel.h); -1 otherwise.
[[noreturn]] void start(int argc, char** argv, int health_fd);

}  // namespace kx::shell
