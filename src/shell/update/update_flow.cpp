#include "shell/update/update_flow.h"

#include <memory>
#include <utility>

#include "shell/update/update_dialogs.h"
#include "updates/bundle_install.h"

namespace kx::shell {
namespace {

// The check guard as one check holds it: given back when the holder goes (an
// exception included), unless it was kept for a shell that is restarting.
class GuardHold {
 public:
  explicit GuardHold(std::atomic<bool>& guard) : guard_(&guard) {}
  GuardHold(GuardHold&& other) noexcept : guard_(std::exchange(other.guard_, nullptr)) {}
  GuardHold& operator=(GuardHold&&) = delete;
  ~GuardHold() { release(); }

  void release() {
    if (guard_) std::exchange(guard_, nullptr)->store(false, std::memory_order_seq_cst);
  }
  void keep_taken() { guard_ = nullptr; }

 private:
  std::atomic<bool>* guard_;
};

// A downloaded and verified update waiting for the restart prompt's answer. It
// lives as long as the prompt and its answer, and holds the guard so long.
struct ReadyUpdate {
  GuardHold hold;
  updates::UpdateOffer offer;
  updates::Package package;
};

void ignore_answer(bool) {}

void answer_restart_prompt(const UpdateFlow& flow, ReadyUpdate& ready, bool restart_now) {
  updates::Package package = std::move(ready.package);
  if (restart_now) {
    auto installed = flow.steps.install(ready.offer, package.bytes());
    if (installed) {
      // The shell is on its way out: no check may start against a version that
      // is no longer the one installed.
      ready.hold.keep_taken();
      flow.host.restart(std::move(*installed));
      return;
    }
    // A package whose program cannot start is the publisher's fault: said
    // once, and not offered again. Any other failed install is not reported;
    // the next check offers the update again.
    if (installed.error().starts_with(updates::kUnstartableBundle)) {
      flow.host.show_dialog(update_rolled_back_message(ready.offer.version, flow.running_version),
                            ignore_answer);
    }
  }
  // Dropped before the guard is given back, so a next check never finds the
  // previous package still in memory.
  package = updates::Package();
  ready.hold.release();
}

void show_restart_prompt(const UpdateFlow& flow, std::shared_ptr<ReadyUpdate> ready) {
  host::MessageDialog prompt = restart_prompt(ready->offer.version);
  flow.host.show_dialog(std::move(prompt), [flow, ready = std::move(ready)](bool restart_now) {
    // The host answers on the main thread, which installing must not block.
    flow.host.spawn(
        [flow, ready, restart_now] { answer_restart_prompt(flow, *ready, restart_now); });
  });
}

}  // namespace

std::atomic<bool>& process_check_guard() {
  static std::atomic<bool> guard{false};
  return guard;
}

void run_update_check(const UpdateFlow& flow, bool manual) {
  if (flow.guard.exchange(true, std::memory_order_seq_cst)) return;
  GuardHold hold(flow.guard);

  auto checked = flow.steps.check();
  if (!checked) {
    hold.release();
    if (manual) flow.host.show_dialog(update_check_failed_message(), ignore_answer);
    return;
  }
  if (!*checked) {
    hold.release();
    if (manual) flow.host.show_dialog(no_update_message(flow.running_version), ignore_answer);
    return;
  }
  auto package = flow.steps.download(**checked);
  if (!package) {
    hold.release();
    if (manual) flow.host.show_dialog(update_download_failed_message(), ignore_answer);
    return;
  }
  if (flow.steps.failed_before(package->bytes())) {
    // The very package that did not start here: nothing newer to offer.
    *package = updates::Package();
    hold.release();
    if (manual) flow.host.show_dialog(no_update_message(flow.running_version), ignore_answer);
    return;
  }
  show_restart_prompt(flow, std::make_shared<ReadyUpdate>(ReadyUpdate{
                                .hold = std::move(hold),
                                .offer = std::move(**checked),
                                .package = std::move(*package),
                            }));
}

void start_manual_update_check(const UpdateFlow& flow) {
  flow.host.spawn([flow] { run_update_check(flow, /*manual=*/true); });
}

void start_update_housekeeping(const UpdateFlow& flow) {
  flow.host.spawn([flow] {
    if (auto failed = flow.steps.after_start()) {
      flow.host.show_dialog(update_rolled_back_message(*failed, flow.running_version),
                            ignore_answer);
    }
  });
}

}  // namespace kx::shell
