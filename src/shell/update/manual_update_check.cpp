/*
 * Runs a manual update check on a worker, holding its own copy of the flow.
 */
#include "shell/update/manual_update_check.h"

namespace kx {

void start_manual_update_check(const UpdateFlow& flow) {
  flow.host.spawn([flow] { run_update_check(flow, /*manual=*/true); });
}

}  // namespace kx
