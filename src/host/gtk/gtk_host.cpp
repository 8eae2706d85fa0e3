#include "host/gtk/gtk_host.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "host/deep_link_args.h"
#include "host/gtk/asset_scheme.h"
#include "host/gtk/display_loss.h"
#include "host/gtk/navigation_filter.h"
#include "host/gtk/opener.h"
#include "host/gtk/render_policy.h"
#include "host/gtk/web_policy.h"

namespace kx::host::gtk {
namespace {

constexpr guint kWorkers = 4;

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

std::string user_dir(const char* base, const std::string& app_id) {
  GCharPtr path(g_build_filename(base, app_id.c_str(), nullptr));
  return path.get();
}

Error no_window(std::string_view label) {
  return fail("no window labelled \"" + std::string(label) + "\"");
}

// Removes a window from the host's list when GTK destroys it.
struct WindowEntry {
  std::map<std::string, WebWindow, std::less<>>* windows;
  std::string label;
};

}  // namespace

void GtkHost::ThreadPoolFree::operator()(GThreadPool* pool) const {
  // Never waits: workers finish on their own or are cut off when the process ends.
  g_thread_pool_free(pool, TRUE, FALSE);
}

GtkHost::GtkHost(int argc, char** argv) : argc_(argc), argv_(argv) {
  for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);
  pool_.reset(g_thread_pool_new_full(
      [](gpointer data, gpointer) {
        std::unique_ptr<Task> task(static_cast<Task*>(data));
        run_task(*task);
      },
      nullptr, delete_task, kWorkers, FALSE, nullptr));
}

GtkHost::~GtkHost() = default;

Result<void> GtkHost::build(AppSpec spec) {
  spec_ = std::move(spec);
  if (!g_application_id_is_valid(spec_.app_id.c_str()))
    return fail("invalid application id \"" + spec_.app_id + "\"");
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");

  bool unique = false;
  for (const auto& s : spec_.services)
    unique = unique || std::holds_alternative<service::SingleInstance>(s);
  const auto flags = GApplicationFlags(G_APPLICATION_HANDLES_COMMAND_LINE |
                                       (unique ? 0 : G_APPLICATION_NON_UNIQUE));
  app_.reset(gtk_application_new(spec_.app_id.c_str(), flags));
  g_signal_connect(app_.get(), "command-line", G_CALLBACK(on_command_line), this);

  for (const auto& s : spec_.services) {
    auto r = init_service(s);
    if (!r) return r;
  }
  return {};
}

Result<void> GtkHost::init_service(const Service& s) {
  if (auto* single = std::get_if<service::SingleInstance>(&s)) return init_single_instance(*single);
  if (auto* links = std::get_if<service::DeepLinks>(&s)) {
    deep_link_schemes_ = links->schemes;
    examine_args(args_, /*at_start=*/true);
    return {};
  }
  if (auto* state = std::get_if<service::WindowState>(&s)) {
    window_state_ = std::make_unique<WindowStateService>(
        WindowStateService::default_path(spec_.app_id), state->remember);
    return {};
  }
  if (std::holds_alternative<service::Opener>(s)) {
    opener_ = true;
    return {};
  }
  if (std::holds_alternative<service::Notifications>(s)) {
    // Built on the main thread, so the server's answers arrive on the main loop.
    notifications_ = std::make_unique<NotificationService>(NotificationService::default_identity());
    return {};
  }
  // Dialogs and the updater: nothing to prepare before the loop.
  return {};
}

Result<void> GtkHost::init_single_instance(const service::SingleInstance& s) {
  single_instance_ = s;
  GError* raw = nullptr;
  if (!g_application_register(G_APPLICATION(app_.get()), nullptr, &raw)) {
    GErrorPtr error(raw);
    return fail(std::string("cannot register the application: ") + error->message);
  }
  if (g_application_get_is_remote(G_APPLICATION(app_.get()))) {
    // Hands argv and the working directory to the running shell, which
    // answers once it has taken them; this process ends here.
    g_application_run(G_APPLICATION(app_.get()), argc_, argv_);
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
  }
  return {};
}

void GtkHost::examine_args(const std::vector<std::string>& args, bool at_start) {
  auto link = deep_link_from_args(args, deep_link_schemes_);
  if (!link) return;
  start_links_ = {*link};
  if (at_start) return;
  const std::string payload = new_link_payload(start_links_);
  for (const auto& listener : link_listeners_) listener(payload);
}

Result<int> GtkHost::run() {
  for (int signum : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signum, on_quit_signal, this);
  // The X session ending: the windows cannot be asked any more, so the record
  // is written as the window events left it.
  display_lost_work_ = std::make_unique<const std::function<void()>>([this] {
    if (window_state_ && !setup_error_) window_state_->write();
  });
  end_cleanly_on_display_loss(gdk_display_get_default(), display_lost_work_.get());
  const int status = g_application_run(G_APPLICATION(app_.get()), argc_, argv_);
  if (setup_error_) return fail(*setup_error_);
  if (window_state_) window_state_->save();
  return status;
}

int GtkHost::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto* self = static_cast<GtkHost*>(data);
  if (!g_application_command_line_get_is_remote(command_line)) {
    // The first process's own start: the loop is ready.
    if (self->setup_ran_) return EXIT_SUCCESS;
    self->setup_ran_ = true;
    if (self->spec_.setup) {
      auto r = self->spec_.setup(*self);
      if (!r) {
        self->setup_error_ = r.error();
        g_application_quit(G_APPLICATION(self->app_.get()));
      }
    }
    return EXIT_SUCCESS;
  }

  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  g_strfreev(argv);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);

  self->examine_args(args, /*at_start=*/false);
  if (self->single_instance_ && self->single_instance_->on_second_launch)
    self->single_instance_->on_second_launch(*self, args, cwd ? cwd : "");
  return EXIT_SUCCESS;
}

