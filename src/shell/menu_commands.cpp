/*
 * Runs menu and shortcut commands by id. menu_action maps the id to an action, and the switch
 * hands it to a page command, the reload, zoom, a host window operation, an in-app page, the
 * system opener, the update callback or the about box. Zoom moves along kZoomFactors and keeps the
 * level in AppState, changing it only under that value's lock.
 */
#include "shell/menu_commands.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/build_identity.h"
#include "resources/kWindowIcon.h"
#include "shell/main_window.h"
#include "shell/page/page_commands.h"
#include "shell/reload_command.h"
#include "shell/system_opener.h"
#include "shell/texts.h"

namespace kx::shell {
namespace {

// Position of 1.0 in kZoomFactors.
constexpr std::size_t kNormalZoomIndex = 4;

// The website entry links to the application's base URL.
host::About about_window(const AppState& state) {
  return host::About{
      .title = std::string(texts::kMenuAbout),
      .program_name = std::string(texts::kWindowTitle),
      .version = std::string(build::version()),
      .comments = std::string(texts::kAboutComments),
      .website = state.base_url.href(),
      .website_label = std::string(texts::kMenuWebsite),
      .copyright = std::string(texts::kAboutCopyright),
      .licence = std::string(texts::kAboutLicence),
      .logo_png = resources::kWindowIcon,
  };
}

}  // namespace

// Only the sign of `step` counts: +3 moves one step, just like +1. For example, 1.1 with +1 goes
// from index 5 to 6 and gives 1.25. 1.75 with +1 stays at 1.75. An off-scale 1.3 counts as index
// 4, so +1 gives 1.1.
double zoom_after_step(double current, int step) {
  if (step == 0) return 1.0;
  std::size_t index = kNormalZoomIndex;
  for (std::size_t i = 0; i < kZoomFactors.size(); ++i) {
    // A small tolerance, so a stored factor that does not compare exactly equal is still found.
    if (std::abs(kZoomFactors[i] - current) < 0.001) {
      index = i;
      break;
    }
  }
  // Signed arithmetic lets index 0 minus 1 become -1 before it is clamped back to 0.
  const long next =
      std::clamp<long>(long(index) + (step > 0 ? 1 : -1), 0, long(kZoomFactors.size()) - 1);
  return kZoomFactors[std::size_t(next)];
}

void zoom_step(host::Host& host, AppState& state, int step) {
  // The web view is told under the lock, so two steps reach it in the order
  // they were stored.
  state.zoom_level.with([&](double& level) {
    level = zoom_after_step(level, step);
    host.set_zoom(kMainWindowLabel, level);
  });
}

void run_menu_command(host::Host& host, AppState& state, std::string_view id,
                      const std::function<void()>& check_updates) {
  // Ids without an action are ignored.
  const std::optional<MenuAction> action = menu_action(id);
  if (!action) return;
  switch (*action) {
    case MenuAction::PageCommand:
      // The id itself is sent as the page command, with an empty argument.
      return dispatch_page_command(host, state, id, "");
    case MenuAction::Reload:
      return run_reload_command(host, state);
    case MenuAction::ZoomIn:
      return zoom_step(host, state, +1);
    case MenuAction::ZoomOut:
      return zoom_step(host, state, -1);
    case MenuAction::ZoomReset:
      return zoom_step(host, state, 0);
    case MenuAction::Print:
      return host.print(kMainWindowLabel);
    case MenuAction::CloseWindow:
      return host.close(kMainWindowLabel);
    case MenuAction::Help:
      return open_in_app(host, state, "/dashboard/handleiding");
    case MenuAction::Support:
      return open_in_app(host, state, "/dashboard/support");
    case MenuAction::Settings:
      return open_in_app(host, state, "/dashboard/instellingen");
    case MenuAction::Website:
      return open_with_system(host, state.base_url);
    case MenuAction::CheckUpdates:
      // An empty callback means the build does not update itself, so nothing happens.
      if (check_updates) check_updates();
      return;
    case MenuAction::About:
      return host.show_about(kMainWindowLabel, about_window(state));
  }
}

}  // namespace kx::shell
