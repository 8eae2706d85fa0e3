#pragma once

// The webview host on GTK 3 + WebKitGTK 4.1: a GtkApplication (uniqueness on the
// session bus), its main loop, a worker pool, and the registry of windows by
// label. Here the loop and the registry; the single-instance service, the
// restart, the web context and the window operations by label are in files
// of their own (single_instance, restart, web_context, windows_by_label).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/gobject_ptr.h"
#include "host/application.h"
#include "host/gtk/health_report.h"
#include "host/gtk/navigation_filter.h"
#include "host/gtk/notification_service.h"
#include "host/gtk/web_window.h"
#include "host/gtk/window_state_service.h"
#include "host/host.h"
#include "host/rules/command_rate_limit.h"
#include "host/rules/invoke_message.h"

namespace kx::host::gtk {

class GtkHost final : public Host, public Application {
 public:
  GtkHost(int argc, char** argv);
  ~GtkHost() override;
  GtkHost(const GtkHost&) = delete;
  GtkHost& operator=(const GtkHost&) = delete;

  // Application.
  Host& host() override { return *this; }
  Result<void> build(const AppSetup& spec, Shell& shell) override;
  Result<int> run() override;

  // Host.
  void dispatch(std::function<void()> fn) override;
  void spawn(std::function<void()> fn) override;
  Result<void> create_window(WindowSetup spec) override;
  void set_title(std::string_view label, std::string_view title) override;
  void unminimize(std::string_view label) override;
  void show(std::string_view label) override;
  void focus(std::string_view label) override;
  void close(std::string_view label) override;
  void eval(std::string_view label, std::string_view script) override;
  void navigate(std::string_view label, std::string_view url) override;
  void set_zoom(std::string_view label, double factor) override;
  void print(std::string_view label) override;
  void set_badge(std::string_view label, std::uint32_t count) override;
  void current_url(std::string_view label,
                   std::function<void(std::optional<CurrentUrl>)> done) override;
  void notify(const Notification& n, std::function<void(Result<void>)> done) override;
  void open_uri(const std::string& uri) override;
  void open_saved(std::vector<SavedFile> files, FileAction action) override;
  void show_dialog(MessageDialog dialog, std::function<void(bool accepted)> answered) override;
  void show_about(std::string_view label, About about) override;
  bool reachable(const std::string& server, std::uint16_t port,
                 std::chrono::milliseconds timeout) override;
  void restart(RestartTrial trial) override;

 private:
  struct ThreadPoolFree {
    void operator()(GThreadPool* pool) const;
  };
  struct HostEntry;

  int run_application();
  void examine_args(const std::vector<std::string>& args, bool at_start);
  WebKitWebContext* web_context();
  WebKitSettings* web_view_settings();
  // Runs fn on the main thread with the window labelled `label`, if it exists then.
  void with_window(std::string_view label, std::function<void(const WebWindow&)> fn);
  void end_loop();
  // Runs `then` on the main loop once no page is in full screen (at once when
  // none is); pages that are are asked to leave, and waited for a while.
  void after_leaving_full_screen(std::function<void()> then);
  void page_full_screen_changed(const std::string& label, bool on);
  void run_after_full_screen();
  void on_invoke(const std::string& label, const InvokeMessage& message, CommandReply reply);
  void start_again();

  static int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self);
  static gboolean on_quit_signal(gpointer self);
  static gboolean on_close_request(GtkWidget*, GdkEvent*, gpointer entry);

  std::vector<std::string> args_;  // after the program path
  int argc_;
  char** argv_;
  std::vector<char*> run_argv_;  // what GApplication is given (application_argv)
  // This program's file, for a restart. Read at start: after an update in
  // place, its name is the new version's, which is what a restart must start.
  std::string executable_;
  // The session bus the application's name is owned on; none without a bus.
  GObjectPtr<GDBusConnection> bus_;
  AppSetup spec_;
  url::Url public_origin_;
  Shell* shell_ = nullptr;
  GObjectPtr<GtkApplication> app_;
  std::unique_ptr<NavigationFilter> filter_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitSettings> settings_;
  std::unique_ptr<GThreadPool, ThreadPoolFree> pool_;
  std::map<std::string, WebWindow, std::less<>> windows_;  // main thread only
  // The windows (by label) whose page is in full screen, and what waits for
  // them to leave it; those whose page has been in full screen at all; those
  // whose page's process the host ended because the window is closing.
  std::set<std::string, std::less<>> full_screen_pages_;
  std::vector<std::function<void()>> after_full_screen_;
  guint full_screen_wait_ = 0;
  std::set<std::string, std::less<>> used_full_screen_;
  std::set<std::string, std::less<>> closing_pages_;
  // What each window's pages may still call, by window label; main thread only.
  std::map<std::string, CommandBudget, std::less<>> command_budgets_;

  std::vector<url::Url> start_links_;        // the deep links this process was started with
  std::optional<std::string> launch_token_;  // the launcher's, until the first window shows
  std::unique_ptr<WindowStateService> window_state_;
  std::unique_ptr<NotificationService> notifications_;

  // What must still happen when the display goes away under the loop.
  std::unique_ptr<const std::function<void()>> display_lost_work_;

  bool setup_ran_ = false;
  bool restart_ = false;
  RestartTrial trial_;  // main thread; the update's, for the restart
  std::unique_ptr<HealthReport> health_;
  std::optional<std::string> setup_error_;
  // The activation token of the notification tap being handled, until what
  // the tap opens takes it.
  std::optional<std::string> tap_token_;
};

}  // namespace kx::host::gtk
