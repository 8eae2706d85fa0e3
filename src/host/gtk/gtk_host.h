#pragma once

// The webview host on GTK 3 + WebKitGTK 4.1: a GtkApplication (uniqueness on the
// session bus), its main loop, a worker pool, and windows by label.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/application.h"
#include "host/gtk/gobject_ptr.h"
#include "host/gtk/notification_service.h"
#include "host/gtk/web_window.h"
#include "host/gtk/window_state_service.h"
#include "host/host.h"

namespace kx::host::gtk {

class GtkHost final : public Host, public Application {
 public:
  GtkHost(int argc, char** argv);
  ~GtkHost() override;
  GtkHost(const GtkHost&) = delete;
  GtkHost& operator=(const GtkHost&) = delete;

  // Application.
  Result<void> build(AppSpec spec) override;
  Result<int> run() override;

  // Host.
  const ManagedState& managed() const override { return spec_.state; }
  void dispatch(std::function<void()> fn) override;
  void spawn(std::function<void()> fn) override;
  Result<void> create_window(WindowSpec spec) override;
  bool has_window(std::string_view label) const override;
  Result<void> set_title(std::string_view label, std::string_view title) override;
  Result<void> unminimize(std::string_view label) override;
  Result<void> show(std::string_view label) override;
  Result<void> focus(std::string_view label) override;
  Result<void> close(std::string_view label) override;
  Result<void> eval(std::string_view label, std::string_view script) override;
  Result<void> navigate(std::string_view label, std::string_view url) override;
  Result<std::string> current_url(std::string_view label) override;
  std::vector<url::Url> start_links() const override { return start_links_; }
  void listen_new_links(std::function<void(std::string_view payload)> listener) override;
  Result<void> notify(const Notification& n) override;
  void on_notification_action(std::function<void(const NotificationAction&)> fn) override;
  void open_uri(const std::string& uri) override;

 private:
  struct ThreadPoolFree {
    void operator()(GThreadPool* pool) const;
  };

  Result<void> init_service(const Service& service);
  Result<void> init_single_instance(const service::SingleInstance& s);
  void examine_args(const std::vector<std::string>& args, bool at_start);
  WebKitWebContext* web_context();
  WebKitSettings* web_view_settings();
  Result<WebWindow> window(std::string_view label) const;
  void quit();

  static int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self);
  static gboolean on_quit_signal(gpointer self);

  std::vector<std::string> args_;  // after the program path
  int argc_;
  char** argv_;
  AppSpec spec_;
  GObjectPtr<GtkApplication> app_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitSettings> settings_;
  std::unique_ptr<GThreadPool, ThreadPoolFree> pool_;
  std::map<std::string, WebWindow, std::less<>> windows_;

  std::optional<service::SingleInstance> single_instance_;
  std::vector<std::string> deep_link_schemes_;
  std::vector<url::Url> start_links_;
  std::vector<std::function<void(std::string_view)>> link_listeners_;
  std::unique_ptr<WindowStateService> window_state_;
  bool opener_ = false;
  std::unique_ptr<NotificationService> notifications_;

  // What must still happen when the display goes away under the loop.
  std::unique_ptr<const std::function<void()>> display_lost_work_;

  bool setup_ran_ = false;
  std::optional<std::string> setup_error_;
};

}  // namespace kx::host::gtk
