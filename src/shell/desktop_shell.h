#pragma once

// The shell as one object: it owns the shell's state and is the single place
// where the host reports what happened (host::Shell). Start-up creates exactly
// one, before the application is built, and it lives until the process ends.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "shell/app_state.h"
#include "shell/crash_recovery.h"
#include "shell/update/update_flow.h"
#include "url/url.h"

namespace kx::shell {

class DesktopShell final : public host::Shell {
 public:
  // updates: the update flow of a build that installs updates itself; none
  // for one that does not (no update thread, no update check in the menu).
  DesktopShell(host::Host& host, url::Url base_url,
               std::optional<UpdateFlow> updates = std::nullopt);
  DesktopShell(const DesktopShell&) = delete;
  DesktopShell& operator=(const DesktopShell&) = delete;

  AppState& state() { return state_; }

  // The setup step: the main window on the start page; from then on deep
  // links and notification taps are acted on, and the update thread runs.
  Result<void> ready(const std::vector<url::Url>& start_links) override;
  void second_launch(const std::vector<std::string>& args, const std::string& cwd) override;
  void new_link(const std::vector<url::Url>& links) override;
  void notification_action(const host::NotificationAction& action) override;
  void menu(std::string_view id) override;
  void command(const host::CommandCall& call, host::CommandReply reply) override;
  // The main window's page is loaded again, or, after too many recoveries in
  // a short time, the built-in page that says it stopped is shown.
  void page_ended(std::string_view label) override;

 private:
  host::Host& host_;
  AppState state_;
  const std::optional<UpdateFlow> updates_;
  // Set at the end of the setup step; reports that need the main window and
  // arrive before it are not acted on.
  std::atomic<bool> set_up_{false};
  // When the main window's page was loaded again after its process ended;
  // main thread only.
  std::vector<RecoveryClock::time_point> recoveries_;
};

}  // namespace kx::shell
