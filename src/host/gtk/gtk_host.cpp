#include "host/gtk/gtk_host.h"

#include <gdk/gdkwayland.h>
#include <glib-unix.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <utility>

#include "common/running_executable.h"
#include "common/single_instance.h"
#include "host/command_names.h"
#include "host/gtk/about_dialog.h"
#include "host/gtk/activation_token.h"
#include "host/gtk/badge.h"
#include "host/gtk/display_loss.h"
#include "host/gtk/drag.h"
#include "host/gtk/invoke_bridge.h"
#include "host/gtk/menu.h"
#include "host/gtk/message_dialog.h"
#include "host/gtk/navigation_filter.h"
#include "host/gtk/opener.h"
#include "host/gtk/page_dialogs.h"
#include "host/gtk/page_full_screen.h"
#include "host/gtk/reachability.h"
#include "host/gtk/render_policy.h"
#include "host/gtk/restart.h"
#include "host/gtk/saved_files.h"
#include "host/gtk/single_instance.h"
#include "host/gtk/web_context.h"
#include "host/gtk/web_policy.h"
#include "host/rules/command_access.h"
#include "host/rules/deep_link_args.h"
#include "host/rules/shortcut_rules.h"
#include "korvexa/build_config.h"

namespace kx::host::gtk {
namespace {

using Task = std::function<void()>;

// Fire-and-forget work has nobody to report to; an exception must not end the
// process from inside a GLib callback.
void run_task(Task& task) {
  try {
    task();
  } catch (...) {
  }
}

void delete_task(gpointer data) {
  delete static_cast<Task*>(data);
}

}  // namespace

void GtkHost::ThreadPoolFree::operator()(GThreadPool* pool) const {
  // Never waits: workers finish on their own or are cut off when the process ends.
  g_thread_pool_free(pool, TRUE, FALSE);
}

GtkHost::GtkHost(int argc, char** argv)
    : args_(argv + std::min(argc, 1), argv + argc),
      argc_(argc),
      argv_(argv),
      run_argv_(application_argv(argc, argv)),
      executable_(running_executable().string()) {
  // Without a limit: a task never waits behind one that blocks (a reload's
  // probe, an update install, the update thread, which runs for the life of
  // the process); idle workers are used again.
  pool_.reset(g_thread_pool_new_full(
      [](gpointer data, gpointer) {
        std::unique_ptr<Task> task(static_cast<Task*>(data));
        run_task(*task);
      },
      nullptr, delete_task, -1, FALSE, nullptr));
}

GtkHost::~GtkHost() {
  if (full_screen_wait_) g_source_remove(full_screen_wait_);
}

// --- Building and running ---------------------------------------------------------

Result<void> GtkHost::build(const AppSetup& spec, Shell& shell) {
  spec_ = spec;
  shell_ = &shell;
  health_ = std::make_unique<HealthReport>(UniqueFd(std::exchange(spec_.health_fd, -1)));
  if (!g_application_id_is_valid(spec_.app_id.c_str()))
    return fail("invalid application id \"" + spec_.app_id + "\"");
  auto public_origin = url::parse(spec_.public_origin);
  if (!public_origin) return fail("invalid public origin \"" + spec_.public_origin + "\"");
  public_origin_ = std::move(public_origin).value();
  app_.reset(gtk_application_new(spec_.app_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  g_signal_connect(app_.get(), "command-line", G_CALLBACK(on_command_line), this);

  // The desktop knows the windows by the application id, as its desktop entry
  // does: GTK names them (WM_CLASS on X11, the app id on Wayland) after the
  // program name and its own --class option when it opens the display. The
  // name people read stays the product's.
  g_set_prgname(spec_.app_id.c_str());
  g_set_application_name(spec_.product_name.c_str());
  std::string class_option = "--class=" + spec_.app_id;
  std::vector<char*> gtk_args{spec_.app_id.data(), class_option.data(), nullptr};
  const auto open_display = [&gtk_args] {
    int argc = int(gtk_args.size()) - 1;
    char** argv = gtk_args.data();
    return gtk_init_check(&argc, &argv);
  };

  // Single instance, first: a second process ends in here. When a shell runs
  // already, the display is not even opened: handing over takes D-Bus alone.
  launch_token_ = adopt_activation_token();
  const bool running = application_is_running(spec_.app_id);
  if (!running && !open_display()) return fail("cannot open the display");
  auto bus = register_single_instance(G_APPLICATION(app_.get()), run_argv_,
                                      spec_.hand_over_failed_message);
  if (!bus) return fail(bus.error());
  bus_ = std::move(bus).value();
  // This is the running shell from here on: the top-frame filter is read (or
  // compiled) while the rest is built, not after the first window is.
  filter_ = std::make_unique<NavigationFilter>(
      spec_.app_origin, user_dir(g_get_user_cache_dir(), spec_.app_id) + "/navigation-filter");
  if (running && !open_display()) return fail("cannot open the display");
  // Deep links: the process's own arguments, once this process is the running
  // shell.
  examine_args(args_, /*at_start=*/true);
  // Window state: read once, before any window, and applied to each as it is
  // created.
  WindowStateSet remember = spec_.remember;
#ifdef GDK_WINDOWING_WAYLAND
  // A Wayland compositor places windows itself and tells no program where: a
  // position read there is made up, and one set is ignored.
  if (GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) remember.position = false;
#endif
  window_state_ = std::make_unique<WindowStateService>(
      WindowStateService::default_path(spec_.app_id), remember);
  // The opener and the dialogs need nothing before they are used.
  // Notifications: built on the main thread, so the server's answers and
  // the users' actions arrive on the main loop.
  // The application id names the icon and the desktop entry.
  notifications_ = std::make_unique<NotificationService>(
      NotificationService::Identity{.app_name = spec_.product_name,
                                    .app_icon = spec_.app_id,
                                    .desktop_entry = spec_.app_id,
                                    .open_label = spec_.notification_open_label});
  notifications_->on_action(
      [this](const NotificationAction& action, const std::optional<std::string>& activation_token) {
        if (!setup_ran_ || setup_error_) return;
        // The tap is the user's: the window it brings forward may take the
        // focus. A download's file manager or viewer takes the token when the
        // tap opens one (open_saved); else it is for this program's window,
        // whose present runs later on the loop.
        tap_token_ = activation_token;
        shell_->notification_action(action);
        if (auto token = std::exchange(tap_token_, std::nullopt)) {
          use_activation_token(gdk_display_get_default(), *token);
        }
      });
  return {};
}

int GtkHost::run_application() {
  return g_application_run(G_APPLICATION(app_.get()), int(run_argv_.size()) - 1, run_argv_.data());
}

void GtkHost::examine_args(const std::vector<std::string>& args, bool at_start) {
  auto link = deep_link_from_args(args, spec_.deep_link_schemes);
  if (!link) return;
  // The start links stay those of this process's own start: a later start's
  // link is an event, not a new start path.
  if (at_start) {
    start_links_ = {*link};
    return;
  }
  shell_->new_link({*link});
}

Result<int> GtkHost::run() {
  for (int signum : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signum, on_quit_signal, this);
  // The X session ending: the windows cannot be asked any more, so the record
  // is written as the window events left it.
  display_lost_work_ = std::make_unique<const std::function<void()>>([this] {
    if (window_state_ && !setup_error_) window_state_->write();
  });
  end_cleanly_on_display_loss(gdk_display_get_default(), display_lost_work_.get());
  const int status = run_application();
  if (setup_error_) return fail(*setup_error_);
  if (window_state_) window_state_->save();
  if (restart_) start_again();
  return status;
}

int GtkHost::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto* self = static_cast<GtkHost*>(data);
  if (!g_application_command_line_get_is_remote(command_line)) {
    // The first process's own start: the loop is ready.
    if (self->setup_ran_) return EXIT_SUCCESS;
    self->setup_ran_ = true;
    if (auto r = self->shell_->ready(self->start_links_); !r) {
      self->setup_error_ = r.error();
      g_application_quit(G_APPLICATION(self->app_.get()));
    }
    return EXIT_SUCCESS;
  }
  if (!self->setup_ran_ || self->setup_error_) return EXIT_SUCCESS;

  const HandedOver start = handed_over(command_line);
  self->examine_args(start.args, /*at_start=*/false);
  self->shell_->second_launch(start.args, start.cwd);
  return EXIT_SUCCESS;
}

gboolean GtkHost::on_quit_signal(gpointer data) {
  static_cast<GtkHost*>(data)->end_loop();
  return G_SOURCE_CONTINUE;
}

void GtkHost::end_loop() {
  after_leaving_full_screen([this] {
    if (window_state_) window_state_->capture_all();
    g_application_quit(G_APPLICATION(app_.get()));
  });
}

// --- Page full screen ----------------------------------------------------------------

struct GtkHost::HostEntry {
  GtkHost* host;
  std::string label;
};

// A quit with a page in full screen lets the page leave it first, as Escape
// would: the page hears of it, and the window is back to its own size when it
// goes (or when the loop ends).
void GtkHost::after_leaving_full_screen(std::function<void()> then) {
  if (full_screen_pages_.empty()) return then();
  after_full_screen_.push_back(std::move(then));
  if (full_screen_wait_) return;
  for (const auto& label : full_screen_pages_) {
    if (auto it = windows_.find(label); it != windows_.end())
      leave_page_full_screen(it->second.view);
  }
  full_screen_wait_ = g_timeout_add(
      kLeaveFullScreenMs,
      [](gpointer data) {
        auto* self = static_cast<GtkHost*>(data);
        self->full_screen_wait_ = 0;
        // Not waited for any longer: its window is remembered as it was
        // before all the same (WindowStateService::page_full_screen).
        self->full_screen_pages_.clear();
        self->run_after_full_screen();
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkHost::page_full_screen_changed(const std::string& label, bool on) {
  if (auto it = windows_.find(label); it != windows_.end() && window_state_)
    window_state_->page_full_screen(it->second.window, on);
  if (on) {
    full_screen_pages_.insert(label);
    used_full_screen_.insert(label);
    return;
  }
  full_screen_pages_.erase(label);
  if (!full_screen_pages_.empty() || after_full_screen_.empty()) return;
  if (full_screen_wait_) g_source_remove(full_screen_wait_);
  full_screen_wait_ = 0;
  // WebKit finishes leaving after this signal: what waits runs after it.
  dispatch([this] { run_after_full_screen(); });
}

void GtkHost::run_after_full_screen() {
  auto waiting = std::exchange(after_full_screen_, {});
  for (auto& then : waiting) then();
}

gboolean GtkHost::on_close_request(GtkWidget*, GdkEvent*, gpointer data) {
  auto* entry = static_cast<HostEntry*>(data);
  GtkHost* self = entry->host;
  if (self->full_screen_pages_.contains(entry->label)) {
    // Asked again once the page is out of full screen.
    self->after_leaving_full_screen([self, label = entry->label] {
      if (auto it = self->windows_.find(label); it != self->windows_.end())
        gtk_window_close(it->second.window);
    });
    return TRUE;
  }
  // Once a page has used full screen, WebKit (2.50) keeps a full-screen
  // manager for it that its web process still talks to while the page
  // closes; a message that arrives after the view is gone is handed to the
  // view through a pointer that is null by then (SIGSEGV), whether or not the
  // page is still in full screen. So that page's process ends before its view
  // does: nothing can arrive for it afterwards.
  if (self->used_full_screen_.contains(entry->label)) {
    if (auto it = self->windows_.find(entry->label); it != self->windows_.end()) {
      self->closing_pages_.insert(entry->label);
      webkit_web_view_terminate_web_process(it->second.view);
    }
  }
  return FALSE;
}

bool GtkHost::reachable(const std::string& server, std::uint16_t port,
                        std::chrono::milliseconds timeout) {
  return server_reachable(server, port, timeout);
}

void GtkHost::restart(RestartTrial trial) {
  dispatch([this, trial = std::move(trial)] {
    restart_ = true;
    trial_ = trial;
    end_loop();
  });
}

void GtkHost::start_again() {
  if (executable_.empty()) return;
  // The new process must become the running shell, not hand its arguments
  // over to this one as a second start: the name is given up first.
  if (bus_) release_application_name(bus_.get(), spec_.app_id);
  // On trial, this program starts again instead (the old version, now beside
  // the new one) and watches the new one start.
  // Without a watcher the new version still starts, unwatched.
  if (!trial_.record.empty() &&
      start_update_watcher(trial_, argc_, argv_, spec_.restart_failed_message)) {
    return;
  }
  start_executable(executable_, argc_, argv_, spec_.restart_failed_message);
}

// --- Threads -----------------------------------------------------------------------

void GtkHost::dispatch(std::function<void()> fn) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        run_task(*static_cast<Task*>(data));
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(fn)), delete_task);
}

void GtkHost::spawn(std::function<void()> fn) {
  g_thread_pool_push(pool_.get(), new Task(std::move(fn)), nullptr);
}

// --- Windows -----------------------------------------------------------------------

WebKitSettings* GtkHost::web_view_settings() {
  if (!settings_) settings_.reset(new_web_view_settings(gdk_display_get_default()));
  return settings_.get();
}

WebKitWebContext* GtkHost::web_context() {
  if (context_) return context_.get();
  // Looks at the display before WebKit does (see new_web_view_settings).
  web_view_settings();
  context_ = new_web_context(spec_, [this](std::string_view path) {
    if (health_) health_->page_served(path);
  });
  return context_.get();
}

Result<void> GtkHost::create_window(WindowSetup spec) {
  if (!app_) return fail("the application is not built");
  if (spec.label.empty()) return fail("a window needs a label");
  if (windows_.contains(spec.label))
    return fail("a window labelled \"" + spec.label + "\" exists already");
  if (auto readable = check_accelerators(spec.commands); !readable) return readable;

  const WebWindow w = create_web_window(app_.get(), web_context(), web_view_settings(), spec);
  connect_web_policy(w.view,
                     WebPolicyHandlers{std::move(spec.on_navigation), std::move(spec.on_new_window),
                                       std::move(spec.on_download), std::move(spec.on_load_failed)},
                     {spec_.app_origin, std::string(build::kAssetOrigin)}, spec_.product_name);
  install_page_dialogs(w.view, spec_.page_dialogs, spec_.app_origin);
  check_spelling_when_editing(w.view);
  windows_.emplace(spec.label, w);
  g_signal_connect_data(
      w.view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        auto* entry = static_cast<HostEntry*>(data);
        // Ended on the way out of a closing window: nothing to recover.
        if (entry->host->closing_pages_.contains(entry->label)) return;
        entry->host->shell_->page_ended(entry->label);
      }),
      new HostEntry{this, spec.label},
      [](gpointer data, GClosure*) { delete static_cast<HostEntry*>(data); }, GConnectFlags(0));
  g_signal_connect_data(
      w.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto* entry = static_cast<HostEntry*>(data);
        GtkHost* self = entry->host;
        self->windows_.erase(entry->label);
        self->full_screen_pages_.erase(entry->label);
        self->used_full_screen_.erase(entry->label);
        self->closing_pages_.erase(entry->label);
      }),
      new HostEntry{this, spec.label},
      [](gpointer data, GClosure*) { delete static_cast<HostEntry*>(data); }, GConnectFlags(0));
  watch_page_full_screen(
      w.view, [this, label = spec.label](bool on) { page_full_screen_changed(label, on); });
  // Before the window-state service's own close handler, which takes the
  // state only when the window really goes.
  g_signal_connect_data(
      w.window, "delete-event", G_CALLBACK(on_close_request), new HostEntry{this, spec.label},
      [](gpointer data, GClosure*) { delete static_cast<HostEntry*>(data); }, GConnectFlags(0));
  set_window_icon(w.window, spec.icon_png);
  track_button_presses(w);
  install_menu(w, spec.commands, [this](std::string_view id) { shell_->menu(id); });
  // Calls from the pop-ups this view opens come through the same channel; they
  // are no window's calls, whatever document the pop-up shows.
  install_invoke_bridge(
      w.view,
      [this, label = spec.label](const InvokeMessage& message, bool from_window,
                                 CommandReply reply) {
        on_invoke(from_window ? label : std::string(), message, std::move(reply));
      },
      [this](std::function<void()> fn) { dispatch(std::move(fn)); });
  // The first load comes last, once every handler and script is in place; it
  // does not wait for the top-frame filter. A first page elsewhere (the
  // built-in one) starts by checking the application's server.
  filter_->apply(w.view);
  if (!spec.url.starts_with(spec_.app_origin + "/")) {
    open_connection_early(w.view, spec_.app_origin);
  }
  load_as_the_shell(w.view, spec.url);
  // Shown once it is known how large the window may be with its frame.
  measure_frame(w.window,
                [this, window = w.window, label = spec.label,
                 min_size = Size{spec.min_width, spec.min_height}](const FrameExtents& frame) {
                  if (window_state_) window_state_->attach(window, label, min_size, frame);
                  gtk_widget_show(GTK_WIDGET(window));
                  if (launch_token_) complete_launch(window, *std::exchange(launch_token_, {}));
                  if (health_) health_->window_shown();
                });
  return {};
}

