#pragma once

// A new version on trial after an update reports on an inherited pipe that it
// started well: once a window is shown and the built-in start page has been
// served (common/update_trial_channel.h). Main thread only.

#include <string_view>

#include "common/unique_fd.h"

namespace kx::host::gtk {

class HealthReport {
 public:
  // `fd`: the health pipe's write end, or none outside a trial.
  explicit HealthReport(UniqueFd fd) : fd_(std::move(fd)) {}

  void window_shown();
  void page_served(std::string_view path);

 private:
  void report_when_ready();

  UniqueFd fd_;
  bool shown_ = false;
  bool served_ = false;
};

}  // namespace kx::host::gtk
