#pragma once

// Desktop notifications over the freedesktop notification interface on the
// session bus (org.freedesktop.Notifications).
//
// Nothing here waits for another process: the bus is connected and every
// notification is sent asynchronously, so a missing, stuck or restarting server
// costs the caller nothing but an error value delivered later.
//
// Threads: notify() and on_action() may be called from any thread. Results and
// actions are delivered on the main context that was the thread-default context
// of the thread that constructed the service (the GTK main thread in the shell).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "host/host.h"

namespace kx::host::gtk {

class NotificationService {
 public:
  // Who the notifications come from: app_name is shown by the server, app_icon
  // is an icon name or file URI, desktop_entry names the .desktop file (without
  // ".desktop") so the server can group and theme them. open_label names the
  // click on the notification body for servers that show actions as buttons.
  struct Identity {
    std::string app_name;
    std::string app_icon;
    std::string desktop_entry;
    std::string open_label;
  };

  // Long enough for a busy desktop; a server that has not answered by then
  // is reported as an error.
  static constexpr std::chrono::milliseconds kDefaultTimeout{5000};

  // Starts connecting to the session bus. Without a bus the service still
  // exists and every notify() reports an error.
  explicit NotificationService(Identity identity,
                               std::chrono::milliseconds timeout = kDefaultTimeout);
  ~NotificationService();
  NotificationService(const NotificationService&) = delete;
  NotificationService& operator=(const NotificationService&) = delete;

  // Asks the server to show the notification and returns at once. `done` runs
  // exactly once on the service's main context: success, or the error text of a
  // missing bus or server, a refusal or the time-out. It may run after the
  // service is gone. A click on the notification body is later reported as
  // action "tap" with n.id; any other action key is passed through unchanged.
  void notify(const host::Notification& n, std::function<void(Result<void>)> done);

  // Replaces the action callback. The callback runs on the service's main
  // context, and only for notifications this service showed through the
  // current owner of the server's name. With the action comes the activation
  // token the server sent for it just before, if it did: the window brought
  // forward for it may take the focus with it.
  using ActionHandler = std::function<void(const host::NotificationAction&,
                                           const std::optional<std::string>& activation_token)>;
  void on_action(ActionHandler fn);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace kx::host::gtk
