/*
 * A Host for tests that keeps the URIs passed to open_uri and the notifications passed to notify.
 * Every other member does nothing and reports success or an empty value. Both lists are appended
 * under one mutex, so calls may come from several threads.
 */
#pragma once

// A host that records what the policies and the download handler hand to it:
// URLs for the desktop's opener and notifications. Everything else is inert.

#include <mutex>
#include <string>
#include <vector>

#include "host/host.h"

namespace kx::testing {

class RecordingHost : public host::Host {
 public:
  std::vector<std::string> opened;
  std::vector<host::Notification> notified;
  // When set, notify still records the notification and then reports failure, so a test can check
  // what was attempted.
  bool notify_fails = false;

  const host::ManagedState& managed() const override { return state_; }
  // Posted and spawned work is dropped without ever running.
  void dispatch(std::function<void()>) override {}
  void spawn(std::function<void()>) override {}
  Result<void> create_window(host::WindowSpec) override { return {}; }
  // No window is ever reported as existing, whatever create_window received.
  bool has_window(std::string_view) const override { return false; }
  Result<void> set_title(std::string_view, std::string_view) override { return {}; }
  Result<void> unminimize(std::string_view) override { return {}; }
  Result<void> show(std::string_view) override { return {}; }
  Result<void> focus(std::string_view) override { return {}; }
  Result<void> close(std::string_view) override { return {}; }
  Result<void> eval(std::string_view, std::string_view) override { return {}; }
  Result<void> navigate(std::string_view, std::string_view) override { return {}; }
  Result<std::string> current_url(std::string_view) override { return std::string(); }
  std::vector<url::Url> start_links() const override { return {}; }
  void listen_new_links(std::function<void(std::string_view)>) override {}
  Result<void> notify(const host::Notification& n) override {
    std::lock_guard lock(mutex_);
    notified.push_back(n);
    if (notify_fails) return fail("no notification server");
    return {};
  }
  void on_notification_action(std::function<void(const host::NotificationAction&)>) override {}
  void open_uri(const std::string& uri) override {
    std::lock_guard lock(mutex_);
    opened.push_back(uri);
  }

 private:
  // Default ManagedState that managed() hands out through a const reference.
  host::ManagedState state_;
  std::mutex mutex_;
};

// Throws instead of returning an empty value, so a mistyped test URL stops the test at once.
inline url::Url parse_or_die(std::string_view text) {
  auto u = url::parse(text);
  if (!u) throw std::runtime_error("test URL does not parse: " + std::string(text));
  return std::move(u).value();
}

}  // namespace kx::testing
