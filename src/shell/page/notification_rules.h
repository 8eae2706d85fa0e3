#pragma once

// The rules behind desktop_notify, over plain values: the caller holds the
// matching lock of AppState (the counter's, then separately the paths') while
// it applies them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kx::shell {

// More entries than this and the pending paths are dropped before the next one
// is stored, so the map never holds more than kMaxPendingPaths + 1 entries.
inline constexpr std::size_t kMaxPendingPaths = 200;

// The id after `last`: last + 1, and 1 again after the largest signed 32-bit value.
std::int32_t next_notification_id(std::int32_t last);

// Stores id -> the accepted path when `path` passes the in-app path check,
// emptying a map that holds more than kMaxPendingPaths entries first and
// replacing an entry with the same id. A path that fails the check changes
// nothing. True when the path was stored.
bool remember_path(std::map<std::int32_t, std::string>& pending, std::int32_t id,
                   std::string_view path);

// What the notification shows: the title tidied as a window title is
// (tidy_title), the body by the text tidy rule, line breaks kept.
struct NotificationText {
  std::string title;
  std::optional<std::string> body;  // absent when there is none or it tidies to nothing
  bool operator==(const NotificationText&) const = default;
};

NotificationText notification_text(std::string_view title, const std::optional<std::string>& body);

}  // namespace kx::shell
