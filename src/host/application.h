#pragma once

// Building and running the application on the webview host. Declared here so the
// shell's start-up stays free of GTK; defined by the GTK host.

#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "host/host.h"
#include "url/url.h"

namespace kx::host {

// What the host needs to know before its loop runs. The host's platform
// services are always there and are initialised by build() in this order:
//   1. single instance (a second process hands over and ends here),
//   2. deep links (`deep_link_schemes`),
//   3. window state (`remember`),
//   4. opener, 5. dialogs, 6. notifications.
// The updater needs nothing of the host: the update flow drives it.
// What the dialogs a page opens say around the page's own text.
struct PageDialogTexts {
  std::string title;  // the title of a page's alert, confirm and prompt
  std::string ok;
  std::string cancel;
  std::string stop_dialogs;  // the offer to stop a run of dialogs
  std::string leave_question;
  std::string leave;
  std::string stay;
  std::string sign_in_title;
  std::string sign_in_after_origin;  // follows the origin that asks
  std::string user_name;
  std::string password;
  std::string sign_in;
};

struct AppSetup {
  std::string app_id;
  std::string product_name;  // the name people read: window titles, notifications
  // Origin text of the web application: the built-in pages may connect there,
  // and the main window's top-level documents may not leave it.
  std::string app_origin;
  // The service's public origin: its https pages, and the built-in pages, may
  // call the host commands in the main window (see command_access.h).
  std::string public_origin;
  // An argument list that is exactly one absolute URL with one of these
  // schemes is a deep link.
  std::vector<std::string> deep_link_schemes;
  WindowStateSet remember;
  // The notifications' button label for a click on the notification itself.
  std::string notification_open_label;
  // What a second start says on standard error when the running shell does not
  // take its arguments in time.
  std::string hand_over_failed_message;
  // What the old process says on standard error when the program cannot be
  // started again after an update; the technical cause follows it directly.
  std::string restart_failed_message;
  // On trial after an update: the health pipe's write end
  // (common/update_trial_channel.h), owned by the host from build(); -1 otherwise.
  int health_fd = -1;
  PageDialogTexts page_dialogs;
};

class Application {
 public:
  virtual ~Application() = default;

  // The host the shell talks to; valid for the life of the application.
  virtual Host& host() = 0;

  // Creates the host's core (application object, display) and initialises the
  // services. In a second process the single-instance service hands the
  // arguments over and ends the process with status 0 here. `shell` receives
  // every report from now on and must outlive the application.
  virtual Result<void> build(const AppSetup& spec, Shell& shell) = 0;

  // Runs the event loop on the calling thread until the application exits;
  // the shell's ready() runs once the loop is ready. The value is the loop's
  // exit status, after the services' exit work (window state written). An
  // error is ready()'s: nothing was saved.
  virtual Result<int> run() = 0;
};

// The host for this platform; argv is what the services read (deep links).
std::unique_ptr<Application> create_application(int argc, char** argv);

}  // namespace kx::host
