#pragma once

// Handing a start's arguments to the running shell waits for that shell's
// answer. A shell that is hung would keep the new start waiting, and the user
// would see nothing at all; so the wait is bounded, and its end is said.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace kx {

// How long a second start waits for the running shell to take its arguments.
inline constexpr std::chrono::milliseconds kHandOverLimit = std::chrono::seconds(5);

// Ends the whole process with `message` on stderr and status 1 unless it is
// destroyed (or settled) within `limit`. Keep it alive for exactly the wait.
class HandOverWatchdog {
 public:
  explicit HandOverWatchdog(std::string message, std::chrono::milliseconds limit = kHandOverLimit);
  ~HandOverWatchdog() { settle(); }
  HandOverWatchdog(const HandOverWatchdog&) = delete;
  HandOverWatchdog& operator=(const HandOverWatchdog&) = delete;

  void settle() { settled_->store(true); }

 private:
  // Shared with the waiting thread, which outlives this object.
  std::shared_ptr<std::atomic<bool>> settled_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace kx
