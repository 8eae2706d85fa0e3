/*
 * Builds a page script for the main window and hands it to host.eval, using the base URL's origin
 * text.
 */
#include "shell/page/page_commands.h"

#include "shell/main_window.h"
#include "shell/origin_text.h"
#include "shell/page/in_app_path.h"
#include "shell/page/page_scripts.h"

namespace kx::shell {

void dispatch_page_command(host::Host& host, const AppState& state, std::string_view command,
                           std::string_view fallback) {
  host.eval(kMainWindowLabel, page_command_script(origin_text(state.base_url), command, fallback));
}

void open_in_app(host::Host& host, const AppState& state, std::string_view text) {
  const std::optional<std::string> path = check_in_app_path(text);
  // A rejected path returns before the window is brought to the front.
  if (!path) return;
  bring_to_front(host);
  host.eval(kMainWindowLabel, in_app_open_script(origin_text(state.base_url), *path));
}

}  // namespace kx::shell