gboolean GtkHost::on_quit_signal(gpointer data) {
  static_cast<GtkHost*>(data)->quit();
  return G_SOURCE_CONTINUE;
}

void GtkHost::quit() {
  if (window_state_) window_state_->capture_all();
  g_application_quit(G_APPLICATION(app_.get()));
}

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

WebKitSettings* GtkHost::web_view_settings() {
  if (!settings_) settings_.reset(new_web_view_settings(gdk_display_get_default()));
  return settings_.get();
}

WebKitWebContext* GtkHost::web_context() {
  if (context_) return context_.get();
  // Looks at the display before WebKit does (see new_web_view_settings).
  web_view_settings();
  const std::string data_dir = user_dir(g_get_user_data_dir(), spec_.app_id);
  const std::string cache_dir = user_dir(g_get_user_cache_dir(), spec_.app_id);
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  register_asset_scheme(context_.get(), spec_.app_origin);
  return context_.get();
}

Result<void> GtkHost::create_window(WindowSpec spec) {
  if (!app_) return fail("the application is not built");
  if (spec.label.empty()) return fail("a window needs a label");
  if (windows_.contains(spec.label))
    return fail("a window labelled \"" + spec.label + "\" exists already");

  const WebWindow w = create_web_window(app_.get(), web_context(), web_view_settings(), spec);
  connect_web_policy(w.view,
                     WebPolicyHandlers{std::move(spec.on_navigation), std::move(spec.on_new_window),
                                       std::move(spec.on_download)});
  windows_.emplace(spec.label, w);
  g_signal_connect_data(
      w.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto* entry = static_cast<WindowEntry*>(data);
        entry->windows->erase(entry->label);
      }),
      new WindowEntry{&windows_, spec.label},
      [](gpointer data, GClosure*) { delete static_cast<WindowEntry*>(data); }, GConnectFlags(0));
  if (window_state_) window_state_->attach(w.window, spec.label);
  // The first load waits for the top-frame filter (a few milliseconds).
  apply_navigation_filter(
      w.view, spec_.app_origin,
      user_dir(g_get_user_cache_dir(), spec_.app_id) + "/navigation-filter",
      [view = w.view, url = std::move(spec.url)] { webkit_web_view_load_uri(view, url.c_str()); });
  gtk_widget_show(GTK_WIDGET(w.window));
  return {};
}

Result<WebWindow> GtkHost::window(std::string_view label) const {
  auto it = windows_.find(label);
  if (it == windows_.end()) return no_window(label);
  return it->second;
}

bool GtkHost::has_window(std::string_view label) const {
  return windows_.contains(label);
}

Result<void> GtkHost::set_title(std::string_view label, std::string_view title) {
  auto w = window(label);
  if (!w) return Error{w.error()};
  gtk_window_set_title(w->window, std::string(title).c_str());
  return {};
}

Result<void> GtkHost::unminimize(std::string_view label) {
  auto w = window(label);
  if (!w) return Error{w.error()};
  gtk_window_deiconify(w->window);
  return {};
}

Result<void> GtkHost::show(std::string_view label) {
  auto w = window(label);
  if (!w) return Error{w.error()};
  gtk_widget_show(GTK_WIDGET(w->window));
  return {};
}

Result<void> GtkHost::focus(std::string_view label) {
  auto w = window(label);
  if (!w) return Error{w.error()};
  gtk_window_present(w->window);
  return {};
}

Result<void> GtkHost::close(std::string_view label) {
  auto w = window(label);
  if (!w) return Error{w.error()};
  // Goes the way of a click on the close button, so the window's state is taken.
  gtk_window_close(w->window);
  return {};
}

Result<void> GtkHost::eval(std::string_view label, std::string_view script) {
  auto w = window(label);
  if (!w) return Error{w.error()};
  webkit_web_view_evaluate_javascript(w->view, script.data(), gssize(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  return {};
}

Result<void> GtkHost::navigate(std::string_view label, std::string_view url) {
  auto w = window(label);
  if (!w) return Error{w.error()};
  webkit_web_view_load_uri(w->view, std::string(url).c_str());
  return {};
}

Result<std::string> GtkHost::current_url(std::string_view label) {
  auto w = window(label);
  if (!w) return Error{w.error()};
  const char* uri = webkit_web_view_get_uri(w->view);
  if (!uri) return fail("the window has no URL yet");
  return std::string(uri);
}

void GtkHost::listen_new_links(std::function<void(std::string_view payload)> listener) {
  link_listeners_.push_back(std::move(listener));
}

Result<void> GtkHost::notify(const Notification& n) {
  if (!notifications_) return fail("the notification service is not registered");
  return notifications_->notify(n);
}

void GtkHost::on_notification_action(std::function<void(const NotificationAction&)> fn) {
  if (notifications_) notifications_->on_action(std::move(fn));
}

void GtkHost::open_uri(const std::string& uri) {
  if (opener_) open_uri_with_default_handler(uri);
}

}  // namespace kx::host::gtk

namespace kx::host {

std::unique_ptr<Application> create_application(int argc, char** argv) {
  return std::make_unique<gtk::GtkHost>(argc, argv);
}

}  // namespace kx::host
