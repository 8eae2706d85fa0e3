#pragma once

// A Host for unit tests of the shell's rules: it keeps windows as plain records,
// records every call in order, and runs dispatched and spawned work either at
// once or when the test says so. As with the real host, dispatch(), spawn(),
// notify() and open_uri() may be called from any thread, the rest from one.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace kx::testing {

class FakeHost : public host::Host {
 public:
  enum class Run { Inline, Queued };

  struct Window {
    host::WindowSpec spec;  // as created; handlers included
    std::string title;
    std::string url;
    std::vector<std::string> evals;
    bool minimized = false;
    bool visible = true;
  };

  explicit FakeHost(Run dispatch = Run::Queued, Run spawn = Run::Queued)
      : dispatch_mode_(dispatch), spawn_mode_(spawn) {}

  // --- What the test sets up --------------------------------------------------
  host::ManagedState state;
  std::vector<url::Url> links;      // start_links()
  bool fail_create_window = false;  // create_window() reports an error
  bool fail_notify = false;         // notify() reports an error

  // --- What the shell did -----------------------------------------------------
  // Every call by name and arguments, in order ("focus main", "eval main <js>").
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<host::Notification> notifications() const {
    std::lock_guard lock(mutex_);
    return notifications_;
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  // The window's record; throws when there is none.
  Window& window(std::string_view label) {
    auto it = windows_.find(label);
    if (it == windows_.end()) throw std::out_of_range("no window " + std::string(label));
    return it->second;
  }

  // --- Driving the host like its loop and services would ----------------------
  // Runs queued dispatched work (including work queued while running) and
  // returns how many items ran.
  int run_dispatched() { return drain(dispatched_); }
  int run_spawned() { return drain(spawned_); }
  void emit_new_link(std::string_view payload) {
    for (const auto& listener : link_listeners_) listener(payload);
  }
  void emit_notification_action(const host::NotificationAction& action) {
    if (notification_action_) notification_action_(action);
  }
  // What the user closing the window does.
  void remove_window(std::string_view label) {
    auto it = windows_.find(label);
    if (it != windows_.end()) windows_.erase(it);
  }

  // --- Host ----------------------------------------------------------------------
  const host::ManagedState& managed() const override { return state; }

  void dispatch(std::function<void()> fn) override {
    record("dispatch");
    if (dispatch_mode_ == Run::Inline) return fn();
    std::lock_guard lock(mutex_);
    dispatched_.push_back(std::move(fn));
  }
  void spawn(std::function<void()> fn) override {
    record("spawn");
    if (spawn_mode_ == Run::Inline) return fn();
    std::lock_guard lock(mutex_);
    spawned_.push_back(std::move(fn));
  }

  Result<void> create_window(host::WindowSpec spec) override {
    record("create_window " + spec.label);
    if (fail_create_window) return fail("window creation failed");
    if (windows_.contains(spec.label)) return fail("window exists: " + spec.label);
    Window w;
    w.title = spec.title;
    w.url = spec.url;
    w.spec = std::move(spec);
    const std::string label = w.spec.label;
    windows_.emplace(label, std::move(w));
    return {};
  }
  bool has_window(std::string_view label) const override { return windows_.contains(label); }
  Result<void> set_title(std::string_view label, std::string_view title) override {
    return on_window("set_title", label, title, [&](Window& w) { w.title = title; });
  }
  Result<void> unminimize(std::string_view label) override {
    return on_window("unminimize", label, {}, [](Window& w) { w.minimized = false; });
  }
  Result<void> show(std::string_view label) override {
    return on_window("show", label, {}, [](Window& w) { w.visible = true; });
  }
  Result<void> focus(std::string_view label) override {
    return on_window("focus", label, {}, [](Window&) {});
  }
  Result<void> close(std::string_view label) override {
    auto r = on_window("close", label, {}, [](Window&) {});
    if (r) remove_window(label);
    return r;
  }
  Result<void> eval(std::string_view label, std::string_view script) override {
    return on_window("eval", label, script, [&](Window& w) { w.evals.emplace_back(script); });
  }
  Result<void> navigate(std::string_view label, std::string_view url) override {
    return on_window("navigate", label, url, [&](Window& w) { w.url = url; });
  }
  Result<std::string> current_url(std::string_view label) override {
    auto it = windows_.find(label);
    if (it == windows_.end()) return fail("no window " + std::string(label));
    return it->second.url;
  }

  std::vector<url::Url> start_links() const override { return links; }
  void listen_new_links(std::function<void(std::string_view)> listener) override {
    record("listen_new_links");
    link_listeners_.push_back(std::move(listener));
  }

  Result<void> notify(const host::Notification& n) override {
    record("notify " + n.title);
    std::lock_guard lock(mutex_);
    notifications_.push_back(n);
    if (fail_notify) return fail("no notification server");
    return {};
  }
  void on_notification_action(std::function<void(const host::NotificationAction&)> fn) override {
    record("on_notification_action");
    notification_action_ = std::move(fn);
  }
  void open_uri(const std::string& uri) override {
    record("open_uri " + uri);
    std::lock_guard lock(mutex_);
    opened_.push_back(uri);
  }

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }

  template <class Fn>
  Result<void> on_window(std::string_view name, std::string_view label, std::string_view arg,
                         Fn&& fn) {
    std::string call = std::string(name) + " " + std::string(label);
    if (!arg.empty()) call += " " + std::string(arg);
    record(std::move(call));
    auto it = windows_.find(label);
    if (it == windows_.end()) return fail("no window " + std::string(label));
    fn(it->second);
    return {};
  }

  int drain(std::deque<std::function<void()>>& queue) {
    int n = 0;
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mutex_);
        if (queue.empty()) return n;
        fn = std::move(queue.front());
        queue.pop_front();
      }
      fn();
      ++n;
    }
  }

  Run dispatch_mode_;
  Run spawn_mode_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<host::Notification> notifications_;
  std::vector<std::string> opened_;
  std::deque<std::function<void()>> dispatched_;
  std::deque<std::function<void()>> spawned_;
  std::map<std::string, Window, std::less<>> windows_;
  std::vector<std::function<void(std::string_view)>> link_listeners_;
  std::function<void(const host::NotificationAction&)> notification_action_;
};

}  // namespace kx::testing
