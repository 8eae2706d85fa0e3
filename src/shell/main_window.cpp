/*
 * Builds and opens the main window. main_window_spec fills in the fixed parts: sizes, the
 * start-page address, the init script with the serialized page configuration, icon, background and
 * commands. open_main_window then adds the handlers. Each handler holds its own copy of the base
 * URL. The download handler gets a fresh DownloadRecord and the shared notices. The load-failure
 * handler gives back the address of a failure card.
 */
#include "shell/main_window.h"

#include <memory>
#include <string>

#include "common/build_identity.h"
#include "host/builtin_page_address.h"
#include "korvexa/build_config.h"
#include "resources/kWindowIcon.h"
#include "shell/command_table.h"
#include "shell/downloads.h"
#include "shell/load_failure_page.h"
#include "shell/navigation_policy.h"
#include "shell/new_window_policy.h"
#include "shell/origin_text.h"
#include "shell/page/in_app_path.h"
#include "shell/page/page_config.h"
#include "shell/texts.h"

namespace kx::shell {
namespace {

// Default size, and below it the minimum size the window may be shrunk to.
constexpr int kWidth = 1360;
constexpr int kHeight = 860;
constexpr int kMinWidth = 1100;
constexpr int kMinHeight = 700;

}  // namespace

host::WindowSetup main_window_spec(const AppState& state, const std::vector<url::Url>& start_links,
                                   bool offer_update_check) {
  // The page starts at the first deep link's path when there is one, otherwise at the dashboard.
  const PageConfig config{
      .base = origin_text(state.base_url),
      .platform = std::string(build::kPlatform),
      .start_path = first_deep_link_path(start_links).value_or(std::string(kDashboardPath)),
      .version = std::string(build::version()),
  };
  host::WindowSetup spec;
  spec.label = std::string(kMainWindowLabel);
  spec.title = std::string(texts::kWindowTitle);
  spec.width = kWidth;
  spec.height = kHeight;
  spec.min_width = kMinWidth;
  spec.min_height = kMinHeight;
  spec.url = host::start_page_address();
  spec.init_script = build_init_script(serialize(config));
  spec.icon_png = resources::kWindowIcon;
  spec.background = std::string(build::kSplashBackground);
  spec.commands = command_entries(offer_update_check);
  return spec;
}

Result<void> open_main_window(host::Host& host, const AppState& state,
                              const std::vector<url::Url>& start_links, bool offer_update_check) {
  host::WindowSetup spec = main_window_spec(state, start_links, offer_update_check);
  // Capturing the base URL by value keeps the handlers independent of `state`'s lifetime.
  spec.on_navigation = [base = state.base_url](const url::Url& u) {
    return decide_navigation(u, base);
  };
  spec.on_new_window = [base = state.base_url](const url::Url& u) {
    return decide_new_window(u, base);
  };
  // The notices are the ones held in `state`, so ids handed out here are found again when a
  // notification's action arrives elsewhere.
  spec.on_download =
      DownloadHandler(host, std::make_shared<DownloadRecord>(), state.download_notices);
  spec.on_load_failed = [base = state.base_url](const host::LoadFailure& failure) {
    // An address is always returned, so every failed load is replaced by a card.
    return std::optional<std::string>(failure_page_address(failure, base));
  };
  return host.create_window(std::move(spec));
}

void bring_to_front(host::Host& host) {
  host.unminimize(kMainWindowLabel);
  host.show(kMainWindowLabel);
  host.focus(kMainWindowLabel);
}

}  // namespace kx::shell
