#pragma once

// The automatic update checks: one thread per process that waits a little
// after start-up, checks, and then checks again at a long interval for as long
// as the process lives. It is never stopped or joined.

#include <chrono>
#include <functional>

#include "shell/update/update_flow.h"

namespace kx::shell {

struct UpdateSchedule {
  std::chrono::seconds first_wait;  // from the thread's start to its first check
  std::chrono::seconds interval;    // from the end of one check to the next
};

// This build's schedule (20 s and 6 hours unless the build says otherwise).
UpdateSchedule product_update_schedule();

using Sleep = std::function<void(std::chrono::seconds)>;

// The thread's body: waits, checks (automatic, to completion on this thread),
// waits the interval counted from the end of that check, and so on. A check
// that finds the guard taken (another check, an open prompt) does nothing, and
// the rhythm goes on. Never returns.
[[noreturn]] void run_update_thread(const UpdateFlow& flow, const UpdateSchedule& schedule,
                                    const Sleep& sleep);

// Starts the body on the host's worker pool, sleeping in real time; it keeps
// its worker for the life of the process.
void start_update_thread(const UpdateFlow& flow, const UpdateSchedule& schedule);

}  // namespace kx::shell
