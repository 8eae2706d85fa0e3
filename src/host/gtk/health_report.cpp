#include "host/gtk/health_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/update_trial_channel.h"
#include "host/builtin_page_address.h"

namespace kx::host::gtk {

void HealthReport::window_shown() {
  shown_ = true;
  report_when_ready();
}

void HealthReport::page_served(std::string_view path) {
  if (path == kStartPagePath) served_ = true;
  report_when_ready();
}

void HealthReport::report_when_ready() {
  if (!fd_ || !shown_ || !served_) return;
  // Never waits: a watcher that is gone has nothing to hear, and a short write
  // to a pipe this small cannot block unless nobody reads.
  ::fcntl(fd_.get(), F_SETFL, O_NONBLOCK);
  ssize_t n;
  do {
    n = ::write(fd_.get(), kHealthyReport.data(), kHealthyReport.size());
  } while (n < 0 && errno == EINTR);
  fd_.reset();
}

}  // namespace kx::host::gtk
