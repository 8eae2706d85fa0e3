#include "lib/startup.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "host/application.h"
#include "korvexa/build_config.h"
#include "lib/app_state.h"
#include "lib/base_url_text.h"
#include "lib/launch_config.h"
#include "lib/origin_text.h"
#include "lib/setup.h"
#include "lib/texts.h"

namespace kx {
namespace {

// A fatal start-up error: the text on stderr, nothing saved or cleaned up.
[[noreturn]] void fatal(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}

[[noreturn]] void fatal_start(std::string_view error) {
  fatal(std::string(texts::kStartFailed) + ": " + std::string(error));
}

}  // namespace

void start(int argc, char** argv) {
  // 1. The launch configuration comes first: nothing of the shell exists yet.
  auto base = resolve_launch_config(build::base_url_text());
  if (!base) fatal(base.error());

  // 2. The application builder.
  auto app = host::create_application(argc, argv);
  host::AppSpec spec;
  spec.app_id = std::string(build::kAppId);
  spec.app_origin = origin_text(*base);

  // 3. The platform services; the host initialises them in this order, so the
  // single-instance service settles a second process before the others start.
  spec.services = {
      host::service::SingleInstance{},  // the second-launch callback goes here
      host::service::DeepLinks{{std::string(build::kDeepLinkScheme)}},
      host::service::WindowState{host::WindowStateSet{.size = true,
                                                      .position = true,
                                                      .maximized = true,
                                                      .fullscreen = true,
                                                      .visible = false,
                                                      .decorations = false}},
      host::service::Opener{},
      host::service::Dialogs{},
      host::service::Notifications{std::string(texts::kNotificationOpen)},
      host::service::Updater{},
  };

  // 4. The shell's managed state.
  if (auto managed = spec.state.manage(std::make_shared<AppState>(std::move(*base))); !managed)
    fatal_start(managed.error());

  // 5. Handlers, in this order: the command handler (host commands), the menu
  // handler, the setup step.
  spec.setup = setup;

  // 6. Build. A second process ends inside build() with status 0.
  if (auto built = app->build(std::move(spec)); !built) fatal_start(built.error());

  // 7-8. The loop owns the main thread until the application exits. Worker and
  // update threads are cut off with the process, never joined.
  auto status = app->run();
  if (!status) fatal_start(status.error());
  std::fflush(nullptr);
  std::_Exit(*status);
}

}  // namespace kx