void GtkHost::on_invoke(const std::string& label, const InvokeMessage& message,
                        CommandReply reply) {
  if (auto admitted = decide_access(label, message.document_url, message.command, public_origin_);
      !admitted) {
    return reply(Error{admitted.error()});
  }
  const auto now = std::chrono::milliseconds(g_get_monotonic_time() / 1000);
  if (!admit_command(command_budgets_[label], message.command, now)) {
    return reply(command_rate_refusal(message.command));
  }
  if (message.command == commands::kStartDragging) {
    with_window(label, [](const WebWindow& w) { start_move_drag(w); });
    return reply(std::string("null"));
  }
  if (message.command == commands::kToggleMaximize) {
    with_window(label, [](const WebWindow& w) {
      if (gtk_window_is_maximized(w.window)) {
        gtk_window_unmaximize(w.window);
      } else {
        gtk_window_maximize(w.window);
      }
    });
    return reply(std::string("null"));
  }
  shell_->command(CommandCall{.window = label,
                              .document_url = message.document_url,
                              .name = message.command,
                              .args_json = message.args_json},
                  std::move(reply));
}

// --- Services ----------------------------------------------------------------------

void GtkHost::notify(const Notification& n, std::function<void(Result<void>)> done) {
  notifications_->notify(n, [done = std::move(done)](Result<void> shown) {
    if (done) done(std::move(shown));
  });
}

void GtkHost::open_uri(const std::string& uri) {
  dispatch([uri] { open_uri_with_default_handler(uri); });
}

void GtkHost::open_saved(std::vector<SavedFile> files, FileAction action) {
  // Only a tap hands a token on, and taps arrive on the main loop.
  std::optional<std::string> token;
  if (g_main_context_is_owner(nullptr)) token = std::exchange(tap_token_, std::nullopt);
  dispatch([this, files = std::move(files), action, token = std::move(token)] {
    open_saved_files(g_application_get_dbus_connection(G_APPLICATION(app_.get())), files, action,
                     token);
  });
}

void GtkHost::show_dialog(MessageDialog dialog, std::function<void(bool accepted)> answered) {
  dispatch([dialog = std::move(dialog), answered = std::move(answered)]() mutable {
    show_message_dialog(dialog, std::move(answered));
  });
}

void GtkHost::show_about(std::string_view label, About about) {
  with_window(label, [about = std::move(about)](const WebWindow& w) {
    show_about_dialog(w.window, about);
  });
}

}  // namespace kx::host::gtk

namespace kx::host {

std::unique_ptr<Application> create_application(int argc, char** argv) {
  return std::make_unique<gtk::GtkHost>(argc, argv);
}

}  // namespace kx::host
