#pragma once

// Update steps for unit tests of the update flow: each step answers what the
// test set, and every call is recorded in order, from whatever thread made it.
// A test can hold a check in flight with `during_check`.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/update/update_flow.h"

namespace kx::testing {

inline updates::UpdateOffer offer_of(std::string version) {
  updates::UpdateOffer offer;
  offer.version = std::move(version);
  offer.download_url = "https://updates.korvexa.test/korvexa-" + offer.version + ".tar.gz";
  return offer;
}

class FakeUpdateSteps : public shell::UpdateSteps {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // --- What the test sets up (before the flow runs) ----------------------------
  Result<std::optional<updates::UpdateOffer>> check_answer = std::optional<updates::UpdateOffer>{};
  Result<Bytes> download_answer = Bytes{0x1f, 0x8b, 0x08};
  Result<host::RestartTrial> install_answer = host::RestartTrial{};
  bool failed_before_answer = false;
  std::optional<std::string> after_start_answer;
  std::function<void()> during_check;  // runs inside check(), on the checking thread

  // --- What the flow did --------------------------------------------------------
  // "check", "download <version>", "install <version> <package size>", plus
  // whatever the test notes in between.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void note(std::string what) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(what));
  }
  std::optional<std::thread::id> install_thread() const {
    std::lock_guard lock(mutex_);
    return install_thread_;
  }

  // --- UpdateSteps -----------------------------------------------------------------
  Result<std::optional<updates::UpdateOffer>> check() override {
    note("check");
    if (during_check) during_check();
    return check_answer;
  }
  Result<updates::Package> download(const updates::UpdateOffer& offer) override {
    note("download " + offer.version);
    if (!download_answer) return fail(download_answer.error());
    return updates::Package::in_memory(*download_answer);
  }
  Result<host::RestartTrial> install(const updates::UpdateOffer& offer,
                                     std::span<const std::uint8_t> package) override {
    note("install " + offer.version + " " + std::to_string(package.size()));
    std::lock_guard lock(mutex_);
    install_thread_ = std::this_thread::get_id();
    return install_answer;
  }
  bool failed_before(std::span<const std::uint8_t>) override { return failed_before_answer; }
  std::optional<std::string> after_start() override {
    note("after_start");
    return after_start_answer;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::optional<std::thread::id> install_thread_;
};

// Runs fn on a new thread and waits for it, so a test sees the work done, and
// done off its own thread, when this returns.
inline void run_on_a_thread_and_wait(const std::function<void()>& fn) {
  std::thread(fn).join();
}

}  // namespace kx::testing
