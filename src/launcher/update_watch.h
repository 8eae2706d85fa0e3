#pragma once

// The watcher of a new version on trial after an update in place: the old
// version's own launcher, started by the old shell as it ends
// (host/gtk/restart.h), with GIO alone and no window.
//
// It starts the new version with a health pipe and waits, on its own loop,
// until the new version reports itself healthy (then the kept old bundle is
// removed and the watcher ends), or ends first, or stays silent for longer
// than the bound (then it is stopped). Either way the old bundle is put back
// in one exchange, the package is remembered as failed, and the old version
// starts again and says so once. A signal ends the trial the same way, but
// remembers nothing and starts nothing: the session is going.

#include <chrono>
#include <string>

#include "common/unique_fd.h"

namespace kx::launcher {

struct WatchSettings {
  // Names the state folder where a failed package and the notice are kept.
  std::string app_id;
  // How long the new version may take to show its window and start page.
  std::chrono::seconds health_bound{90};
  // How long a version told to stop may take before it is killed.
  std::chrono::seconds stop_grace{10};
  // Printed before the technical cause when the trial cannot be run.
  std::string failed_message;
};

// `record_fd`: the trial record's pipe (read end). The kept bundle's lock, if
// the old shell handed it on, is at kKeptLockFd. Returns the exit status.
int watch_update(UniqueFd record_fd, int argc, char** argv, const WatchSettings& settings);

}  // namespace kx::launcher
