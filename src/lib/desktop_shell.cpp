/*
 * Answers host events by delegating to shared helpers. ready opens the main window and marks the
 * shell set up only when that succeeds; a second launch brings the window forward. Commands go to
 * run_host_command with the shared state, and new links, notification actions and menus are
 * ignored.
 */
#include "lib/desktop_shell.h"

#include <utility>

#include "lib/host_commands.h"
#include "lib/setup.h"

namespace kx {

DesktopShell::DesktopShell(host::Host& host, url::Url base_url)
    : host_(host), state_(std::move(base_url)) {}

Result<void> DesktopShell::ready(const std::vector<url::Url>& start_links) {
  // An error from opening the window is returned unchanged and leaves set_up_ false.
  if (auto opened = open_main_window(host_, state_, start_links); !opened) return opened;
  set_up_ = true;
  return {};
}

void DesktopShell::second_launch(const std::vector<std::string>&, const std::string&) {
  // A deep link among the arguments has been reported on its own already.
  bring_to_front(host_);
}

void DesktopShell::new_link(std::string_view) {}

void DesktopShell::notification_action(const host::NotificationAction&) {}

void DesktopShell::menu(std::string_view) {}

void DesktopShell::command(const host::CommandCall& call, host::CommandReply reply) {
  run_host_command(host_, state_, call, std::move(reply));
}

}  // namespace kx
