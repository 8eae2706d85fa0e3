#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "shell/downloads.h"
#include "url/url.h"

namespace kx::shell {

// A value behind a lock of its own, reachable only while the lock is held.
// The three guarded fields of AppState are independent: no code path holds two
// of their locks at once, and none holds one across a wait.
template <class T>
class Guarded {
 public:
  explicit Guarded(T initial = T{}) : value_(std::move(initial)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Runs fn(value) under the lock and returns what fn returns. fn must not
  // take another Guarded's lock or wait for anything.
  template <class Fn>
  decltype(auto) with(Fn&& fn) {
    std::lock_guard lock(mutex_);
    return std::forward<Fn>(fn)(value_);
  }

 private:
  std::mutex mutex_;
  T value_;
};

// The shell's managed state: one per process, alive until the process ends.
struct AppState {
  explicit AppState(url::Url base) : base_url(std::move(base)) {}

  const url::Url base_url;  // never changes; read without a lock
  Guarded<std::map<std::int32_t, std::string>> pending_notification_paths;
  // The last notification id handed out.
  Guarded<std::int32_t> notification_counter{1};
  Guarded<double> zoom_level{1.0};
  // The notifications of finished downloads and the files they stand for;
  // locked on its own, like the fields above.
  const std::shared_ptr<DownloadNotices> download_notices = std::make_shared<DownloadNotices>();
};

}  // namespace kx::shell
