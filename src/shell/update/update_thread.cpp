#include "shell/update/update_thread.h"

#include <thread>

#include "common/build_identity.h"
#include "korvexa/build_config.h"

namespace kx::shell {

UpdateSchedule product_update_schedule() {
  return UpdateSchedule{
      .first_wait = std::chrono::seconds(build::update_first_check_seconds()),
      .interval = std::chrono::seconds(build::kUpdateIntervalSeconds),
  };
}

void run_update_thread(const UpdateFlow& flow, const UpdateSchedule& schedule, const Sleep& sleep) {
  sleep(schedule.first_wait);
  for (;;) {
    try {
      run_update_check(flow, /*manual=*/false);
    } catch (...) {
      // A pass that fails in an unforeseen way (out of memory for a package)
      // gives the guard back on its way out; the next pass starts afresh.
    }
    sleep(schedule.interval);
  }
}

void start_update_thread(const UpdateFlow& flow, const UpdateSchedule& schedule) {
  flow.host.spawn([flow, schedule] {
    run_update_thread(flow, schedule,
                      [](std::chrono::seconds wait) { std::this_thread::sleep_for(wait); });
  });
}

}  // namespace kx::shell
