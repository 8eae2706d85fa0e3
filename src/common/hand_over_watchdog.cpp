#include "common/hand_over_watchdog.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace kx {

HandOverWatchdog::HandOverWatchdog(std::string message, std::chrono::milliseconds limit) {
  // Detached: the process either goes on with the answer, or ends here.
  std::thread([settled = settled_, message = std::move(message), limit] {
    std::this_thread::sleep_for(limit);
    if (settled->load()) return;
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
  }).detach();
}

}  // namespace kx
