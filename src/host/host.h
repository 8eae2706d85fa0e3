#pragma once

// The webview host as the shell sees it. The shell's rules are written against
// this interface only; host/gtk/ implements it with GTK 3 + WebKitGTK 4.1 and
// tests use a fake. Nothing outside host/gtk/ includes GTK or WebKit.
//
// Threads: dispatch(), spawn(), notify() and open_uri() may be called from any
// thread. Every other member is for the main thread only; code on another thread
// reaches the windows through dispatch().

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include "common/result.h"
#include "url/url.h"

namespace kx::host {

// A download as the web view reports it.
struct DownloadEvent {
  enum class Kind { Requested, Finished };
  Kind kind = Kind::Requested;
  std::string url;                  // the download's full serialised URL
  std::optional<std::string> path;  // Requested: proposed destination; Finished: saved path
  bool success = false;             // Finished only
};

struct WindowSpec {
  std::string label;
  std::string title;
  int width = 0;  // inner size in logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  std::string url;          // first URL
  std::string init_script;  // every top-level document, before the page's scripts
  // Top-level navigations of this window; true lets the navigation happen.
  std::function<bool(const url::Url&)> on_navigation;
  // Requests for a new window; true lets the web view open it its own way.
  std::function<bool(const url::Url&)> on_new_window;
  std::function<void(const DownloadEvent&)> on_download;
};

struct Notification {
  std::int32_t id = 0;
  std::string title;
  std::optional<std::string> body;
};

// What the notification service reports when the user acts on a notification.
struct NotificationAction {
  std::string action_id;                        // "tap" for a click on the notification itself
  std::optional<std::int32_t> notification_id;  // the shell's id, when the service knows it
};

// Window properties the window-state service remembers.
struct WindowStateSet {
  bool size = true;
  bool position = true;
  bool maximized = true;
  bool fullscreen = true;
  bool visible = false;
  bool decorations = false;
};

class Host;

// Values the shell hands the host to keep for the life of the process, at most
// one per type; handlers ask for them by type.
class ManagedState {
 public:
  template <class T>
  Result<void> manage(std::shared_ptr<T> value) {
    auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)), std::move(value));
    if (!inserted)
      return fail(std::string("state of this type is already managed: ") + typeid(T).name());
    return {};
  }
  template <class T>
  std::shared_ptr<T> get() const {
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

// The platform services. The host initialises them in the order the shell lists
// them in AppSpec::services, after its own core (application object, display).
namespace service {
// One running shell per application id and user session. In a second process
// the host hands the arguments to the running shell and ends the process with
// status 0 while building. on_second_launch runs on the main thread of the
// running shell with the other start's arguments (without the program path) and
// working directory, after the deep-link service has seen those arguments.
struct SingleInstance {
  std::function<void(Host&, const std::vector<std::string>& args, const std::string& cwd)>
      on_second_launch;
};
// Arguments that are exactly one absolute URL with one of these schemes become
// the start links (first process) or a new-link event (handed over).
struct DeepLinks {
  std::vector<std::string> schemes;
};
// Remembers the listed properties of every window by label in
// <config dir>/<app id>/.window-state.json.
struct WindowState {
  WindowStateSet remember;
};
struct Opener {};
struct Dialogs {};
// The label of a click on the notification body, for servers that show it.
struct Notifications {
  std::string open_label;
};
// Endpoint and key come from the build configuration; the update flow drives it.
struct Updater {};
}  // namespace service

using Service =
    std::variant<service::SingleInstance, service::DeepLinks, service::WindowState, service::Opener,
                 service::Dialogs, service::Notifications, service::Updater>;

// What the shell hands the host when it builds the application.
struct AppSpec {
  std::string app_id;
  // Origin text of the web application: the built-in pages may connect there.
  std::string app_origin;
  std::vector<Service> services;  // initialised in this order
  ManagedState state;
  std::function<void(Host&, std::string_view menu_id)> on_menu;
  // Runs once on the main thread when the loop is ready. An error ends the process.
  std::function<Result<void>(Host&)> setup;
};

class Host {
 public:
  virtual ~Host() = default;

  // The values of AppSpec::state.
  virtual const ManagedState& managed() const = 0;
  template <class T>
  std::shared_ptr<T> state() const {
    return managed().get<T>();
  }

  // Threads. dispatch() queues fn for the main thread (never runs it inline);
  // spawn() runs fn on the host's worker pool. Workers are never joined.
  virtual void dispatch(std::function<void()> fn) = 0;
  virtual void spawn(std::function<void()> fn) = 0;

  // Windows by label.
  virtual Result<void> create_window(WindowSpec spec) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  virtual Result<void> set_title(std::string_view label, std::string_view title) = 0;
  virtual Result<void> unminimize(std::string_view label) = 0;
  virtual Result<void> show(std::string_view label) = 0;
  virtual Result<void> focus(std::string_view label) = 0;
  virtual Result<void> close(std::string_view label) = 0;
  // Runs a script in the window's top-level document; does not wait for it.
  virtual Result<void> eval(std::string_view label, std::string_view script) = 0;
  virtual Result<void> navigate(std::string_view label, std::string_view url) = 0;
  virtual Result<std::string> current_url(std::string_view label) = 0;

  // Deep links the process was started with (empty when none).
  virtual std::vector<url::Url> start_links() const = 0;
  // New deep links arriving while the shell runs; payload: JSON array of URL strings.
  virtual void listen_new_links(std::function<void(std::string_view payload)> listener) = 0;

  // Services.
  virtual Result<void> notify(const Notification& n) = 0;
  virtual void on_notification_action(std::function<void(const NotificationAction&)> fn) = 0;
  // Hands a URL to the desktop's default handler; detached, failures ignored.
  virtual void open_uri(const std::string& uri) = 0;
};

}  // namespace kx::host
