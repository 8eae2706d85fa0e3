#pragma once

// The Host for unit tests of the shell: it keeps windows as plain records and
// records every call in order. Window operations take effect at once (the real
// host carries them to its main thread; here the test is that thread).
// Dispatched and spawned work, and the answers of notifications and dialogs,
// wait until the test runs them, so a test sees each step. Like the real host,
// every member may be called from any thread.

#include <chrono>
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
  struct Window {
    host::WindowSetup spec;  // as created; handlers included
    std::string title;
    std::string url;
    bool load_failed = false;  // the web view's error page stands in for `url`
    std::vector<std::string> evals;
    double zoom = 1.0;
    std::uint32_t badge = 0;
    bool minimized = false;
    bool visible = true;
  };
  struct Dialog {
    host::MessageDialog dialog;
    std::function<void(bool)> answered;
  };

  // --- What the test sets up --------------------------------------------------
  bool fail_create_window = false;  // create_window() reports an error
  bool fail_notify = false;         // notifications are answered with an error
  bool server_answers = true;       // reachable() finds every server up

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
  std::vector<host::MessageDialog> dialogs() const {
    std::lock_guard lock(mutex_);
    std::vector<host::MessageDialog> out;
    for (const auto& d : dialogs_) out.push_back(d.dialog);
    return out;
  }
  std::vector<host::About> abouts() const {
    std::lock_guard lock(mutex_);
    return abouts_;
  }
  // The window's record; throws when there is none.
  Window& window(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) throw std::out_of_range("no window " + std::string(label));
    return it->second;
  }
  bool has_window(std::string_view label) const {
    std::lock_guard lock(mutex_);
    return windows_.contains(label);
  }

  // --- Driving the host like its loop and the desktop would -------------------
  // Runs queued work (including work queued while running); how many items ran.
  int run_dispatched() { return drain(dispatched_); }
  int run_spawned() { return drain(spawned_); }
  // Drops spawned work without running it (work that would never end, like
  // the update thread); how many items were dropped.
  int drop_spawned() {
    std::lock_guard lock(mutex_);
    const int n = int(spawned_.size());
    spawned_.clear();
    return n;
  }
  // The user answers the oldest open dialog.
  void answer_dialog(bool accepted) {
    Dialog d;
    {
      std::lock_guard lock(mutex_);
      if (dialogs_.empty()) throw std::logic_error("no dialog is open");
      d = std::move(dialogs_.front());
      dialogs_.pop_front();
    }
    d.answered(accepted);
  }
  // The user closes the window.
  void remove_window(std::string_view label) {
    std::lock_guard lock(mutex_);
    if (auto it = windows_.find(label); it != windows_.end()) windows_.erase(it);
  }

  // --- Host ----------------------------------------------------------------------
  void dispatch(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("dispatch");
    dispatched_.push_back(std::move(fn));
  }
  void spawn(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("spawn");
    spawned_.push_back(std::move(fn));
  }

  Result<void> create_window(host::WindowSetup spec) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("create_window " + spec.label);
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
  void set_title(std::string_view label, std::string_view title) override {
    on_window("set_title", label, title, [&](Window& w) { w.title = title; });
  }
  void unminimize(std::string_view label) override {
    on_window("unminimize", label, {}, [](Window& w) { w.minimized = false; });
  }
  void show(std::string_view label) override {
    on_window("show", label, {}, [](Window& w) { w.visible = true; });
  }
  void focus(std::string_view label) override {
    on_window("focus", label, {}, [](Window&) {});
  }
  void close(std::string_view label) override {
    on_window("close", label, {}, [](Window&) {});
    remove_window(label);
  }
  void eval(std::string_view label, std::string_view script) override {
    on_window("eval", label, script, [&](Window& w) { w.evals.emplace_back(script); });
  }
  void navigate(std::string_view label, std::string_view url) override {
    on_window("navigate", label, url, [&](Window& w) {
      w.url = url;
      w.load_failed = false;
    });
  }
  void set_zoom(std::string_view label, double factor) override {
    on_window("set_zoom", label, std::to_string(factor), [&](Window& w) { w.zoom = factor; });
  }
  void print(std::string_view label) override {
    on_window("print", label, {}, [](Window&) {});
  }
  void set_badge(std::string_view label, std::uint32_t count) override {
    on_window("set_badge", label, std::to_string(count), [&](Window& w) { w.badge = count; });
  }
  void current_url(std::string_view label,
                   std::function<void(std::optional<host::CurrentUrl>)> done) override {
    std::optional<host::CurrentUrl> current;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back("current_url " + std::string(label));
      if (auto it = windows_.find(label); it != windows_.end()) {
        current = host::CurrentUrl{.url = it->second.url, .load_failed = it->second.load_failed};
      }
    }
    dispatch([done = std::move(done), current = std::move(current)] { done(current); });
  }

  void notify(const host::Notification& n, std::function<void(Result<void>)> done) override {
    bool fails = false;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back("notify " + n.title);
      notifications_.push_back(n);
      fails = fail_notify;
    }
    dispatch([done = std::move(done), fails] {
      if (!done) return;
      if (fails) return done(fail("no notification server"));
      done({});
    });
  }
  void open_uri(const std::string& uri) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("open_uri " + uri);
    opened_.push_back(uri);
  }
  // "open_saved open|show <path> <path>..."
  void open_saved(std::vector<host::SavedFile> files, host::FileAction action) override {
    std::string call = action == host::FileAction::Open ? "open_saved open" : "open_saved show";
    for (const auto& f : files) call += " " + f.path;
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  void show_dialog(host::MessageDialog dialog, std::function<void(bool)> answered) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("show_dialog " + dialog.title);
    dialogs_.push_back(Dialog{std::move(dialog), std::move(answered)});
  }
  void show_about(std::string_view label, host::About about) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("show_about " + std::string(label));
    abouts_.push_back(std::move(about));
  }
  bool reachable(const std::string& server, std::uint16_t port,
                 std::chrono::milliseconds timeout) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("reachable " + server + " " + std::to_string(port) + " " +
                     std::to_string(timeout.count()) + "ms");
    return server_answers;
  }
  void restart(host::RestartTrial trial) override {
    std::lock_guard lock(mutex_);
    calls_.push_back(trial.record.empty() ? "restart" : "restart on trial");
  }

 private:
  template <class Fn>
  void on_window(std::string_view name, std::string_view label, std::string_view arg, Fn&& fn) {
    std::lock_guard lock(mutex_);
    std::string call = std::string(name) + " " + std::string(label);
    if (!arg.empty()) call += " " + std::string(arg);
    calls_.push_back(std::move(call));
    if (auto it = windows_.find(label); it != windows_.end()) fn(it->second);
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

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<host::Notification> notifications_;
  std::vector<std::string> opened_;
  std::deque<Dialog> dialogs_;
  std::vector<host::About> abouts_;
  std::deque<std::function<void()>> dispatched_;
  std::deque<std::function<void()>> spawned_;
  std::map<std::string, Window, std::less<>> windows_;
};

}  // namespace kx::testing
