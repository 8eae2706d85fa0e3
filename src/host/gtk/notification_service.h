#pragma once

// Desktop notifications over the freedesktop notification interface on the
// session bus (org.freedesktop.Notifications).
//
// Threads: notify() may be called from any thread; it makes one D-Bus call with
// a short timeout, so a missing or stuck server is an error value, never a hang.
// Actions are delivered on the GLib main context that was the thread-default
// context of the thread that constructed the service (the GTK main thread in the
// shell), because that is where GDBus dispatches the server's signals.

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "host/host.h"

namespace kx::host::gtk {

class NotificationService {
 public:
  // Who the notifications come from: app_name is shown by the server, app_icon
  // is an icon name or file URI, desktop_entry names the .desktop file (without
  // ".desktop") so the server can group and theme them.
  struct Identity {
    std::string app_name;
    std::string app_icon;
    std::string desktop_entry;
    std::string open_label;  // the button servers show for a click on the notification
  };

  // The shell's identity: the product name, the application id as icon and
  // desktop entry.
  static Identity default_identity();

  // Connects to the session bus. Without a bus the service still exists and
  // every notify() reports an error.
  explicit NotificationService(Identity identity);
  ~NotificationService();
  NotificationService(const NotificationService&) = delete;
  NotificationService& operator=(const NotificationService&) = delete;

  // Shows the notification. A click on its body is reported as action "tap"
  // with n.id; any other action key is passed through unchanged.
  Result<void> notify(const host::Notification& n);

  // Replaces the action callback (any thread). The callback runs on the main
  // context described above.
  void on_action(std::function<void(const host::NotificationAction&)> fn);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace kx::host::gtk
