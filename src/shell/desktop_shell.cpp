#include "shell/desktop_shell.h"

#include <utility>

#include "shell/crash_recovery.h"
#include "shell/downloads.h"
#include "shell/main_window.h"
#include "shell/menu_commands.h"
#include "shell/page/host_commands.h"
#include "shell/page/in_app_path.h"
#include "shell/page/page_commands.h"
#include "shell/update/update_thread.h"

namespace kx::shell {

DesktopShell::DesktopShell(host::Host& host, url::Url base_url, std::optional<UpdateFlow> updates)
    : host_(host), state_(std::move(base_url)), updates_(std::move(updates)) {}

Result<void> DesktopShell::ready(const std::vector<url::Url>& start_links) {
  if (auto opened = open_main_window(host_, state_, start_links, updates_.has_value()); !opened)
    return opened;
  set_up_ = true;
  // The host runs the setup step once per process, so there is one update thread.
  if (updates_) {
    start_update_thread(*updates_, product_update_schedule());
    start_update_housekeeping(*updates_);
  }
  return {};
}

void DesktopShell::second_launch(const std::vector<std::string>&, const std::string&) {
  // A deep link among the arguments has been reported on its own already.
  bring_to_front(host_);
}

void DesktopShell::new_link(const std::vector<url::Url>& links) {
  if (!set_up_) return;
  // The listener does not ask who sent the link: the path rules are its guard.
  if (auto path = first_deep_link_path(links)) open_in_app(host_, state_, *path);
}

void DesktopShell::notification_action(const host::NotificationAction& action) {
  if (!set_up_) return;
  if (action.notification_id && *action.notification_id < 0) {
    return act_on_download_notification(host_, *state_.download_notices, action);
  }
  if (action.action_id != host::kTapAction) return;
  if (!action.notification_id) return bring_to_front(host_);
  // The path is taken out under its lock, so a tap opens it at most once.
  const std::optional<std::string> path =
      state_.pending_notification_paths.with([&](auto& pending) -> std::optional<std::string> {
        const auto it = pending.find(*action.notification_id);
        if (it == pending.end()) return std::nullopt;
        std::string taken = std::move(it->second);
        pending.erase(it);
        return taken;
      });
  if (path) return open_in_app(host_, state_, *path);
  bring_to_front(host_);
}

void DesktopShell::menu(std::string_view id) {
  std::function<void()> check_updates;
  if (updates_) check_updates = [this] { start_manual_update_check(*updates_); };
  run_menu_command(host_, state_, id, check_updates);
}

void DesktopShell::command(const host::CommandCall& call, host::CommandReply reply) {
  run_host_command(host_, state_, call, std::move(reply));
}

void DesktopShell::page_ended(std::string_view label) {
  if (!set_up_ || label != kMainWindowLabel) return;
  // Decided when the process ended, not when the window's address arrives.
  const bool again = admit_recovery(recoveries_, RecoveryClock::now());
  host_.current_url(kMainWindowLabel, [this, again](std::optional<host::CurrentUrl> current) {
    std::optional<std::string> last;
    if (current) last = current->url;
    host_.navigate(kMainWindowLabel, again ? recovery_address(last, state_.base_url)
                                           : ended_page_address(last, state_.base_url));
  });
}

}  // namespace kx::shell
