#include "shell/startup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/application.h"
#include "korvexa/build_config.h"
#include "shell/base_url_text.h"
#include "shell/desktop_shell.h"
#include "shell/launch_config.h"
#include "shell/origin_text.h"
#include "shell/texts.h"
#include "shell/update/product_update_steps.h"

namespace kx::shell {
namespace {

// A fatal start-up error: the text on stderr, nothing saved or cleaned up.
[[noreturn]] void fatal(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  if (!text.ends_with('\n')) std::fputc('\n', stderr);
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}

// The user's words for a host that could not be built or run. The host's
// errors are its developers' texts; the ones a user can meet are named here,
// and every error is passed on whole as the technical details.
std::string_view start_failure_reason(std::string_view host_error) {
  if (host_error.starts_with("cannot open the display")) return texts::kStartNoDisplay;
  if (host_error.starts_with("cannot register the application")) return texts::kStartNoSession;
  return texts::kStartOther;
}

[[noreturn]] void fatal_start(std::string_view error) {
  fatal(texts::start_failure(start_failure_reason(error), error));
}

}  // namespace

void start(int argc, char** argv, int health_fd) {
  // Launch configuration: first, since nothing of the shell exists yet and a bad
  // base URL must end the start before any window or service is made.
  auto base = resolve_launch_config(build::base_url_text());
  if (!base) fatal(base.error());

  // Application: the platform's host, before anything that needs its `Host`.
  auto app = host::create_application(argc, argv);

  // Platform services, as the host is to set them up. It initialises them in this order when it
  // builds: single instance (so a second process is settled before anything
  // else starts), deep links, window state, opener, dialogs, notifications.
  // The updater takes its endpoint and key from the build configuration.
  const host::AppSetup spec{
      .app_id = std::string(build::kAppId),
      .product_name = std::string(build::kProductName),
      .app_origin = origin_text(*base),
      .public_origin = std::string(build::public_origin_text()),
      .deep_link_schemes = {std::string(build::kDeepLinkScheme)},
      .remember = host::WindowStateSet{.size = true,
                                       .position = true,
                                       .maximized = true,
                                       .fullscreen = true,
                                       .visible = false,
                                       .decorations = false},
      .notification_open_label = std::string(texts::kNotificationOpen),
      .hand_over_failed_message = std::string(texts::kAlreadyRunningNoAnswer),
      .restart_failed_message =
          std::string(texts::kRestartFailed) + "\n" + std::string(texts::kTechnicalDetails) + ": ",
      .health_fd = health_fd,
      .page_dialogs =
          host::PageDialogTexts{
              .title = std::string(texts::kPageDialogTitle),
              .ok = std::string(texts::kPageDialogOk),
              .cancel = std::string(texts::kPageDialogCancel),
              .stop_dialogs = std::string(texts::kPageDialogStop),
              .leave_question = std::string(texts::kLeavePageQuestion),
              .leave = std::string(texts::kLeavePage),
              .stay = std::string(texts::kStayOnPage),
              .sign_in_title = std::string(texts::kSignInTitle),
              .sign_in_after_origin = std::string(texts::kSignInAfterOrigin),
              .user_name = std::string(texts::kSignInUserName),
              .password = std::string(texts::kSignInPassword),
              .sign_in = std::string(texts::kSignIn),
          },
  };

  // Shell: its state and its handlers (host commands, menu, setup step,
  // the update flow where this build updates itself) are one object, which
  // receives everything the host reports. It and the update steps outlive the
  // loop and every thread: the process ends with _Exit below, before this
  // frame unwinds.
  ProductUpdateSteps update_steps;
  DesktopShell shell(app->host(), std::move(*base), product_update_flow(app->host(), update_steps));

  // Build: after the shell exists, since the host reports to it from here on. A
  // second process ends inside build() with status 0.
  if (auto built = app->build(spec, shell); !built) fatal_start(built.error());

  // Run: the loop owns the main thread until the application exits; the setup
  // step runs once it is ready. Worker and update threads are cut off with the
  // process, never joined.
  auto status = app->run();
  if (!status) fatal_start(status.error());
  std::fflush(nullptr);
  std::_Exit(*status);
}

}  // namespace kx::shell
