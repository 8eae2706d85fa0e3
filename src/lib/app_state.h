#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "url/url.h"

namespace kx {

// A value behind a lock of its own. The three guarded fields of AppState are
// independent: no code path holds two of their locks at once.
template <class T>
struct Guarded {
  std::mutex mutex;
  T value;
};

// The shell's managed state: one per process, alive until the process ends.
struct AppState {
  explicit AppState(url::Url base) : base_url(std::move(base)) {}

  const url::Url base_url;  // never changes; read without a lock
  Guarded<std::map<std::int32_t, std::string>> pending_notification_paths;
  Guarded<std::int32_t> notification_counter{{}, 1};
  Guarded<double> zoom_level{{}, 1.0};
};

}  // namespace kx
