#pragma once

namespace kx {

// The start-up routine: resolves the launch configuration, assembles the
// application on the host and runs its event loop. Never returns.
[[noreturn]] void start(int argc, char** argv);

}  // namespace kx
