#pragma once

// The update flow: a check asks the update server, downloads and verifies a
// newer version whole, and only then asks the user whether to restart.
//
// One check at a time in the whole process: a process-wide guard is taken with
// one atomic exchange and given back with a store. It stays taken while a
// restart prompt is open, so neither a manual check nor a pass of the update
// thread can show a second prompt or download the package again meanwhile.
// Nothing of a check is kept: a declined update is found, downloaded and
// offered afresh by the next check.
//
// A check blocks the thread it runs on (the update thread, or a worker for a
// manual check); no lock is held while it waits for the network or the user.
// The prompt is shown by the host on the main thread, and its answer is handled
// on the host's worker pool, because installing blocks. Every thread of the
// flow is the host's (Host::spawn).

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "host/host.h"
#include "updates/package.h"
#include "updates/update_offer.h"

namespace kx::shell {

// The three steps of an update as the flow takes them. The product's go to
// the update server (product_update_steps.h).
class UpdateSteps {
 public:
  virtual ~UpdateSteps() = default;
  // An error: no usable answer (no updater for this build's settings, the
  // network failed, no valid manifest with a package for this platform).
  // nullopt: nothing newer.
  virtual Result<std::optional<updates::UpdateOffer>> check() = 0;
  // The whole package, returned only once its signature is verified.
  virtual Result<updates::Package> download(const updates::UpdateOffer& offer) = 0;
  // Where an installer takes over, the process ends in here. Success: the new
  // version is in place and runs once the shell restarts, on the trial
  // returned (none: a plain restart). A package whose program cannot start
  // fails with updates::kUnstartableBundle and is remembered as failed.
  virtual Result<host::RestartTrial> install(const updates::UpdateOffer& offer,
                                             std::span<const std::uint8_t> package) = 0;
  // True for a package that failed to start before: it is not offered again.
  virtual bool failed_before(std::span<const std::uint8_t> package) {
    (void)package;
    return false;
  }
  // Once per start, off the main thread: tidies what earlier installs left,
  // and returns the version that was put back since the last start, if any.
  virtual std::optional<std::string> after_start() { return std::nullopt; }
};

// The process's check guard: true while a check runs or its prompt is open.
std::atomic<bool>& process_check_guard();

// What a check works with. Copies share everything they refer to, which must
// outlive every check and thread of the flow (in the shell: the process).
struct UpdateFlow {
  host::Host& host;
  UpdateSteps& steps;
  std::atomic<bool>& guard;
  std::string running_version;  // as the pages' configuration carries it
};

// One update check. A manual check tells the user every outcome; an automatic
// one speaks only when an update is ready. Returns once the outcome is shown,
// for a ready update as soon as the restart prompt is: the guard then stays
// taken until the prompt's answer has been dealt with. Returns at once, showing
// nothing, while another check holds the guard. Blocks; never the main thread.
void run_update_check(const UpdateFlow& flow, bool manual);

// The check a user asks for from the menu, which tells every outcome: spawned
// on the host's worker pool, and returns at once, for the menu handler runs on
// the main thread and nobody waits for the check.
void start_manual_update_check(const UpdateFlow& flow);

// Once per start, on the host's worker pool: the steps' after_start(), and the
// one message that an update was put back, when one was.
void start_update_housekeeping(const UpdateFlow& flow);

}  // namespace kx::shell
